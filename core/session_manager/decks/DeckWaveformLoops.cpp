// Loops made on the scrolling waveform: a held range becomes a loop that
// the fingers can move and resize (and undock from the play position), a
// quick two-finger tap sets or clears a loop, and in loop mode a pinch
// resizes it.

#include "core/session_manager/decks/DeckLoops.h"

#include <map>

#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

String flagText(bool on)
{
    return String(on ? "true" : "false");
}
} // namespace

// Compares the player's loop with the ends stored when the loop was picked up. Both flags are only
// ever switched on here, so a loop moved away and put back still counts as moved. A move needs
// both ends to differ: from 0-4096, a loop at 0-8192 is only resized, one at 1024-5120 only moved,
// and one at 1024-9216 is both.
void DeckLoops::noteHeldLoopChange(const DeckSettings& settings)
{
    int64_t in = 0;
    int64_t out = 0;
    m_player->GetLoopTimes(*settings.masterClock, in, out);
    m_heldLoopResized |= (out - in) != (m_heldLoopEnd - m_heldLoopStart);
    m_heldLoopMoved |= in != m_heldLoopStart && out != m_heldLoopEnd;
}

// The resync is not run here but handed to the caller through reply, which stays untouched for a
// stopped deck.
void DeckLoops::resyncIfPlaying(Command& reply) const
{
    if (!m_player->IsPlaying())
        return;
    reply = Command(kCmdResyncDeck);
    reply.setDeckId(static_cast<int>(m_player->GetDeckId()));
}

// Each gesture is taken only in the touch modes it belongs to; false leaves the command untaken.
// The mode is read once at the start, so the tests below still see the mode the gesture began in,
// even after setTouchMode.
bool DeckLoops::handleWaveformLoopCommand(Command& command, DeckSettings& settings, Command& reply)
{
    if (!settings.masterClock)
        return false;
    const BeatClock& clock = *settings.masterClock;
    const int id = command.getType();
    const int mode = m_deck.getTouchMode();
    const bool scratchModes = mode == kDeckModeScratch || mode == kDeckModeOpenLoop;
    const bool heldModes = mode == kDeckModeHeldLoop || mode == kDeckModeHeldLoopUndocked;
    int64_t from = 0;
    int64_t to = 0;
    command.getParam(CommandKey::kRangeFrom, from);
    command.getParam(CommandKey::kRangeTo, to);
    int32_t touchId = 0;
    command.getParam(CommandKey::kTouchId, touchId);

    switch (id) {
    case kCmdPlotHold:
        if (!(scratchModes || mode == kDeckModeLoop))
            return false;
        if (scratchModes) {
            // A consumed touch makes no loop, but the hold still counts as taken.
            if (m_gestures.touchConsumed)
                return true;
            m_player->SetLoopFromTimes(clock, settings.masterTick, from, to, true);
        }
        // The ends are read back from the player because in loop mode no new loop was set and from
        // and to were not used. They are the baseline for noteHeldLoopChange, so the two flags
        // must start over with them.
        m_player->GetLoopTimes(clock, m_heldLoopStart, m_heldLoopEnd);
        m_heldLoopMoved = false;
        m_heldLoopResized = false;
        m_deck.setTouchMode(kDeckModeHeldLoop, &settings);
        // Only a hold that came from a scratch mode re-anchors; the flag was computed before the
        // mode changed.
        if (scratchModes)
            m_deck.scratching().reanchorScratch(settings, false);
        m_deck.postFeatureUsed("holdloop");
        return true;
    case kCmdPlotPinch: {
        if (!heldModes)
            return false;
        float anchor = 0.5f;
        command.getParam(CommandKey::Plot::kAnchor, anchor);
        m_player->SetLoopFromTimesPow2(clock, settings.masterTick, from, to, anchor);
        noteHeldLoopChange(settings);
        float drag = 0.0f;
        command.getParam(CommandKey::Plot::kDrag, drag);
        // The two thresholds lie apart so that small drags do not flip the mode: a drag of -1.2
        // undocks the loop, a following -0.3 leaves it undocked, and only 1.0 or more docks it
        // again.
        if (mode == kDeckModeHeldLoop && drag <= -1.0f) {
            m_deck.setTouchMode(kDeckModeHeldLoopUndocked, &settings);
            m_deck.postFeatureUsed("loopunlock");
        } else if (mode == kDeckModeHeldLoopUndocked && drag >= 1.0f) {
            m_deck.setTouchMode(kDeckModeHeldLoop, &settings);
        }
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        postLoopSizeText(settings);
        return true;
    }
    case kCmdPlotTouchEnd: {
        if (!heldModes)
            return false;
        // The last change is noted while the loop is still set, before leaveLoop below can give it
        // up.
        noteHeldLoopChange(settings);
        std::map<String, String> parameters {
            { String("move"), flagText(m_heldLoopMoved) },
            { String("change size"), flagText(m_heldLoopResized) },
        };
        // Letting go of an undocked loop drops it and returns to scratch mode, with a resync if
        // the deck plays. A docked one stays on as a normal loop.
        if (mode == kDeckModeHeldLoopUndocked) {
            m_deck.leaveLoop(settings);
            m_deck.setTouchMode(kDeckModeScratch, &settings);
            m_deck.scratching().reanchorScratch(settings, false);
            resyncIfPlaying(reply);
            parameters[String("unlocked on waveform")] = flagText(true);
        } else {
            m_deck.setTouchMode(kDeckModeLoop, &settings);
        }
        Analytics::logEvent(String("Pickup a Loop"), parameters, false);
        m_gestures.ownTouchId = touchId;
        return true;
    }
    case kCmdPlotQuickLoop:
        if (scratchModes) {
            // The touch is claimed before the consumed check, so it is recorded even when no loop
            // is made.
            m_gestures.ownTouchId = touchId;
            if (m_gestures.touchConsumed)
                return true;
            m_player->SetLoopFromTimes(clock, settings.masterTick, from, to, true);
            postLoopSizeText(settings);
            m_deck.setTouchMode(kDeckModeLoop, &settings);
            m_deck.scratching().reanchorScratch(settings, false);
            m_deck.postFeatureUsed("quickloop");
            Analytics::logEvent(String("Set Loop on Waveform"), String("activate"), flagText(true), false);
            return true;
        }
        // In loop mode the same tap clears the loop. Any mode other than this and the scratch
        // modes refuses it.
        if (mode != kDeckModeLoop)
            return false;
        m_gestures.ownTouchId = touchId;
        m_deck.leaveLoop(settings);
        m_deck.setTouchMode(kDeckModeScratch, &settings);
        m_deck.scratching().reanchorScratch(settings, !m_player->IsPlaying());
        resyncIfPlaying(reply);
        Analytics::logEvent(String("Set Loop on Waveform"), String("activate"), flagText(false), false);
        return true;
    case kCmdPlotPinchStep:
    case kCmdPlotTwoFingerSwipe: {
        if (mode != kDeckModeLoop)
            return false;
        float scale = 1.0f;
        command.getParam(CommandKey::Plot::kScale, scale);
        m_player->ResizeLoop(clock, settings.masterTick, false, scale);
        postLoopSizeText(settings);
        m_deck.queueUIMessage(m_deck.deckMessage(kUIMsgDeckRefresh));
        return true;
    }
    // While a loop is held, scrolling writes the track time into the shared gesture state and
    // leaves the player alone.
    case kCmdPlotScrollTo:
        if (!heldModes)
            return false;
        command.getParam(CommandKey::kTrackTime, m_gestures.viewPosition);
        return true;
    default:
        return false;
    }
}

} // namespace zo::kesk
