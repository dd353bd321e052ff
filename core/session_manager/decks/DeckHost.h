#pragma once

#include <array>
#include <cstdint>

#include "vekit/base/Command.h"
#include "vekit/base/DeckTouchMode.h"
#include "vekit/base/String.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class DeckColdCues;
class DeckPlayer;
struct DeckSettings;

// Where the deck's gestures meet: values one gesture leaves for the next,
// whichever component handles it. The deck owns them.
struct DeckGestureState {
    int64_t viewPosition = 0; // track time: stripe target, freeze centre, grid-edit view
    static constexpr int64_t kNoRangeCentre = -10000000;
    int64_t rangeCentre = kNoRangeCentre; // track time the view moves to on the next position read
    int64_t scratchBase = 0; // track time a waveform drag is measured from
    bool scratchBaseStale = true;
    bool keepShadow = false; // the jog is touched: jumps keep the Drift position
    int32_t ownTouchId = 0; // a touch another gesture already took
    bool touchConsumed = false;
    bool ignoreNextJogRelease = false;
    bool freezeButtonLatched = false;
    bool freezeFromLoad = false; // the next touch-grid change rebuilds the freeze grids
};

// The slicer as the other gestures start and stop it.
class DeckSlicing {
public:
    virtual ~DeckSlicing() = default;
    virtual void enterSlicerFromLoop(DeckSettings& settings) = 0;
    virtual void releaseSlices(DeckSettings& settings) = 0;
    // Fingers or buttons are on the slices.
    virtual bool slicerBusy() const = 0;
};

// The scratch in progress as loop changes move it.
class DeckScratching {
public:
    virtual ~DeckScratching() = default;
    // A held position starts over at the play position (voices ended too
    // with endVoices).
    virtual void reanchorScratch(const DeckSettings& settings, bool endVoices) = 0;
};

// The loop-size text as cue jumps refresh it.
class DeckLoopDisplay {
public:
    virtual ~DeckLoopDisplay() = default;
    virtual void postLoopSizeText(const DeckSettings& settings) = 0;
};

// The waveform view as the freeze and the jog move it.
class DeckWaveformView {
public:
    virtual ~DeckWaveformView() = default;
    // `kCmdZoomWaveform`'s zoom message and event; whether the zoom is final.
    virtual bool postWaveformZoom(const Command& command) = 0;
    // A jog turn moving the view position; whether the turn was for it.
    virtual bool nudgeViewPosition(const Command& command) = 0;
};

// What a deck's gesture components may use of the deck that owns them: its
// player, its touch mode, its message queue, its pads and the shared
// gesture state, and the other components through their small interfaces.
class DeckHost {
public:
    static constexpr int kPadCount = 8;
    // Pad and button states: idle, pressed, pressed with edit/shift, and a
    // press that already acted (its release is swallowed).
    enum PadState : int32_t { kPadIdle = 0, kPadPressed = 1, kPadPressedEdit = 2, kPadActed = 3 };
    using PadStates = std::array<int32_t, kPadCount>;

    virtual ~DeckHost() = default;

    virtual DeckPlayer* getPlayer() const = 0;
    // A track is loaded on the deck, its audio come or still to come.
    virtual bool holdsTrack() const = 0;
    virtual int getTouchMode() const = 0;
    virtual int getPreviousTouchMode() const = 0;
    virtual void setPreviousTouchMode(int mode) = 0;
    virtual void setTouchMode(int mode, const DeckSettings* settings = nullptr) = 0;
    virtual int64_t getTouchGrid() const = 0;
    virtual bool isGridLocked() const = 0;
    virtual void setPendingRate(float rate) = 0;
    virtual PadStates& padStates() = 0;
    virtual PadStates& buttonStates() = 0;
    virtual DeckGestureState& gestures() = 0;

    // Beat jumps asked for while playing, done by the deck's frame step.
    virtual int32_t pendingJumpCount() const = 0;
    virtual void requestBeatJump(int32_t count, int64_t lengthTicks) = 0;

    virtual void queueUIMessage(const zo::vekit::UIMessage& message) = 0;
    // A message of that type carrying the deck's id.
    virtual zo::vekit::UIMessage deckMessage(uint32_t type) const = 0;
    virtual void postFeatureUsed(const char* key) = 0;
    virtual void countAction(const zo::vekit::String& name) = 0;

    // The player's play time (track time); 0 without a master clock.
    virtual int64_t currentPlayTime(const DeckSettings& settings) const = 0;
    virtual void leaveLoop(DeckSettings& settings) = 0;
    // Reply play or pause by the player's state.
    virtual void answerPlayPause(Command& reply) const = 0;
    // Into the track with a margin of beats either side.
    virtual void clampToTrack(int64_t& time, float marginBeats) const = 0;
    // Buttons still pressed when a mode ends swallow their release.
    virtual void markPressedButtonsActed() = 0;

    virtual DeckSlicing& slicing() = 0;
    virtual DeckScratching& scratching() = 0;
    virtual DeckLoopDisplay& loopDisplay() = 0;
    virtual DeckWaveformView& waveformView() = 0;
    virtual DeckColdCues& coldCues() = 0;
};

} // namespace zo::kesk
