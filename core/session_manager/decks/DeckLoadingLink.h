#pragma once

#include <cstdint>
#include <memory>

#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"

namespace zo::kesk {

class DeckController;
class DeckPlayer;
class SongLibProcess;

// What loading a track onto a deck asks of the session's other concerns:
// the tempo of the new deck, its effects and cues, the controllers' state,
// the screens' notices, the track processing and the automatic player.
// The session implements it.
class DeckLoadingLink {
public:
    virtual ~DeckLoadingLink() = default;

    // --- The session's deck list: a loaded deck joins it, a removed one is deleted.
    virtual void adoptDeckController(std::unique_ptr<DeckController> controller) = 0;
    virtual void deleteDeckController(DeckController* deck) = 0;

    // --- Tempo ------------------------------------------------------------------------
    virtual float currentMasterBpm() const = 0;
    virtual void applyTempoToDeck(const int& deckId, const float& bpm, bool force) = 0;
    virtual void setDeckTempoRate(uint32_t deckId, float rate, float bpm) = 0;
    virtual void setTempoRangeOption(int option) = 0;
    virtual void postKeylockControl(bool show) = 0;
    virtual void postDriftModeAvailable() = 0;
    // The tap-tempo list starts over.
    virtual void clearTaps() = 0;

    // --- Effects, mixer and controllers ------------------------------------------------
    // The position's stored track effects; the selected slot (-1: none).
    virtual int applyTrackEffects(int position) = 0;
    virtual void postFxSlotState(uint32_t deckId, int slot, bool on) = 0;
    virtual void postEffectsDiscoveryHint() = 0;
    virtual void applyMixSetToEngine() = 0;
    virtual void postAudioRouting() = 0;
    virtual ControlState& controlState() = 0;
    virtual const ControllerFeatures& controllerFeatures() const = 0;
    virtual bool isHardwareConnected() const = 0;

    // --- Cues and the deck's defaults ----------------------------------------------------
    virtual void applySlicerSettings(DeckPlayer* player) = 0;
    virtual void applyTrackCues(DeckPlayer* player) = 0;
    virtual void saveTrackCues(DeckPlayer* player) = 0;
    virtual unsigned defaultLoopSize() const = 0;
    virtual unsigned defaultHotCueCount() const = 0;
    // A command of another family run through the session (freeze on load).
    virtual void runCommand(Command& command) = 0;
    // While the load block is on, a load onto an audible deck is refused:
    // the refusal is marked for the position's blink.
    virtual bool isLoadBlockEnabled() const = 0;
    virtual void markLoadBlocked(int position) = 0;

    // --- Tracks ------------------------------------------------------------------------
    virtual void postTrackInfo(const AssetResID& track, bool withCoverArt) = 0;
    virtual void requestCoverArt(const AssetResID& track) = 0;
    // Null before the session made it.
    virtual SongLibProcess* songProcessor() = 0;
    virtual void onTrackAnalysed(const AssetResID& track) = 0;
    // Streamed tracks of a restored session still wait for their address.
    virtual bool hasPendingStreamLoads() const = 0;
    // The music folder's songs are handed on: the library's tracks know
    // their files (before, only the scan knows where a track's file is).
    virtual bool areSongFilesKnown() const = 0;
    // MiB free in the data folder; -1 until the shell reports.
    virtual int64_t freeStorageMiB() const = 0;
    // The engine drops unused samples a little after a load.
    virtual void schedulePurge() = 0;
    virtual void addPlayedTrack(float seconds) = 0;
    // Every load tells the automatic player which track each deck holds.
    virtual void prepareTrackCues(int position, int32_t localTrack, int32_t deckId) = 0;
};

} // namespace zo::kesk
