// Transport: play and pause in phase with the master clock, and re-phasing
// the master clock to a deck that starts alone.

#include "core/session_manager/decks/DeckTransport.h"

#include <algorithm>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/audio/sampler/SynthVoice.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckAudibility.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckCues.h"
#include "core/session_manager/decks/DecksSessionLink.h"

namespace zo::kesk {

namespace {
constexpr int64_t kTransportTicksPerBar = 4 * kTicksPerBeat;
// A deck's voice begins its fade-in pre-roll before its first sample. The
// deck starts this many samples after the next sample to render, so that the
// pre-roll is rendered before it and the first sample sounds whole, on its
// tick; the margin covers a tick's rounding to samples. 6.5 ms.
constexpr int64_t kPlayLeadSamples = SynthVoice::kPreRoll + 32;
} // namespace

DeckTransport::DeckTransport(SessionServices& services, DecksSessionLink& link, DeckAudibility& audibility)
    : m_services(services)
    , m_link(link)
    , m_audibility(audibility)
{
}

int64_t DeckTransport::alignToGrid(int64_t now, int64_t target, int64_t grid)
{
    if (grid <= 0)
        return now;
    const int64_t h = ((target % grid) + grid) % grid;
    const int64_t l = ((now % grid) + grid) % grid;
    int64_t start = now - l + h;
    // The nearer of the two phases, then never before now.
    if (h - l >= grid / 2)
        start -= grid;
    else if (l - h >= grid / 2)
        start += grid;
    if (start < now)
        start += grid;
    return start;
}

void DeckTransport::playDeck(uint32_t deckId)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    if (player->GetClipCount() == 0 && !deck->getLoadedTrack().isNull()) {
        // The track is still being decoded: the deck starts with its clip.
        if (std::find(m_playsAwaitingClip.begin(), m_playsAwaitingClip.end(), deckId) == m_playsAwaitingClip.end())
            m_playsAwaitingClip.push_back(deckId);
        return;
    }
    if (player->IsHeld()) {
        player->SetPlayPending();
        return;
    }
    const BeatClock& master = m_link.masterClock();
    if (player->IsMomentary()) {
        // The cue preview carries on as normal playback; the deck decides
        // whether its shadow starts with it.
        deck->cues().playFromCueHold(master, m_link.getMasterTick());
        if (m_link.isSyncReference(deckId))
            m_link.resyncDeck(deckId, false, true, false);
        return;
    }
    const bool nothingAudible = m_audibility.noAudibleDeckPlaying();
    const bool reference = nothingAudible || m_link.isIdleSyncReference(deckId);
    if (nothingAudible && m_link.isAdoptOnPlaySet() && m_link.adoptTrackTempo(deckId)) {
        m_link.setAdoptTempo(false);
        m_link.setAdoptOnPlay(false);
        m_link.applyRequestedTempoNow();
    }
    const int64_t now = m_services.engine().samplePosition.load(std::memory_order_acquire);
    int64_t start = m_link.getMasterTick();
    if (m_link.isMasterClockRunning())
        start = master.SampleToTick(now + kPlayLeadSamples);
    if (!streamReadyToStart(deckId, *player, start, reference, now))
        return;
    if (reference) {
        int64_t time = 0;
        int64_t ticks = 0;
        player->GetPosition(master, time, ticks);
        if (player->IsLoopActive())
            ticks = player->ClampToLoop(ticks);
        const int64_t phase = ticks % kTransportTicksPerBar;
        // The master clock reaches the deck's phase at the deck's start.
        const int64_t lead = master.SampleToTick(now + kPlayLeadSamples) - master.SampleToTick(now);
        m_link.rephaseMasterClock(phase - lead);
        start = phase;
    }
    player->Play(m_link.masterClock(), start, reference, false);
}

bool DeckTransport::playDeckAt(uint32_t deckId, int64_t startSample)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return false;
    DeckPlayer* player = deck->getPlayer();
    const int64_t now = m_services.engine().samplePosition.load(std::memory_order_acquire);
    // A deck that would start alone re-phases the master clock to itself at
    // its start, which only a start now can do.
    if (player->GetClipCount() == 0 || player->IsPlaying() || player->IsHeld() || player->IsMomentary()
        || !m_link.isMasterClockRunning() || startSample < now + kPlayLeadSamples || m_audibility.noAudibleDeckPlaying()
        || m_link.isIdleSyncReference(deckId))
        return false;
    forgetAwaitedPlay(deckId);
    const BeatClock& master = m_link.masterClock();
    const int64_t start = master.SampleToTick(startSample);
    // Asks for the start's audio now: the stream has until the start to bring it.
    player->StreamHoldsStart(start, false);
    player->Play(master, start, false, false);
    return true;
}

bool DeckTransport::streamReadyToStart(uint32_t deckId, DeckPlayer& player, int64_t tick, bool noAlignment, int64_t now)
{
    const auto waiting = std::find_if(m_playsAwaitingStream.begin(), m_playsAwaitingStream.end(),
        [deckId](const AwaitedStream& awaited) { return awaited.deckId == deckId; });
    // A track still being decoded waits for its decoding however the engine
    // renders: no render's wait brings frames the decoder has not made yet.
    const bool importing = player.IsStreamImporting();
    const int64_t longest = importing ? kMaxDecodeWaitSamples : kMaxStreamWaitSamples;
    const bool ready = (m_services.engine().buffersWaitForEngine() && !importing)
        || player.StreamHoldsStart(tick, noAlignment)
        || (waiting != m_playsAwaitingStream.end() && now - waiting->since >= longest);
    if (ready) {
        if (waiting != m_playsAwaitingStream.end())
            m_playsAwaitingStream.erase(waiting);
        return true;
    }
    if (waiting == m_playsAwaitingStream.end())
        m_playsAwaitingStream.push_back({ deckId, now });
    return false;
}

void DeckTransport::servicePlaysAwaitingStream()
{
    if (m_playsAwaitingStream.empty())
        return;
    std::vector<uint32_t> decks;
    for (const AwaitedStream& awaited : m_playsAwaitingStream)
        decks.push_back(awaited.deckId);
    for (const uint32_t deckId : decks) {
        DeckController* deck = m_services.findDeck(deckId);
        if (!deck || deck->getPlayer()->IsPlaying()) {
            forgetAwaitedStream(deckId);
            continue;
        }
        playDeck(deckId);
    }
}

void DeckTransport::pauseDeck(uint32_t deckId)
{
    forgetAwaitedPlay(deckId);
    const int64_t tick = m_link.getMasterTick();
    if (DeckController* deck = m_services.findDeck(deckId))
        deck->getPlayer()->Stop(m_link.masterClock(), tick);
    for (const DeckController* deck : m_services.deckControllers()) {
        const DeckPlayer* player = deck->getPlayer();
        if (player->GetDeckId() != deckId && player->IsPlaying() && m_link.isSyncReference(player->GetDeckId()))
            m_link.resyncDeck(player->GetDeckId(), false, true, false);
    }
}

void DeckTransport::forgetAwaitedStream(uint32_t deckId)
{
    std::erase_if(m_playsAwaitingStream, [deckId](const AwaitedStream& a) { return a.deckId == deckId; });
}

bool DeckTransport::forgetAwaitedPlay(uint32_t deckId)
{
    forgetAwaitedStream(deckId);
    return std::erase(m_playsAwaitingClip, deckId) > 0;
}

bool DeckTransport::pressPlay(uint32_t deckId)
{
    if (isPlayAwaited(deckId)) {
        pauseDeck(deckId);
        return false;
    }
    playDeck(deckId);
    return true;
}

bool DeckTransport::isPlayAwaited(uint32_t deckId) const
{
    return std::find(m_playsAwaitingClip.begin(), m_playsAwaitingClip.end(), deckId) != m_playsAwaitingClip.end()
        || std::any_of(m_playsAwaitingStream.begin(), m_playsAwaitingStream.end(),
            [deckId](const AwaitedStream& awaited) { return awaited.deckId == deckId; });
}

} // namespace zo::kesk
