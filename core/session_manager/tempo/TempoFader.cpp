// A deck's tempo fader (`kCmdTempoFader`): moves below a thousandth are noise;
// the rate follows the fader within the deck's tempo range and its tempo
// stays within 40..250 BPM.

#include "core/session_manager/tempo/TempoControl.h"

#include <algorithm>
#include <cmath>

#include "core/analysis/TapTempo.h"
#include "core/audio/engine/BeatClock.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/tempo/MasterClockLink.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {
// Turns fader positions into deck rates by working from the distance moved, not from the position
// itself. A deck's first value is only stored, with -2 marking that none has come yet. Later moves
// go through pitchFromFader to get a rate and BPM, then through setDeckTempoRate, and the result
// is kept as the base for the next move.
constexpr float kNoFaderValue = -2.0f;
constexpr float kFaderNoise = 0.001f;
constexpr float kMinFaderBpm = 40.0f;
constexpr float kMaxFaderBpm = 250.0f;
} // namespace

void TempoControl::setTempoFader(uint32_t deckId, bool released, bool toRate1, float value)
{
    if (!std::isfinite(value)) {
        zo::logger::Logger::instance().logf("Tempo: a tempo fader value that is not a number is ignored\n");
        return;
    }
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    auto stored = m_tempoFaderValues.try_emplace(deckId, kNoFaderValue).first;
    if (stored->second == kNoFaderValue) {
        stored->second = value;
        return;
    }
    const float distance = std::fabs(value - stored->second);
    // The stored value stays put on a move this small, so slow movement adds up: two steps of
    // 0.0006 give 0.0012 on the second and pass.
    if (distance <= kFaderNoise && !toRate1)
        return;
    const float delta = value < stored->second ? -distance : distance;
    stored->second = value;
    m_tapTempo->clear();
    // The new position is kept but the rate is not, so the next move is measured from here and the
    // tempo does not jump.
    if (released)
        return;
    float rate = 1.0f;
    float bpm = 0.0f;
    if (toRate1)
        player->GetBpmForRate(1.0f, bpm);
    else
        pitchFromFader(deckId, delta, rate, bpm);
    setDeckTempoRate(deckId, rate, bpm);
    if (!player->IsSyncOn()) {
        player->SetBaseTempoRatio(rate);
        m_faderRates[deckId] = rate;
        return;
    }
    for (DeckController* other : m_services.deckControllers()) {
        DeckPlayer* synced = other->getPlayer();
        if (!synced->IsSyncOn())
            continue;
        // One BPM needs a different ratio on each track: for 110 BPM, a 100 BPM track needs 1.1
        // and a 125 BPM track 0.88.
        float otherRate = rate;
        if (synced != player)
            synced->GetRateForBpm(bpm, otherRate, 0);
        synced->SetBaseTempoRatio(otherRate);
    }
}

void TempoControl::pitchFromFader(uint32_t deckId, float delta, float& rate, float& bpm)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    float current = 1.0f;
    player->GetTempoRate(current);
    float base = current;
    // Without sync the base is the rate the fader last set, falling back to the deck's current
    // rate if there is none.
    if (!player->IsSyncOn()) {
        const auto fader = m_faderRates.find(deckId);
        if (fader != m_faderRates.end() && fader->second != 0.0f)
            base = fader->second;
    } else if (m_clock.masterClock().GetBpm() != 0.0f) {
        player->GetRateForBpm(m_clock.masterClock().GetBpm(), base, 0);
    }
    // The range is in percent: a move of 0.5 with range 8 from base 1.0 gives 1.04.
    rate = base + delta * player->GetTempoRange() / 100.0f;
    bpm = 0.0f;
    player->GetBpmForRate(rate, bpm);
    bpm = std::clamp(bpm, kMinFaderBpm, kMaxFaderBpm);
    // The rate is worked out again so that it matches the limited BPM: a 180 BPM track at 1.5
    // would play at 270, is held to 250 and ends near 1.389.
    player->GetRateForBpm(bpm, rate, 0);
}

} // namespace zo::kesk
