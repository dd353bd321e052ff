// The inter-app audio port each frame: the hardware message when a maker's
// interface comes or goes, the port's per-deck triggers, and its connection,
// which blocks streamed tracks.

#include "core/session_manager/mixer/InterAppAudio.h"

#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/mixer/InterAppDeckLink.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

// Follows the inter-app audio port by polling: update compares what the port and the audio
// interface report with the flags kept from the frame before, and acts on the differences. Deck
// states are pushed to the port's triggers on each pass, while a change of connection goes once
// through onConnectionChanged. That method tells the screens, pauses streamed decks through
// InterAppDeckLink and ends by having AudioRouting detect the hardware again.
InterAppAudio::InterAppAudio(SessionServices& services, AudioRouting& routing, InterAppDeckLink& decks)
    : m_services(services)
    , m_routing(routing)
    , m_decks(decks)
{
}

bool InterAppAudio::keepsAudioAlive()
{
    return !m_services.engine().GetAudiobusManager().CanSuspend();
}

void InterAppAudio::update()
{
    AudiobusManager& port = m_services.engine().GetAudiobusManager();
    port.KeepConnected();
    // Kept for the whole pass: new destinations repeat the hardware message even when its state is
    // the same, and the trigger setters below receive the flag too.
    const bool changed = port.CheckPortDestinations();
    const bool hardware = m_routing.isMakerInterfaceConnected() && port.IsConnected();
    if (changed || hardware != m_lastHardwareMessage) {
        zo::logger::Logger::instance().logf("** SendHardwareMessage, %d\n", hardware ? 1 : 0);
        if (hardware)
            m_routing.postHardwareState();
        m_lastHardwareMessage = hardware;
    }

    const auto& decks = m_services.deckControllers();
    for (size_t i = 0; i < decks.count(); ++i) {
        DeckPlayer* player = decks.get(i)->getPlayer();
        DeckPlayPosition position;
        player->GetPlayPosition(m_decks.masterClock(), position);
        const bool looping = player->IsLoopActive();
        // A loop keeps a deck active even when its position counts as ended; a deck without clips
        // is inactive whatever its position says.
        const bool active = player->GetClipCount() > 0 && (looping || position.m_ended == 0);
        const auto deck = static_cast<unsigned>(player->GetDeckIndex());
        port.SetDeckTriggersEnabled(deck, active, changed);
        if (!active)
            continue;
        port.SetPlayTriggerSelected(deck, player->IsPlaying(), changed);
        port.SetLoopTriggerSelected(deck, looping, changed);
        // A looping deck does not run out, so being near the end makes it blink only outside a
        // loop.
        port.BlinkTrigger(deck, !looping && position.m_nearEnd != 0);
    }

    const bool connected = port.IsActive();
    if (connected != m_interAppConnected)
        onConnectionChanged(connected);
}

void InterAppAudio::onConnectionChanged(bool connected)
{
    AudiobusManager& port = m_services.engine().GetAudiobusManager();
    // Stored first, so that the next update sees no difference and the change is handled once.
    m_interAppConnected = connected;
    if (!connected) {
        // The event must end under the name it was logged with at connection, so the flag is read
        // here before it is cleared.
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
    blocked.set(UIKey::kEnable, connected);
    m_services.postUIMessage(blocked);
    if (connected) {
        // Streamed tracks may not leave through another application.
        std::vector<uint32_t> streamed;
        for (size_t i = 0; i < m_services.deckControllers().count(); ++i) {
            const DeckPlayer* player = m_services.deckControllers().get(i)->getPlayer();
            // The upper 32 bits of the asset id carry the resource type, the lower ones are
            // ignored here.
            if (static_cast<int32_t>(player->GetAssetResID() >> 32) == kResTypeSoundCloudTrack)
                streamed.push_back(player->GetDeckId());
        }
        for (uint32_t deckId : streamed)
            m_decks.pauseDeck(deckId);
    }
    // Forced, because the connection decides whether the split output may be on even when the
    // channel count has not changed.
    m_routing.refreshHardware(true);
}

} // namespace zo::kesk
