#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "core/session_manager/DeckJogSources.h"
#include "core/session_manager/SlicePlan.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/Command.h"
#include "vekit/base/MovingAverage.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/StringOrder.h"
#include "vekit/base/UIMessage.h"

struct DeckPlayPosition;

namespace zo::kesk {

class BeatClock;
class DeckPlayer;
struct DeckSettings;

// One loaded deck: owns the deck's player, turns the deck commands the
// session forwards into actions by its touch mode and answers with a reply
// command (id 0: nothing for the session to do). One is made per load.
//
// Touch modes: 1 scratch (normal), 2 loop, 3 held loop, 4 held loop
// undocked, 5 stripe navigation, 6 freeze, 7 frozen unlatched, 8 frozen
// unlatched by a button, 9 slicer, 10 grid edit, 11 frozen set-cue, 12 open
// loop. The handlers of each mode's own gestures come with the performance
// controls; the core answers play/pause and keeps the shared state.
class DeckController {
public:
    static constexpr int kPadCount = 8;
    // Pad and button states: idle, pressed, pressed with edit/shift, and a
    // press that already acted (its release is swallowed).
    enum PadState : int32_t { kPadIdle = 0, kPadPressed = 1, kPadPressedEdit = 2, kPadActed = 3 };

    explicit DeckController(std::unique_ptr<DeckPlayer> player);
    virtual ~DeckController();
    DeckController(const DeckController&) = delete;
    DeckController& operator=(const DeckController&) = delete;

    DeckPlayer* getPlayer() const { return m_player.get(); }
    // 1..12; starts 1.
    int getTouchMode() const { return m_touchMode; }
    // The touch mode that was active before the current one.
    int getPreviousTouchMode() const { return m_previousTouchMode; }
    void setTouchMode(int mode, const DeckSettings* settings = nullptr);

    // A forwarded deck command; reply starts empty.
    virtual void handleCommand(Command& command, DeckSettings& settings, Command& reply);
    // The per-frame step, before the player's own.
    virtual void service(DeckSettings& settings, Command& reply);
    // Appends the player's UI messages, then the controller's (the caller
    // owns them); false when none were waiting.
    virtual bool collectUIMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);

    // The track the deck was loaded with; its clip may still be missing
    // while the track's audio is being decoded.
    const AssetResID& getLoadedTrack() const { return m_loadedTrack; }
    void setLoadedTrack(const AssetResID& track) { m_loadedTrack = track; }

    bool isGridLocked() const { return m_gridLocked; }
    void setGridLocked(bool locked) { m_gridLocked = locked; }
    float getLastJogValue() const { return m_lastJogValue; }
    void setLastJogValue(float value) { m_lastJogValue = value; }
    float getPendingRate() const { return m_pendingRate; }
    void setPendingRate(float rate) { m_pendingRate = rate; }
    int64_t getTouchGrid() const { return m_touchGrid; }
    int32_t getPadState(int index) const { return m_padStates[static_cast<size_t>(index)]; }
    int32_t getButtonState(int index) const { return m_buttonStates[static_cast<size_t>(index)]; }
    void setPadState(int index, int32_t state) { m_padStates[static_cast<size_t>(index)] = state; }
    void setButtonState(int index, int32_t state) { m_buttonStates[static_cast<size_t>(index)] = state; }

    // Analytics of repeated gestures: one name is counted at a time; a
    // different name (or leaving the freeze/slicer modes) sends the count.
    void countAction(const zo::vekit::String& name);
    void flushActionCount();

    // A beat jump of count × length ticks, prepared on the next frame and
    // done once the deck's streamer has no reads outstanding.
    void requestBeatJump(int32_t count, int64_t lengthTicks);
    bool isJumpPending() const { return m_jumpPending; }

    void postFeatureUsed(const char* key);
    void queueUIMessage(const zo::vekit::UIMessage& message);

    // A momentary cue play becomes normal play (the session's play).
    void playFromCueHold(const BeatClock& master, int64_t tick);
    int32_t getActiveHotCue() const { return m_activeHotCue; }
    int32_t getPendingHotCue() const { return m_pendingHotCue; }
    int64_t getViewPosition() const { return m_viewPosition; }
    int64_t getLoopInTime() const { return m_loopInTime; }
    int64_t getGridOffset() const { return m_gridOffset; }

    // Freeze: a cold cue's span in track time; unset ones are not shown.
    using ColdCue = SliceCell;
    const ColdCue& getHardwareColdCue(int index) const { return m_hardwareColdCues[static_cast<size_t>(index)]; }
    const ColdCue& getScreenColdCue(int index) const { return m_screenColdCues[static_cast<size_t>(index)]; }
    // count slices of slice ticks from start for the controller's buttons,
    // eight over the same span for the screen.
    void buildColdCueGrids(const DeckSettings& settings, int64_t start, int64_t slice, int count, bool postRange);
    // UI 209, 208 per button (limit > 0 hides those from limit on), and
    // with postRange UI 207.
    void postColdCueMessages(bool postRange, int limit);

    // Slicer: the loop becomes eight slices played by fingers and buttons.
    void enterSlicerFromLoop(DeckSettings& settings);
    // What the fingers and buttons now ask for; nothing when it is unchanged.
    void playSlices(DeckSettings& settings);
    void releaseSlices(DeckSettings& settings);
    void postTwoBeatRange(const DeckSettings& settings);
    int getSliceTouchCount() const { return m_touchCount; }

    // The player's position for the deck screen; m_callerPosition1 carries
    // the view position (stripe target, freeze centre, grid-edit view).
    void getPlayPosition(const BeatClock& master, DeckPlayPosition& out);

    // The clock and engine positions the jog reads (tests fake them).
    void setJogSources(DeckJogSources sources);
    // Where the last scratch asked the deck to be (track time).
    int64_t getLastScratchTarget() const { return m_lastScratchTarget; }
    bool isPitchBendActive() const { return m_pitchBendActive; }

protected:
    // The command as the current touch mode understands it.
    virtual void handleModeCommand(Command& command, DeckSettings& settings, Command& reply);
    void answerPlayPause(Command& reply) const;

    // Transport, cue button and hot cues; true when the command was one of
    // theirs in the current mode.
    bool handleCueCommand(Command& command, DeckSettings& settings, Command& reply);
    void pressCueButton(Command& command, DeckSettings& settings, Command& reply);
    void releaseCueButton(DeckSettings& settings, Command& reply);
    void handleHotCuePad(Command& command, DeckSettings& settings, Command& reply);
    void handleFrozenSetCueMode(Command& command, DeckSettings& settings, Command& reply);
    void jumpToHotCue(int32_t pad, DeckSettings& settings, Command& reply);
    void releaseHotCue(int32_t pad, DeckSettings& settings);
    void setHotCueAtPosition(int32_t pad, const Command& command, DeckSettings& settings, Command& reply);
    void leaveLoop(DeckSettings& settings);

    // Loops and beat jumps; true when the command was one of theirs in the
    // current mode.
    bool handleLoopCommand(Command& command, DeckSettings& settings, Command& reply);
    void pressBeatLoop(Command& command, DeckSettings& settings, Command& reply);
    void beatJump(Command& command, DeckSettings& settings);
    void postLoopSizeText(const DeckSettings& settings);
    int64_t nearestBeatTime(const DeckSettings& settings) const;

    // Freeze and the cold cues; true when the command was one of theirs
    // in the current mode.
    bool handleFreezeCommand(Command& command, DeckSettings& settings, Command& reply);
    void enterFreeze(int id, DeckSettings& settings);
    void leaveFreeze(int mode, DeckSettings& settings);
    // Lifting the last finger or button: a stopped deck stops again, a
    // playing one returns to its Drift position.
    void endFrozenPlay(DeckSettings& settings);
    void playColdCue(int64_t time, DeckSettings& settings, Command& reply);
    void pageColdCues(const Command& command, DeckSettings& settings);
    void rebuildAroundView(const DeckSettings& settings);
    bool removeTouch(int32_t touchId);
    int64_t nearestGridLine(int64_t ticks) const;
    static bool hasHotCueButtons(const DeckSettings& settings);
    static int sliceCount(const DeckSettings& settings);

    // The slicer's own commands in mode 9, and the ways into it from the
    // loop and freeze modes; true when the command was taken.
    bool handleSlicerCommand(Command& command, DeckSettings& settings, Command& reply);
    void handleSlicerTouch(const Command& command, DeckSettings& settings);
    bool slicerBusy() const;
    void ignoreTouch(int32_t touchId);
    bool forgetIgnoredTouch(int32_t touchId, bool remove);
    // Buttons still pressed when a mode ends swallow their release.
    void markPressedButtonsActed();
    void clampToTrack(int64_t& time, float marginBeats) const;

    // Waveform scratching and the jog wheel; true when the command was taken.
    bool handleScratchCommand(Command& command, DeckSettings& settings, Command& reply);
    bool handleJogCommand(Command& command, DeckSettings& settings, Command& reply);
    void scratch(const DeckSettings& settings, int64_t target, bool release, int32_t jump, bool snap, bool startDrift,
        bool voice);
    void startJogScratch(const DeckSettings& settings);
    void jogTouch(const Command& command, DeckSettings& settings);
    void jogTurn(const Command& command, DeckSettings& settings);
    void jogPitchBend(int steps, const DeckSettings& settings);
    void jogRelease(const Command& command, DeckSettings& settings, Command& reply);

    // Loops held, moved, set and resized on the waveform; true when the
    // command was taken.
    bool handleWaveformLoopCommand(Command& command, DeckSettings& settings, Command& reply);
    // A held position starts over at the play position (voices ended too
    // with endVoices).
    void reanchorScratch(const DeckSettings& settings, bool endVoices);
    void noteHeldLoopChange(const DeckSettings& settings);
    void resyncIfPlaying(Command& reply) const;

    // Stripe navigation; true when the command was taken.
    bool handleStripeCommand(Command& command, DeckSettings& settings, Command& reply);
    void postNavigationTarget(int64_t ticks);
    // The bar at the view position as the controller's target, with buttons.
    void postNavigationBar(const DeckSettings& settings);
    // A jog turn moving the view position; whether the turn was for it.
    bool nudgeViewPosition(const Command& command);
    void jumpToStripeTarget(int64_t time, DeckSettings& settings, Command& reply);
    void cancelStripeNavigation(int id, DeckSettings& settings);

    // Beat-grid editing; true when the command was taken.
    bool handleGridEditCommand(Command& command, DeckSettings& settings, Command& reply);
    void enterGridEdit(const Command& command, DeckSettings& settings);
    void leaveGridEdit(DeckSettings& settings, Command& reply);
    void postGridEditFlags(int position, int value);
    bool hasZeroTempo() const;
    bool viewCanMoveTo(int64_t time) const;

    // The waveform's zoom gestures; true when the command was one of them
    // in the current mode.
    bool handleZoomCommand(const Command& command);
    // Command 41's zoom message and event; whether the zoom is final.
    bool postWaveformZoom(const Command& command);
    int64_t currentPlayTime(const DeckSettings& settings) const;
    zo::vekit::UIMessage deckMessage(uint32_t type) const;
    static bool isCountingMode(int mode);

    std::unique_ptr<DeckPlayer> m_player;
    int m_touchMode = 1;
    int m_previousTouchMode = 1;
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> m_outbox;
    float m_lastJogValue = -2.0f; // -2: none
    float m_pendingRate = 0.0f; // 0: none
    int64_t m_gridOffset = 0; // track time
    int64_t m_touchGrid = 2048; // ticks
    int64_t m_scratchBase = 0; // track time
    bool m_scratchBaseStale = true;
    bool m_gridLocked = false;
    AssetResID m_loadedTrack;
    std::array<int32_t, kPadCount> m_padStates {};
    std::array<int32_t, kPadCount> m_buttonStates {};
    int32_t m_pendingJumpCount = 0;
    int64_t m_pendingJumpLength = 0; // ticks
    bool m_jumpPending = false;
    std::map<zo::vekit::String, uint32_t> m_actionCounts; // at most one name
    int32_t m_pendingHotCue = -1; // the pad that opened set-cue mode
    int32_t m_activeHotCue = -1; // the pad whose cue is previewed
    int64_t m_emptyPadTime = 0; // track time
    int64_t m_viewPosition = 0; // track time
    bool m_restartDone = false; // the cue button's press acted; its release does nothing
    bool m_cueSetOnPress = false;
    bool m_keepShadow = false;
    int64_t m_loopInTime = 0; // track time of the open loop's in point
    bool m_freezeButtonLatched = false;
    bool m_freezeFromLoad = false; // the next touch-grid change rebuilds the grids
    std::array<ColdCue, kPadCount> m_hardwareColdCues {};
    std::array<ColdCue, kPadCount> m_screenColdCues {};
    std::array<bool, kPadCount> m_buttonHeld {};
    static constexpr int kMaxTouches = 10;
    std::array<SliceTouch, kMaxTouches> m_touches {}; // fingers on the frozen waveform or the slicer
    int m_touchCount = 0;
    static constexpr int kMaxIgnoredTouches = 16;
    std::array<int32_t, kMaxIgnoredTouches> m_ignoredTouches {}; // fingers down when the slicer began
    int m_ignoredCount = 0;
    int32_t m_lastSliceRow = -1;
    int64_t m_lastSliceStart = 0; // track time
    int64_t m_lastSliceEnd = 0; // track time
    bool m_hardwareSlicing = false; // started by buttons alone
    bool m_slotModeChanged = false; // a row mode waits for the fingers of the change to lift
    DeckJogSources m_jogSources;
    int64_t m_lastScratchTarget = 0; // track time
    int32_t m_scratchTouchId = 0;
    bool m_movedWhileHeld = false;
    bool m_pitchBendActive = false;
    double m_jogScratchEnd = 0.0; // seconds of the monotonic clock
    MovingAverage m_jogAverage { 10 }; // jog steps
    int64_t m_stoppedJogTime = 0; // track time where a jog scratch on a stopped deck ended
    int64_t m_stoppedJogSample = 0; // engine samples at that moment
    int64_t m_heldLoopStart = 0; // track time of the loop when the hold began
    int64_t m_heldLoopEnd = 0;
    bool m_heldLoopMoved = false;
    bool m_heldLoopResized = false;
    int32_t m_ownTouchId = 0; // a touch another gesture already took
    bool m_touchConsumed = false;
    bool m_ignoreNextJogRelease = false;
    bool m_gridTouchActive = false;
    int64_t m_gridEditReturnView = 0; // track time
    static constexpr int64_t kNoRangeCentre = -10000000;
    int64_t m_rangeCentre = kNoRangeCentre; // track time
};

} // namespace zo::kesk
