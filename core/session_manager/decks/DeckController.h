#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/session_manager/decks/DeckHost.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/StringOrder.h"
#include "vekit/base/UIMessage.h"

struct DeckPlayPosition;

namespace zo::kesk {

class BeatClock;
class DeckColdCues;
class DeckCues;
class DeckFreeze;
class DeckGridEdit;
class DeckJog;
class DeckLoops;
class DeckPlayer;
class DeckSlicer;
class DeckWaveform;
struct DeckSettings;

// One loaded deck: owns the deck's player and its gesture components,
// turns the deck commands the session forwards into actions by its touch
// mode and answers with a reply command (id 0: nothing for the session to
// do). One is made per load.
//
// Touch modes: 1 scratch (normal), 2 loop, 3 held loop, 4 held loop
// undocked, 5 stripe navigation, 6 freeze, 7 frozen unlatched, 8 frozen
// unlatched by a button, 9 slicer, 10 grid edit, 11 frozen set-cue, 12 open
// loop. Each mode's own gestures are handled by the component of their
// concern (cues, loops, slicer, freeze, jog, grid edit, waveform); the deck
// answers play/pause and keeps the state they share.
class DeckController : public DeckHost {
public:
    explicit DeckController(std::unique_ptr<DeckPlayer> player);
    ~DeckController() override;
    DeckController(const DeckController&) = delete;
    DeckController& operator=(const DeckController&) = delete;

    DeckPlayer* getPlayer() const override { return m_player.get(); }
    bool holdsTrack() const override;
    // 1..12; starts 1.
    int getTouchMode() const override { return m_touchMode; }
    // The touch mode that was active before the current one.
    int getPreviousTouchMode() const override { return m_previousTouchMode; }
    void setPreviousTouchMode(int mode) override { m_previousTouchMode = mode; }
    void setTouchMode(int mode, const DeckSettings* settings = nullptr) override;

    // A forwarded deck command; reply starts empty. True when the deck took
    // it: the current mode acted on it, or another mode takes it and this one
    // ignores it on purpose; false when no part of the deck has a use for it.
    virtual bool handleCommand(Command& command, DeckSettings& settings, Command& reply);
    // The per-frame step, before the player's own.
    virtual void service(DeckSettings& settings, Command& reply);
    // Appends the player's UI messages, then the controller's (the caller
    // owns them); false when none were waiting.
    virtual bool collectUIMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);

    // The track the deck was loaded with; its clip may still be missing
    // while the track's audio is being decoded.
    const AssetResID& getLoadedTrack() const { return m_loadedTrack; }
    void setLoadedTrack(const AssetResID& track) { m_loadedTrack = track; }
    // A load onto this deck waits for its track's file to be found: the
    // deck plays on meanwhile and is not the load's yet.
    bool isLoadAwaited() const { return m_loadAwaited; }
    void setLoadAwaited(bool awaited) { m_loadAwaited = awaited; }

    bool isGridLocked() const override { return m_gridLocked; }
    void setGridLocked(bool locked) { m_gridLocked = locked; }
    float getLastJogValue() const { return m_lastJogValue; }
    void setLastJogValue(float value) { m_lastJogValue = value; }
    float getPendingRate() const { return m_pendingRate; }
    void setPendingRate(float rate) override { m_pendingRate = rate; }
    int64_t getTouchGrid() const override { return m_touchGrid; }
    int32_t getPadState(int index) const { return m_padStates[static_cast<size_t>(index)]; }
    int32_t getButtonState(int index) const { return m_buttonStates[static_cast<size_t>(index)]; }
    void setPadState(int index, int32_t state) { m_padStates[static_cast<size_t>(index)] = state; }
    void setButtonState(int index, int32_t state) { m_buttonStates[static_cast<size_t>(index)] = state; }
    PadStates& padStates() override { return m_padStates; }
    PadStates& buttonStates() override { return m_buttonStates; }
    DeckGestureState& gestures() override { return m_gestures; }

    // Analytics of repeated gestures: one name is counted at a time; a
    // different name (or leaving the freeze/slicer modes) sends the count.
    void countAction(const zo::vekit::String& name) override;
    void flushActionCount();

    // A beat jump of count × length ticks, prepared on the next frame and
    // done once the deck's streamer has no reads outstanding.
    void requestBeatJump(int32_t count, int64_t lengthTicks) override;
    int32_t pendingJumpCount() const override { return m_pendingJumpCount; }
    bool isJumpPending() const { return m_jumpPending; }

    void postFeatureUsed(const char* key) override;
    void queueUIMessage(const zo::vekit::UIMessage& message) override;
    zo::vekit::UIMessage deckMessage(uint32_t type) const override;

    int64_t getViewPosition() const { return m_gestures.viewPosition; }
    // The player's position for the deck screen; m_callerPosition1 carries
    // the view position (stripe target, freeze centre, grid-edit view).
    void getPlayPosition(const BeatClock& master, DeckPlayPosition& out);

    int64_t currentPlayTime(const DeckSettings& settings) const override;
    void leaveLoop(DeckSettings& settings) override;
    void answerPlayPause(Command& reply) const override;
    void clampToTrack(int64_t& time, float marginBeats) const override;
    void markPressedButtonsActed() override;

    // The deck's gesture components.
    DeckCues& cues() { return *m_cues; }
    DeckLoops& loops() { return *m_loops; }
    DeckSlicer& slicer() { return *m_slicer; }
    DeckFreeze& freeze() { return *m_freeze; }
    DeckJog& jog() { return *m_jog; }
    DeckGridEdit& gridEdit() { return *m_gridEdit; }
    DeckWaveform& waveform() { return *m_waveform; }
    DeckColdCues& coldCues() override { return *m_coldCues; }

    DeckSlicing& slicing() override;
    DeckScratching& scratching() override;
    DeckLoopDisplay& loopDisplay() override;
    DeckWaveformView& waveformView() override;

protected:
    // The command as the current touch mode understands it; true when one of
    // the deck's parts took it.
    virtual bool handleModeCommand(Command& command, DeckSettings& settings, Command& reply);
    static bool isCountingMode(int mode);

    std::unique_ptr<DeckPlayer> m_player;
    int m_touchMode = kDeckModeScratch;
    int m_previousTouchMode = kDeckModeScratch;
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> m_outbox;
    float m_lastJogValue = -2.0f; // -2: none
    float m_pendingRate = 0.0f; // 0: none
    int64_t m_touchGrid = 2048; // ticks
    bool m_gridLocked = false;
    AssetResID m_loadedTrack;
    bool m_loadAwaited = false;
    PadStates m_padStates {};
    PadStates m_buttonStates {};
    int32_t m_pendingJumpCount = 0;
    int64_t m_pendingJumpLength = 0; // ticks
    bool m_jumpPending = false;
    std::map<zo::vekit::String, uint32_t> m_actionCounts; // at most one name
    DeckGestureState m_gestures;

    std::unique_ptr<DeckColdCues> m_coldCues;
    std::unique_ptr<DeckCues> m_cues;
    std::unique_ptr<DeckLoops> m_loops;
    std::unique_ptr<DeckSlicer> m_slicer;
    std::unique_ptr<DeckFreeze> m_freeze;
    std::unique_ptr<DeckJog> m_jog;
    std::unique_ptr<DeckGridEdit> m_gridEdit;
    std::unique_ptr<DeckWaveform> m_waveform;
};

} // namespace zo::kesk
