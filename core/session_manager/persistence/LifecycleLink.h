#pragma once

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

class BeatClock;
class DeckPlayer;
class SongLibMgr;
class SongLibProcess;

// What the platform's life-cycle events need of the session's other
// concerns: the decks' state, the track processing and library scan, the
// upload and recordings, the output device, and the notices and messages
// the screens need again after a pause.
class LifecycleLink {
public:
    virtual ~LifecycleLink() = default;

    virtual bool isAnyDeckPlaying() const = 0;
    virtual const BeatClock& masterClock() const = 0;

    // --- Library and track processing (null before initialize) -------------------
    virtual bool isMusicLibraryReady() const = 0;
    virtual SongLibMgr* songLibMgr() const = 0;
    virtual SongLibProcess* songProcessor() const = 0;
    virtual bool batteryAllowsAnalysis() const = 0;
    virtual void exportCollectionIfChanged() = 0;

    // --- Upload and recordings ------------------------------------------------------
    virtual bool isMixUploadBusy() const = 0;
    virtual void repostMixUploadStatus() = 0;
    virtual void postRecordingsExist() = 0;
    // 0 idle, 2 recording.
    virtual int recordingState() const = 0;

    // --- Output device ----------------------------------------------------------------
    // The next detection takes the device for a new one.
    virtual void forgetOutputDevice() = 0;
    virtual void refreshHardware(bool force) = 0;

    // --- Notices and deck messages ------------------------------------------------------
    virtual void checkLowStorage() = 0;
    virtual void checkSoundCloudIntro() = 0;
    virtual void applyTrackCues(DeckPlayer* player) = 0;
    virtual void postTrackInfo(const AssetResID& track, bool withCoverArt) = 0;
    virtual void postDeckBpms() = 0;
};

} // namespace zo::kesk
