// Key lock: a deck's toggle (command 132) and whether the screens offer the
// key-lock button or leave it to the controller.

#include "core/analysis/TapTempo.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

void SessionMgr::toggleKeylock(uint32_t deckId, bool clearTaps)
{
    if (clearTaps)
        m_tapTempo->clear();
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    player->ToggleKeylock(m_masterClock);
    const bool on = player->IsKeylockOn();
    if (on) {
        // The deck is re-timed so that its streamer prepares stretched audio.
        if (player->IsSyncOn()) {
            applyTempoToDeck(static_cast<int>(deckId), m_masterClock.GetBpm(), true);
        } else {
            float rate = 1.0f;
            player->GetTempoRate(rate);
            setDeckTempoRate(deckId, rate, 0.0f);
        }
    }
    UIMessage state(kUIMsgKeylockState);
    state.setInt("deckid", static_cast<int>(deckId));
    state.setBool("enable", on);
    postUIMessage(state);
    postDriftModeAvailable();
}

void SessionMgr::postKeylockControl(bool off)
{
    UIMessage message(kUIMsgKeylockControl);
    message.setBool("enable", !off && m_controllerFeatures.hasKeylockControl());
    postUIMessage(message);
}

} // namespace zo::kesk
