// The inter-app audio port each frame: the hardware message when a maker's
// interface comes or goes, the port's per-deck triggers, and its connection,
// which blocks streamed tracks.

#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

// Runs once a frame in two parts. The first part keeps the port connected and brings its triggers
// in line with the decks on every call. The second goes on only when the port's active state
// differs from the remembered one, and then logs the change, tells the screens, pauses streamed
// decks and refreshes the hardware. The remembered members are what turn a polled state into
// single events.
void SessionMgr::updateInterAppAudio()
{
    AudiobusManager& port = m_engine.GetAudiobusManager();
    port.KeepConnected();
    const bool changed = port.CheckPortDestinations();
    const bool hardware = isMakerInterfaceConnected() && port.IsConnected();
    // A change of destinations repeats the hardware message even if the state is the same. When
    // the hardware is gone, the change is just logged and remembered.
    if (changed || hardware != m_lastHardwareMessage) {
        zo::logger::Logger::instance().logf("** SendHardwareMessage, %d\n", hardware ? 1 : 0);
        if (hardware)
            postHardwareState();
        m_lastHardwareMessage = hardware;
    }

    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckPlayer* player = m_decks.get(i)->getPlayer();
        DeckPlayPosition position;
        player->GetPlayPosition(masterClock(), position);
        const bool looping = player->IsLoopActive();
        // A looping deck stays active even when its position reports the end; an empty deck never
        // is.
        const bool active = player->GetClipCount() > 0 && (looping || position.m_ended == 0);
        const auto deck = static_cast<unsigned>(player->GetDeckIndex());
        port.SetDeckTriggersEnabled(deck, active, changed);
        if (!active)
            continue;
        port.SetPlayTriggerSelected(deck, player->IsPlaying(), changed);
        port.SetLoopTriggerSelected(deck, looping, changed);
        // A loop keeps the deck from running out, so the near-end blink is held back while
        // looping.
        port.BlinkTrigger(deck, !looping && position.m_nearEnd != 0);
    }

    const bool connected = port.IsActive();
    if (connected == m_interAppConnected)
        return;
    m_interAppConnected = connected;
    if (!connected) {
        // The kind of connection is taken from the remembered flag, so that the event ended has
        // the same name as the one begun on connecting.
        Analytics::endTimedEvent(String(m_interAppViaIAA ? "Connected IAA" : "Connected Audiobus"));
        m_interAppViaIAA = false;
    } else if (port.IsConnectedWithoutAudiobus()) {
        m_interAppViaIAA = true;
        Analytics::logEvent(String("Connected IAA"), true);
    } else if (port.IsAudiobusConnected()) {
        m_interAppViaIAA = false;
        Analytics::logEvent(String("Connected Audiobus"), true);
    }
    UIMessage blocked(kUIMsgStreamingBlocked);
    blocked.setBool("enable", connected);
    postUIMessage(blocked);
    if (connected) {
        // Streamed tracks may not leave through another application.
        std::vector<uint32_t> streamed;
        // The ids are gathered first and the decks paused afterwards, so pauseDeck does not run
        // while the deck list is being walked. The upper 32 bits of the asset id hold the resource
        // type.
        for (size_t i = 0; i < m_decks.count(); ++i) {
            const DeckPlayer* player = m_decks.get(i)->getPlayer();
            if (static_cast<int32_t>(player->GetAssetResID() >> 32) == kResTypeSoundCloudTrack)
                streamed.push_back(player->GetDeckId());
        }
        for (uint32_t deckId : streamed)
            pauseDeck(deckId);
    }
    // Forced, because the channel count may be unchanged while the split output still has to be
    // worked out anew: it is turned off while the port is connected.
    refreshHardware(true);
}

} // namespace zo::kesk
