// A deck's tempo and sync: deck rates, the tempo range, sync with its wait
// for stretched audio, key lock and the tap list.

#include "core/session_manager/tempo/TempoControl.h"

#include <cmath>

#include "core/analysis/TapTempo.h"
#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/tempo/MasterClockLink.h"
#include "core/session_manager/tempo/TempoSessionLink.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

// Applies tempo, range, sync and key lock changes to decks, or parks them until stretched audio
// exists. A rate change takes one of three routes: to the master tempo for a synced deck, to a
// pending rate for a keylocked one, or straight to the player. TempoSwitch picks up the pending
// rates and calls back to finish deferred syncs after it has switched the clock. The services,
// assets, clock and session are held by reference and must outlive this object.
TempoControl::TempoControl(
    SessionServices& services, AssetMgr& assets, MasterClockLink& clock, TempoSessionLink& session)
    : m_services(services)
    , m_assetMgr(assets)
    , m_clock(clock)
    , m_session(session)
    , m_tapTempo(std::make_unique<TapTempo>())
    , m_tempoRanges { 8.0f, 12.0f, 25.0f, 50.0f }
    , m_quantizeChoices { Fraction(1, 4), Fraction(1, 2), Fraction(1, 1), Fraction(4, 1) }
{
}

TempoControl::~TempoControl() = default;

// A bpm of 0 means that the caller knows only the rate, and the tempo is then worked out from it.
// An unknown deck or a value that is not finite changes nothing and posts nothing.
void TempoControl::setDeckTempoRate(uint32_t deckId, float rate, float bpm)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck || !std::isfinite(rate) || !std::isfinite(bpm))
        return;
    DeckPlayer* player = deck->getPlayer();
    if (bpm == 0.0f)
        player->GetBpmForRate(rate, bpm);
    // A synced deck's rate is not set here, since its tempo belongs to the master. Without sync, a
    // keylocked deck at 1.05 has to wait for stretched audio, while rate 1 needs no stretching and
    // applies at once.
    if (player->IsSyncOn())
        m_clock.setMasterTempo(bpm, 1);
    else if (player->IsKeylockOn() && rate != 1.0f)
        deck->setPendingRate(rate);
    else
        player->ChangeRate(rate, m_clock.masterClock());
    // Posted on all three routes, so the screen shows the new BPM even while the rate is still
    // pending.
    UIMessage message(kUIMsgDeckBpm);
    message.set(UIKey::kBpmDeckId, static_cast<int>(deckId));
    message.set(UIKey::kFloatValue, bpm);
    m_services.postUIMessage(message);
}

void TempoControl::setTempoRangeOption(int option)
{
    const int count = static_cast<int>(m_tempoRanges.size());
    // With no ranges the wrapping below would still leave an index outside the list.
    if (count == 0)
        return;
    // Options count from 1 and wrap at both ends: with four ranges, 5 becomes 1 and 0 becomes 4.
    // Option 2 then reads index 1, the 12 percent range.
    if (option > count)
        option = 1;
    if (option < 1)
        option = count;
    if (m_services.settings())
        m_services.settings()->setInt("Tempo Range Option", option);
    for (size_t i = 0; i < m_services.deckControllers().count(); ++i)
        m_services.deckControllers().get(i)->getPlayer()->SetTempoRange(m_tempoRanges[static_cast<size_t>(option - 1)]);
    UIMessage message(kUIMsgTempoRangeOption);
    message.set(UIKey::kIntValue, option);
    m_services.postUIMessage(message);
}

void TempoControl::setSync(uint32_t deckId, bool on)
{
    // A keylocked deck at another tempo waits for the stretched stream of
    // the new clock (resumeDeferredSync) instead of jumping.
    if (on) {
        if (DeckController* deck = m_services.findDeck(deckId)) {
            DeckPlayer* player = deck->getPlayer();
            float bpm = player->GetCurrentBpm();
            float rate = 0.0f;
            // A deck that reports no current BPM gets one from its rate, so that the comparison
            // with the clock below has a real tempo to use.
            if (bpm == 0.0f && player->GetTempoRate(rate))
                player->GetBpmForRate(rate, bpm);
            // The comparison is exact, so even a tiny difference in tempo defers the sync. The
            // flag is set before setDeckSync is called, and that call is made whether or not the
            // deck has to wait.
            if (player->GetClipCount() > 0 && player->IsKeylockOn() && bpm != m_clock.masterClock().GetBpm())
                player->SetSyncDeferred(true);
        }
    }
    m_clock.setDeckSync(deckId, on);
}

void TempoControl::resumeDeferredSync()
{
    for (DeckController* deck : m_services.deckControllers()) {
        DeckPlayer* player = deck->getPlayer();
        if (!player->IsSyncOn() || player->GetClipCount() == 0 || !player->IsSyncDeferred())
            continue;
        // Clearing the flag first means that a later pass skips this deck, so one deferral leads
        // to one resumed sync. A deck whose sync was switched off in the meantime is passed over
        // above.
        player->SetSyncDeferred(false);
        m_clock.setDeckSync(player->GetDeckId(), true);
    }
}

void TempoControl::toggleKeylock(uint32_t deckId, bool clearTaps)
{
    // Done before the deck is looked up, so the taps are cleared even when the deck id is unknown.
    if (clearTaps)
        m_tapTempo->clear();
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    player->ToggleKeylock(m_clock.masterClock());
    const bool on = player->IsKeylockOn();
    if (on) {
        // The deck is re-timed so that its streamer prepares stretched audio.
        if (player->IsSyncOn()) {
            m_clock.applyTempoToDeck(static_cast<int>(deckId), m_clock.masterClock().GetBpm(), true);
        } else {
            // Passing 0 as the tempo lets setDeckTempoRate work it out. Key lock is already on by
            // now, so a deck at 1.04 gets a pending rate and one at 1 is set directly.
            float rate = 1.0f;
            player->GetTempoRate(rate);
            setDeckTempoRate(deckId, rate, 0.0f);
        }
    }
    UIMessage state(kUIMsgKeylockState);
    state.set(UIKey::kDeckId, static_cast<int>(deckId));
    state.set(UIKey::kEnable, on);
    m_services.postUIMessage(state);
    m_session.postDriftModeAvailable();
}

// With off set the button is hidden whatever the controller offers; otherwise it is shown only if
// the session reports a key-lock control.
void TempoControl::postKeylockControl(bool off)
{
    UIMessage message(kUIMsgKeylockButtonShown);
    message.set(UIKey::kEnable, !off && m_session.hasKeylockControl());
    m_services.postUIMessage(message);
}

void TempoControl::addTap(float seconds)
{
    m_tapTempo->addTap(seconds);
}

size_t TempoControl::tapCount() const
{
    return m_tapTempo->taps().size();
}

std::vector<float> TempoControl::taps() const
{
    return m_tapTempo->taps();
}

void TempoControl::clearTaps()
{
    m_tapTempo->clear();
}

} // namespace zo::kesk
