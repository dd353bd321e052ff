/*
 * Translates between the automatic player's terms, deck positions and 100 ns output time, and the
 * session's, deck ids and engine samples. Each call that takes a position looks its deck up
 * afresh, so no deck pointer or id is held between calls. Times built from outputTime() can be
 * handed to playAt or moveCrossfaderAt as they stand, since both conversions use the engine's
 * sample rate.
 */
#include "core/session_manager/automatic/CruiseDecks.h"

#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/playback/ClipData.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/decks/DeckQueries.h"
#include "core/session_manager/decks/DeckTransport.h"
#include "core/session_manager/mixer/MixerControl.h"

namespace zo::kesk {

namespace {

constexpr int64_t kCruiseTicksPerSecond = 10000000;

// Controllers without a player are passed over, so callers may use getPlayer() on a non-null
// result unchecked.
DeckController* deckAtPosition(SessionMgr& session, int32_t position)
{
    for (DeckController* deck : session.deckControllers()) {
        if (deck->getPlayer() && deck->getPlayer()->GetDeckIndex() == position)
            return deck;
    }
    return nullptr;
}

// Output time (100 ns) to engine samples, rounded up.
int64_t samplesAt(int64_t outputTime)
{
    // outputTime() truncates, so rounding up here brings a converted sample count back to the same
    // sample, not the one before.
    return (outputTime * AudioEngine::kSampleRate + kCruiseTicksPerSecond - 1) / kCruiseTicksPerSecond;
}

} // namespace

bool SessionCruiseDecks::state(int32_t position, CruiseDeckState& out)
{
    // Clears what a reused struct held. loadPending is filled before the deck lookup, so it is
    // valid even when the result is false.
    out = CruiseDeckState();
    out.loadPending = m_session.loader().isLoadPending(position);
    DeckController* deck = deckAtPosition(m_session, position);
    if (!deck)
        return false;
    DeckPlayer* player = deck->getPlayer();
    out.deckId = static_cast<int32_t>(player->GetDeckId());
    const AssetResID track = deck->getLoadedTrack();
    out.loaded = !track.isNull();
    out.assetIndex = track.restype == kResTypeLocal ? track.resid : 0;
    // A deck whose next track's load waits is not that track's yet.
    out.ready = out.loaded && !out.loadPending && player->GetClipCount() > 0;
    out.decoded = out.ready && !player->IsStreamImporting();
    out.playing = player->IsPlaying();
    if (!out.ready)
        return true;
    DeckPlayPosition playPosition;
    m_session.deckQueries().getDeckPlayPosition(player->GetDeckId(), playPosition);
    out.time = playPosition.m_playTime;
    std::vector<ClipData> clips;
    player->GetClipData(clips);
    const int64_t length = clips.empty() ? 0 : clips.front().length;
    float rate = 1.0f;
    // The negated comparison also catches NaN; falling back to 1 keeps the division below defined.
    if (!player->GetTempoRate(rate) || !(rate > 0.0f))
        rate = 1.0f;
    out.rate = rate;
    // Track time over rate gives output time: 100 s of track left at rate 1.25 last 80 s.
    out.timeLeft = length > out.time ? static_cast<int64_t>(static_cast<double>(length - out.time) / rate) : 0;
    return true;
}

int64_t SessionCruiseDecks::outputTime()
{
    const int64_t samples = m_session.engine().samplePosition.load(std::memory_order_acquire);
    return samples * kCruiseTicksPerSecond / AudioEngine::kSampleRate;
}

bool SessionCruiseDecks::playAt(int32_t position, int64_t outputTime)
{
    DeckController* deck = deckAtPosition(m_session, position);
    return deck && m_session.transport().playDeckAt(deck->getPlayer()->GetDeckId(), samplesAt(outputTime));
}

void SessionCruiseDecks::moveCrossfaderAt(int64_t start, int64_t length, float from, float to)
{
    // The end is converted as a time of its own, so rounding the start and the length separately
    // cannot shift it.
    m_session.mixer().scheduleCrossfaderMove(samplesAt(start), samplesAt(start + length), from, to);
}

void SessionCruiseDecks::endCrossfaderMove()
{
    m_session.mixer().endCrossfaderMove();
}

void SessionCruiseDecks::pause(int32_t position)
{
    if (DeckController* deck = deckAtPosition(m_session, position))
        m_session.pauseDeck(deck->getPlayer()->GetDeckId());
}

} // namespace zo::kesk
