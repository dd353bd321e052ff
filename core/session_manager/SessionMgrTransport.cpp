// Transport: play and pause in phase with the master clock, the cue button's
// momentary play, and re-phasing the master clock.

#include <algorithm>

#include "core/audio/sampler/SynthVoice.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/tempo/TempoSwitch.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {
constexpr int64_t kTicksPerBar = 4 * kTicksPerBeat;
// A deck's voice begins its fade-in pre-roll before its first sample. The
// deck starts this many samples after the next sample to render, so that the
// pre-roll is rendered before it and the first sample sounds whole, on its
// tick; the margin covers a tick's rounding to samples. 6.5 ms.
constexpr int64_t kPlayLeadSamples = SynthVoice::kPreRoll + 32;
} // namespace

int64_t SessionMgr::alignToGrid(int64_t now, int64_t target, int64_t grid)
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

bool SessionMgr::isIdleSyncReference(uint32_t deckId)
{
    const DeckController* deck = findDeck(deckId);
    return deck && isSyncReference(deckId) && !deck->getPlayer()->IsPlaying() && !deck->getPlayer()->IsMomentary();
}

bool SessionMgr::adoptTrackTempo(uint32_t deckId)
{
    const DeckController* deck = findDeck(deckId);
    if (!deck)
        return false;
    const uint64_t asset = deck->getPlayer()->GetAssetResID();
    const AssetResID track(static_cast<int32_t>(asset & 0xFFFFFFFFu), static_cast<int32_t>(asset >> 32));
    TrackAnalysisInfo analysis;
    if (!m_assetMgr.getAnalysisInfo(track, analysis))
        return false;
    if (!analysis.hasAutoBPM())
        return true;
    setMasterTempo(analysis.getBPM(), 1);
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (player->IsSyncOn())
            player->SetTempoFromBpm(analysis.getBPM());
    }
    return true;
}

void SessionMgr::rephaseMasterClock(int64_t tick)
{
    const int64_t now = m_engine.samplePosition.load(std::memory_order_acquire);
    const int64_t old = m_masterClock.SampleToTick(now);
    m_masterClock.SetSample(now);
    m_masterClock.SetTick(tick);
    m_engine.SetBeatGrid(m_masterClock.TickToSample(0), barLengthSamples(m_masterClock.GetBpm()));
    for (size_t i = 0; i < m_decks.count(); ++i)
        m_decks.get(i)->getPlayer()->NudgePhase(tick - old);
}

void SessionMgr::playDeck(uint32_t deckId)
{
    DeckController* deck = findDeck(deckId);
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
    if (player->IsMomentary()) {
        // The cue preview carries on as normal playback (the cue-hold
        // handler comes with the cue button); until then it just plays on.
        player->MarkPlaying(m_masterClock, getMasterTick(), false);
        if (isSyncReference(deckId))
            resyncDeck(deckId, false, true, false);
        return;
    }
    const bool nothingAudible = noAudibleDeckPlaying();
    const bool reference = nothingAudible || isIdleSyncReference(deckId);
    if (nothingAudible && m_adoptOnPlay && adoptTrackTempo(deckId)) {
        m_adoptTempo = false;
        m_adoptOnPlay = false;
        m_tempoSwitch->applyRequestedTempo();
        m_tempoSwitch->serviceUnsyncedStretch();
    }
    const int64_t now = m_engine.samplePosition.load(std::memory_order_acquire);
    int64_t start = getMasterTick();
    if (m_masterClockRunning)
        start = m_masterClock.SampleToTick(now + kPlayLeadSamples);
    if (reference) {
        int64_t time = 0;
        int64_t ticks = 0;
        player->GetPosition(m_masterClock, time, ticks);
        if (player->IsLoopActive())
            ticks = player->ClampToLoop(ticks);
        const int64_t phase = ticks % kTicksPerBar;
        // The master clock reaches the deck's phase at the deck's start.
        const int64_t lead = m_masterClock.SampleToTick(now + kPlayLeadSamples) - m_masterClock.SampleToTick(now);
        rephaseMasterClock(phase - lead);
        start = phase;
    }
    player->Play(m_masterClock, start, reference, false);
}

void SessionMgr::pauseDeck(uint32_t deckId)
{
    std::erase(m_playsAwaitingClip, deckId);
    const int64_t tick = getMasterTick();
    if (DeckController* deck = findDeck(deckId))
        deck->getPlayer()->Stop(m_masterClock, tick);
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (player->GetDeckId() != deckId && player->IsPlaying() && isSyncReference(player->GetDeckId()))
            resyncDeck(player->GetDeckId(), false, true, false);
    }
}

void SessionMgr::quantizedCueStart(uint32_t deckId, bool force)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    const DeckPlayer* other = nullptr;
    for (size_t i = 0; i < m_decks.count() && !other; ++i)
        if (m_decks.get(i)->getPlayer()->GetDeckId() != deckId)
            other = m_decks.get(i)->getPlayer();
    const float beats = m_settings ? m_settings->getFloat("Default beat quantize", 0, 1.0f) : 1.0f;
    const int64_t beatGrid = static_cast<int64_t>(beats * static_cast<float>(kTicksPerBeat));
    if (!player->IsFloatingCueSet() || force) {
        player->SetFloatingCue(m_masterClock, beatGrid);
        UIMessage refresh(kUIMsgDeckRefresh);
        refresh.setInt("deckid", static_cast<int>(deckId));
        postUIMessage(refresh);
        return;
    }
    const int64_t cueTime = player->GetFloatingCue().m_position;
    const bool otherRuns = other && (other->IsPlaying() || other->IsMomentary()) && other->IsSyncOn();
    if (player->IsPlaying() || otherRuns) {
        const int64_t grid = (!player->IsSyncOn() || noAudibleDeckPlaying()) ? 0 : beatGrid;
        int64_t cueTick = 0;
        player->SetPositionSnapped(cueTime, m_preferences->defaultBeatQuantize(), true, cueTick);
        const int64_t start = alignToGrid(getMasterTick(), cueTick, grid);
        player->CuePlay(m_masterClock, start, 0, 0, false);
        if (isSyncReference(deckId))
            resyncDeck(deckId, true, true, false);
        player->SetPlayFlag(false);
        return;
    }
    int64_t time = 0;
    int64_t ticks = 0;
    player->GetPosition(m_masterClock, time, ticks);
    if (time == cueTime) {
        player->Stop(m_masterClock, getMasterTick());
        // The momentary cue play from the cue point (the cue action's
        // reference case without snapping).
        const int64_t tick = getMasterTick();
        player->CuePlay(m_masterClock, tick, 0, 0, false);
        return;
    }
    player->SetPosition(cueTime);
}

void SessionMgr::stopAtCue(uint32_t deckId)
{
    DeckController* deck = findDeck(deckId);
    if (!deck || !deck->getPlayer()->IsMomentary())
        return;
    DeckPlayer* player = deck->getPlayer();
    player->Stop(m_masterClock, getMasterTick());
    // The player keeps where the momentary play began in ticks.
    player->SetPosition(player->TicksToTime(player->GetStartPosition()));
}

} // namespace zo::kesk
