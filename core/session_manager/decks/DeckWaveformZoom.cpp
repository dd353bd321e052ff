// The deck's waveform gestures: zooming the scrolling waveform.

#include "core/session_manager/decks/DeckWaveform.h"

#include "core/playback_players/DeckPlayer.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

// Returns whether this was the gesture's last update. A command without that flag counts as final,
// and one without a factor zooms by 1.
bool DeckWaveform::postWaveformZoom(const Command& command)
{
    UIMessage message = m_deck.deckMessage(kUIMsgWaveformZoom);
    bool final = true;
    float factor = 1.0f;
    command.getParam(CommandKey::kFinalUpdate, final);
    command.getParam(CommandKey::kValue, factor);
    message.set(UIKey::kFinalUpdate, final);
    // A factor of zero goes out as an integer value of 0 instead of a float, so the receiver must
    // look at which key is set.
    if (factor != 0.0f)
        message.set(UIKey::kFloatValue, factor);
    else
        message.set(UIKey::kIntValue, 0);
    m_deck.queueUIMessage(message);
    // Logged on the final update only, so a pinch with many updates counts once.
    if (final)
        Analytics::logEvent(String("Zoom Waveform"), false);
    return final;
}

bool DeckWaveform::handleZoomCommand(const Command& command)
{
    const int id = command.getType();
    if (id != kCmdZoomWaveform && id != kCmdStepWaveformZoom)
        return false;
    const int mode = m_deck.getTouchMode();
    // The freeze modes zoom with their cold-cue grids.
    if (!(mode == kDeckModeScratch || mode == kDeckModeLoop || mode == kDeckModeStripe || mode == kDeckModeOpenLoop))
        return false;
    if (id == kCmdZoomWaveform) {
        // The returned final flag is dropped on purpose of this path: an unfinished zoom update is
        // taken just the same.
        postWaveformZoom(command);
        return true;
    }
    // A step is complete in itself, so it is sent as final with its count as an integer. Without a
    // count, 0 is sent.
    UIMessage message = m_deck.deckMessage(kUIMsgWaveformZoom);
    int steps = 0;
    command.getParam(CommandKey::kSteps, steps);
    message.set(UIKey::kFinalUpdate, true);
    message.set(UIKey::kIntValue, steps);
    m_deck.queueUIMessage(message);
    return true;
}

} // namespace zo::kesk
