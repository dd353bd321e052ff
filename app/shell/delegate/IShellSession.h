#pragma once

#include <cstdint>
#include <memory>

#include "app/ui/frames/IHostFrameSession.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class DirectoryMap;
class IWaveformDataReducer;

// The session operations the application shell calls (life cycle, the
// output watchdog, the control timer); SessionMgrShellSession forwards them
// to the session manager, tests record them.
class IShellSession : public IHostFrameSession {
public:
    virtual void initialize(std::shared_ptr<DirectoryMap> folders) = 0;
    virtual void setVersionString(const zo::vekit::String& version) = 0;
    virtual void setVendorId(const zo::vekit::String& vendorId) = 0;
    // Lends the waveform reducers (overview stripe, scrolling waveform, live
    // stripe) to the engine's plot streamer, once and before it starts.
    virtual void setWaveformReducers(
        IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* liveStripe)
        = 0;
    virtual void start() = 0;
    // The engine's frames mixed since it started (acquire load).
    virtual int64_t samplePosition() const = 0;
    virtual void restartAudioOutput() = 0;
    virtual void processCommands() = 0;
    virtual void saveSession() = 0;
    virtual void enterBackground() = 0;
    virtual void enterForeground() = 0;
    virtual bool isOutputHibernated() const = 0;
    virtual bool keepsAudioAlive() = 0;
    virtual bool isAnyDeckPlaying() const = 0;
    // A track is on a deck (its waveform may still be filling in).
    virtual bool isAnyDeckLoaded() const = 0;
    // Work that moves on with each update is under way (a message waiting
    // for an update, the session's restore, the periodic save's steps, a
    // track's import): the ticks keep the regular rate.
    virtual bool needsRegularUpdates() const = 0;
    // The mix is being recorded, or a stopped recording is not yet stored.
    virtual bool isRecording() const = 0;
    virtual bool isMixUploadPending() const = 0;
    virtual bool isMixUploadRunning() const = 0;
    virtual void repostMixUploadStatus() = 0;
    virtual void onWillResignActive() = 0;
    virtual void onDidBecomeActive() = 0;
    virtual void onRemoteControlToggle() = 0;
    // `kCmdPauseDecks`: the decks at positions 0 and 1 pause (a video opens).
    virtual void pauseDecks() = 0;
    virtual void shutdown() = 0;
};

} // namespace zo::kesk
