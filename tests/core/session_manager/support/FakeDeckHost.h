/*
 * Stands in for a deck so that one gesture component can run by itself. The component reaches deck
 * state through the DeckHost getters, which answer from public fields, so a test sets those up
 * beforehand and reads them back afterwards. Pads, buttons and gesture state go out by reference,
 * so the component writes straight into them. The accessors for slicing, scratching, loop display
 * and waveform view return this same object, so those calls end in its own counters or fixed
 * answers. The player and the cold cues are real objects.
 */
#pragma once

#include <memory>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/decks/DeckColdCues.h"
#include "core/session_manager/decks/DeckHost.h"
#include "core/session_manager/decks/DeckSettings.h"

namespace deck_test {

// A deck for one gesture component alone: a real player on its own engine,
// the shared gesture state and cold cues, and the other components replaced
// by a record of what was asked of them.
class FakeDeckHost : public zo::kesk::DeckHost,
                     public zo::kesk::DeckSlicing,
                     public zo::kesk::DeckScratching,
                     public zo::kesk::DeckLoopDisplay,
                     public zo::kesk::DeckWaveformView {
public:
    // Members are built in declaration order, so engine exists before the player that is built on
    // it and is destroyed after it. The cold cues receive the host while it is still being
    // constructed; m_coldCues is declared last, so the other fields and the player are ready by
    // then.
    FakeDeckHost()
        : m_player(std::make_unique<zo::kesk::DeckPlayer>(engine))
        , m_coldCues(*this)
    {
    }

    // --- The deck ---------------------------------------------------------------
    zo::kesk::DeckPlayer* getPlayer() const override { return m_player.get(); }
    // Answered from a flag and not from the player, so a test gets a deck with a track without
    // loading one.
    bool holdsTrack() const override { return track; }
    int getTouchMode() const override { return touchMode; }
    int getPreviousTouchMode() const override { return previousTouchMode; }
    void setPreviousTouchMode(int mode) override { previousTouchMode = mode; }
    void setTouchMode(int mode, const zo::kesk::DeckSettings*) override
    {
        // The old mode must be saved before it is overwritten. From the defaults, setting 3 and
        // then 5 leaves touchMode 5 and previousTouchMode 3; setting 5 once more makes both 5.
        previousTouchMode = touchMode;
        touchMode = mode;
    }
    int64_t getTouchGrid() const override { return touchGrid; }
    bool isGridLocked() const override { return gridLocked; }
    void setPendingRate(float rate) override { pendingRate = rate; }
    PadStates& padStates() override { return pads; }
    PadStates& buttonStates() override { return buttons; }
    zo::kesk::DeckGestureState& gestures() override { return shared; }
    int32_t pendingJumpCount() const override { return jumpCount; }
    void requestBeatJump(int32_t count, int64_t lengthTicks) override
    {
        // A new request replaces the last one and does not add to it: two requests for 1 leave a
        // count of 1. Nothing here clears the count, so pendingJumpCount() keeps reporting it
        // until the test resets it.
        jumpCount = count;
        jumpLength = lengthTicks;
    }
    void queueUIMessage(const zo::vekit::UIMessage& message) override { messages.push_back(message); }
    zo::vekit::UIMessage deckMessage(uint32_t type) const override
    {
        zo::vekit::UIMessage message(type);
        message.setInt("deckid", static_cast<int>(m_player->GetDeckId()));
        return message;
    }
    void postFeatureUsed(const char* key) override { features.emplace_back(key); }
    void countAction(const zo::vekit::String&) override { }
    int64_t currentPlayTime(const zo::kesk::DeckSettings& settings) const override
    {
        // The empty braces matter when settings.masterClock is null: the player is then not asked,
        // and the time returned is the one from this initial position.
        DeckPlayPosition position {};
        if (settings.masterClock)
            m_player->GetPlayPosition(*settings.masterClock, position);
        return position.m_playTime;
    }
    void leaveLoop(zo::kesk::DeckSettings&) override { ++loopsLeft; }
    // The answer is a play command whatever the player is doing.
    void answerPlayPause(Command& reply) const override { reply = Command(kCmdPlay); }
    // The position comes in by reference and is left as it is, so a test sees the component's own
    // result, without limits.
    void clampToTrack(int64_t&, float) const override { }
    void markPressedButtonsActed() override { }
    zo::kesk::DeckSlicing& slicing() override { return *this; }
    zo::kesk::DeckScratching& scratching() override { return *this; }
    zo::kesk::DeckLoopDisplay& loopDisplay() override { return *this; }
    zo::kesk::DeckWaveformView& waveformView() override { return *this; }
    zo::kesk::DeckColdCues& coldCues() override { return m_coldCues; }

    // --- The other components, recorded -------------------------------------------
    void enterSlicerFromLoop(zo::kesk::DeckSettings&) override { ++slicerEntered; }
    void releaseSlices(zo::kesk::DeckSettings&) override { ++slicesReleased; }
    bool slicerBusy() const override { return false; }
    void reanchorScratch(const zo::kesk::DeckSettings&, bool) override { ++scratchReanchored; }
    void postLoopSizeText(const zo::kesk::DeckSettings&) override { ++loopTexts; }
    bool postWaveformZoom(const Command&) override { return true; }
    bool nudgeViewPosition(const Command&) override { return false; }

    // The messages of that type queued so far.
    std::vector<zo::vekit::UIMessage> messagesOf(uint32_t type) const
    {
        // The matches are copied and the queue is left alone, so a second call returns the earlier
        // messages again along with newer ones.
        std::vector<zo::vekit::UIMessage> found;
        for (const zo::vekit::UIMessage& message : messages)
            if (message.getType() == type)
                found.push_back(message);
        return found;
    }

    zo::kesk::AudioEngine engine;
    int touchMode = 1;
    bool track = true; // the deck holds a track
    int previousTouchMode = 1;
    int64_t touchGrid = 2048;
    bool gridLocked = false;
    float pendingRate = 0.0f;
    PadStates pads {};
    PadStates buttons {};
    zo::kesk::DeckGestureState shared;
    int32_t jumpCount = 0;
    int64_t jumpLength = 0;
    std::vector<zo::vekit::UIMessage> messages;
    std::vector<std::string> features;
    int loopsLeft = 0;
    int slicerEntered = 0;
    int slicesReleased = 0;
    int scratchReanchored = 0;
    int loopTexts = 0;

private:
    std::unique_ptr<zo::kesk::DeckPlayer> m_player;
    zo::kesk::DeckColdCues m_coldCues;
};

} // namespace deck_test
