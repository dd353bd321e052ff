// The tempo side of a deck as the screen and controllers drive it: the
// tempo range and beat quantisation choices, Drift mode, tap tempo at the
// deck's position and the rephase of a synced deck.

#include "core/session_manager/tempo/TempoControl.h"

#include "core/analysis/TapTempo.h"
#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/tempo/MasterClockLink.h"
#include "core/session_manager/tempo/TempoSessionLink.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr int64_t kTempoUnitsPerSecond = 10000000; // 100 ns
// Sent by postDeckBpms for a deck whose player yields no positive bpm.
constexpr float kTempoUnknownBpm = 120.0f;

// Multiplies before dividing, since the integer division drops fractions: 1/2 gives kTicksPerBeat
// / 2, where dividing first would give 0. A zero denominator counts as 0 ticks.
int64_t quantizeTicksOf(const Fraction& beats)
{
    return beats.denominator() == 0 ? 0 : int64_t(beats.numerator()) * kTicksPerBeat / beats.denominator();
}
} // namespace

// The stored option counts from 1 and wraps at both ends: with four ranges, up from 4 goes to 1
// and down from 1 goes to 4. Without settings the step starts from option 1.
void TempoControl::cycleTempoRange(bool up)
{
    int option = 1;
    if (m_services.settings()) {
        if (!m_services.settings()->exists("Tempo Range Option"))
            m_services.settings()->setInt("Tempo Range Option", 1);
        option = m_services.settings()->getInt("Tempo Range Option", 1);
    }
    const int count = static_cast<int>(m_tempoRanges.size());
    // With no ranges no option is valid, and the index below would fall outside the empty list.
    if (count == 0)
        return;
    option += up ? 1 : -1;
    // Also catches a stored option beyond the list: 9 with four ranges steps down to 8 and lands
    // on 1.
    if (option > count)
        option = 1;
    if (option < 1)
        option = count;
    setTempoRangeOption(option);
    UIMessage range(kUIMsgTempoRangePopup);
    range.set(UIKey::kFloatValue, m_tempoRanges[static_cast<size_t>(option - 1)]);
    range.set(UIKey::kIntValue, option - 1);
    m_services.postUIMessage(range);
}

// The session keeps the quantisation as ticks, not as a choice, so the current index is found by
// comparing tick lengths. If no choice matches, the step starts from index 0.
void TempoControl::stepBeatQuantize(bool up)
{
    const int count = static_cast<int>(m_quantizeChoices.size());
    if (count == 0)
        return;
    int index = 0;
    for (int i = 0; i < count; ++i) {
        const Fraction& choice = m_quantizeChoices[static_cast<size_t>(i)];
        if (quantizeTicksOf(choice) == m_session.defaultBeatQuantize())
            index = i;
    }
    // Stepping down adds count - 1 so that the operand of % stays non-negative: with four choices,
    // index 0 goes to 3 % 4 = 3.
    index = (index + (up ? 1 : count - 1)) % count;
    const Fraction& choice = m_quantizeChoices[static_cast<size_t>(index)];
    m_session.setDefaultBeatQuantize(quantizeTicksOf(choice));
    UIMessage message(kUIMsgQuantizePopup);
    message.set(UIKey::kText,
        choice.denominator() == 1
            ? String::format("%d", static_cast<int>(choice.numerator()))
            : String::format("%d/%d", static_cast<int>(choice.numerator()), static_cast<int>(choice.denominator())));
    message.set(UIKey::kIntValue, index);
    m_services.postUIMessage(message);
}

void TempoControl::toggleDriftMode(uint32_t deckId)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    const bool on = !player->IsDriftModeOn();
    player->SetDriftMode(on);
    // Use is reported when the mode goes on, not when it goes off.
    if (on)
        m_session.onFeatureUsed(String("driftmode"));
    UIMessage message(kUIMsgDeckDriftMode);
    message.set(UIKey::kDeckId, static_cast<int>(deckId));
    message.set(UIKey::kEnable, on);
    m_services.postUIMessage(message);
}

void TempoControl::addDeckTap(uint32_t deckId)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    int64_t time = 0;
    int64_t ticks = 0;
    deck->getPlayer()->GetPosition(m_clock.masterClock(), time, ticks);
    // The tap is stamped with the deck's position instead of the wall clock. The division runs in
    // double and narrows to float only at the end.
    m_tapTempo->addTap(static_cast<float>(static_cast<double>(time) / kTempoUnitsPerSecond));
    UIMessage message(kUIMsgTapCount);
    message.set(UIKey::kIntValue, static_cast<int>(m_tapTempo->taps().size()));
    message.set(UIKey::kDeckId, static_cast<int>(deckId));
    m_services.postUIMessage(message);
}

// Works in two stages: first the deck's rate is matched to the master tempo, then a playing deck
// is restarted on a beat. A deck that is not synced is left alone.
void TempoControl::rephaseDeck(uint32_t deckId)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck || !deck->getPlayer()->IsSyncOn())
        return;
    DeckPlayer* player = deck->getPlayer();
    const float master = m_clock.masterClock().GetBpm();
    float masterRate = 0.0f;
    float current = 0.0f;
    // If either rate is unavailable the tempo stays as it is, but the restart below can still
    // happen.
    if (player->GetRateForBpm(master, masterRate, 0) && player->GetTempoRate(current) && current != masterRate)
        m_clock.applyTempoToDeck(static_cast<int>(deckId), master, false);
    if (!player->IsPlaying() || player->IsSyncDeferred() || player->IsHeld())
        return;
    // Restart on the next beat boundary at the master's bar phase.
    int64_t time = 0;
    int64_t ticks = 0;
    player->GetPosition(m_clock.masterClock(), time, ticks);
    const int64_t now = m_clock.getMasterTick();
    // Rounds to the nearest beat, then moves one beat on if that lies in the past, so Play never
    // gets a tick before now. At beat 10.25 rounding gives 10, which becomes 11; at 10.5 it gives
    // 11 directly.
    int64_t boundary = (now + kTicksPerBeat / 2) / kTicksPerBeat * kTicksPerBeat;
    if (boundary < now)
        boundary += kTicksPerBeat;
    // The phase within four beats is taken from boundary, the tick handed to Play, and not from
    // now: beat 11 gives phase 3. Both calls must use the same boundary.
    player->ComputeSyncStartPos(time, boundary % (4 * kTicksPerBeat));
    player->Play(m_clock.masterClock(), boundary, false, false);
}

void TempoControl::postDeckBpms()
{
    for (const DeckController* deck : m_services.deckControllers()) {
        const DeckPlayer* player = deck->getPlayer();
        float rate = 1.0f;
        float bpm = 0.0f;
        // Each call needs the result of the one before, so the order matters. The negated
        // comparison also rejects NaN, which bpm <= 0 would let through.
        if (!player->GetTempoRate(rate) || !player->GetBpmForRate(rate, bpm) || !(bpm > 0.0f))
            bpm = kTempoUnknownBpm;
        UIMessage message(kUIMsgDeckBpm);
        message.set(UIKey::kBpmDeckId, static_cast<int>(player->GetDeckId()));
        message.set(UIKey::kFloatValue, bpm);
        m_services.postUIMessage(message);
    }
}

} // namespace zo::kesk
