#include "core/session_manager/automatic/CruiseDecks.h"

#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/playback/ClipData.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/decks/DeckQueries.h"

namespace zo::kesk {

namespace {

constexpr int64_t kCruiseTicksPerSecond = 10000000;

DeckController* deckAtPosition(SessionMgr& session, int32_t position)
{
    for (DeckController* deck : session.deckControllers()) {
        if (deck->getPlayer() && deck->getPlayer()->GetDeckIndex() == position)
            return deck;
    }
    return nullptr;
}

} // namespace

bool SessionCruiseDecks::state(int32_t position, CruiseDeckState& out)
{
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
    if (!player->GetTempoRate(rate) || !(rate > 0.0f))
        rate = 1.0f;
    out.timeLeft = length > out.time ? static_cast<int64_t>(static_cast<double>(length - out.time) / rate) : 0;
    return true;
}

int64_t SessionCruiseDecks::outputTime()
{
    const int64_t samples = m_session.engine().samplePosition.load(std::memory_order_acquire);
    return samples * kCruiseTicksPerSecond / AudioEngine::kSampleRate;
}

void SessionCruiseDecks::pause(int32_t position)
{
    if (DeckController* deck = deckAtPosition(m_session, position))
        m_session.pauseDeck(deck->getPlayer()->GetDeckId());
}

} // namespace zo::kesk
