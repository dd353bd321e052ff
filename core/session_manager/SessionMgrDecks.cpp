// Decks: the sync reference and the master tempo.

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/audio/sampler/SynthEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMessageIds.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/effects/EffectControl.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr float kMinMasterBpm = 40.0f;
constexpr float kMaxMasterBpm = 250.0f;
} // namespace

bool SessionMgr::isSyncReference(uint32_t deckId)
{
    const DeckController* deck = findDeck(deckId);
    if (!deck || !deck->getPlayer()->IsSyncOn() || !isDeckAudible(deck->getPlayer()->GetDeckIndex()))
        return false;
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckController* other = m_decks.get(i);
        if (other == deck)
            continue;
        const DeckPlayer* player = other->getPlayer();
        if (player->GetAssetResID() != 0 && player->IsPlaying() && isDeckAudible(player->GetDeckIndex())
            && player->IsSyncOn() && player->IsInPhase())
            return false;
    }
    return true;
}

void SessionMgr::setMasterTempo(float bpm, int32_t source)
{
    if (bpm == 0.0f || !std::isfinite(bpm))
        return;
    const float clamped = std::clamp(bpm, kMinMasterBpm, kMaxMasterBpm);
    const int64_t now = m_engine.samplePosition.load(std::memory_order_acquire);
    m_masterTempo.Set(now, source, clamped);
    m_mixSet.m_bpm = clamped;
    m_currentMasterBpm = clamped;
    m_assetMgr.history().m_mixer.masterTempo = clamped;
    UIMessage message(kUIMsgMasterTempo);
    message.setFloat("fvalue", clamped);
    postUIMessage(message);
    m_tempoHistory.append(now, bpm);
    m_lastTempoChangeSample = now;
}

void SessionMgr::applyTempoToDeck(const int& deckId, const float& bpm, bool force)
{
    const DeckController* deck = findDeck(static_cast<uint32_t>(deckId));
    if (!deck)
        return;
    const DeckPlayer* player = deck->getPlayer();
    float rate = 1.0f;
    player->GetRateForBpm(bpm, rate, 0);
    float current = 1.0f;
    player->GetTempoRate(current);
    if (rate == current && !force)
        return;
    m_tempo->setDeckTempoRate(static_cast<uint32_t>(deckId), rate, bpm);
}

void SessionMgr::resyncDeck(uint32_t deckId, bool setMaster, bool realign, bool tempoFromRate)
{
    DeckController* deck = findDeck(deckId);
    if (!deck || !deck->getPlayer()->IsSyncOn())
        return;
    DeckPlayer* player = deck->getPlayer();
    float bpm = player->GetCurrentBpm();
    if (bpm == 0.0f || tempoFromRate) {
        float rate = 0.0f;
        player->GetTempoRate(rate);
        player->GetBpmForRate(rate, bpm);
    }
    if (setMaster)
        setMasterTempo(bpm, 1);
    if (!realign || !player->IsPlaying())
        return;
    int64_t push = 0;
    player->SyncBeatMapToDeck(getMasterTick(), m_masterClock, push);
    for (size_t i = 0; i < m_decks.count(); ++i)
        if (m_decks.get(i) != deck)
            m_decks.get(i)->getPlayer()->NudgePhase(push);
    const double samplesPerBar = barLengthSamples(m_masterClock.GetBpm());
    m_engine.SetBeatGrid(m_masterClock.TickToSample(0), samplesPerBar);
}

void SessionMgr::resyncLoneSyncedDeck()
{
    DeckController* lone = nullptr;
    int count = 0;
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (isDeckAudible(player->GetDeckIndex()) && player->IsSyncOn() && player->IsPlaying()) {
            ++count;
            lone = m_decks.get(i);
        }
    }
    if (count == 1 && !lone->getPlayer()->IsInPhase())
        resyncDeck(lone->getPlayer()->GetDeckId(), false, true, false);
}

} // namespace zo::kesk

namespace zo::kesk {

void SessionMgr::setDeckSync(uint32_t deckId, bool on)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    const unsigned audible = countAudibleSyncedDecks();
    unsigned synced = 0;
    for (size_t i = 0; i < m_decks.count(); ++i)
        if (m_decks.get(i)->getPlayer()->IsSyncOn())
            ++synced;
    const int64_t tick = getMasterTick();
    player->SetSyncMode(&m_masterClock, tick, on, true);
    const bool reference = isSyncReference(deckId);
    if (on) {
        const bool others = audible != 0 || synced != 0;
        const bool follow = (!reference && others)
            || (reference && m_controllerFeatures.hasFeatureBit7() && countAudibleSyncedDecks() >= 2 && others);
        if (follow) {
            player->ResyncClip(m_masterClock, getMasterTick());
            m_tempo->rephaseDeck(deckId);
        } else {
            resyncDeck(deckId, true, true, false);
        }
    } else {
        player->ResyncClip(m_masterClock, getMasterTick());
        if (!(m_hardwareConnected && m_controllerFeatures.hasFeatureBit7())) {
            float bpm = 0.0f;
            if (!player->GetTrackBpm(bpm) || bpm <= 0.0f)
                bpm = 120.0f;
            if (bpm != m_masterClock.GetBpm())
                applyTempoToDeck(static_cast<int>(deckId), bpm, false);
        }
        if (audible == 0) {
            const int otherPosition = player->GetDeckIndex() == 0 ? 1 : 0;
            const DeckController* other = findDeckAtPosition(otherPosition);
            if (other && other->getPlayer()->IsSyncOn()) {
                resyncDeck(other->getPlayer()->GetDeckId(), true, true, false);
            } else {
                for (size_t i = 0; i < m_decks.count(); ++i) {
                    const DeckPlayer* candidate = m_decks.get(i)->getPlayer();
                    if (candidate != player && candidate->IsPlaying() && isSyncReference(candidate->GetDeckId()))
                        resyncDeck(candidate->GetDeckId(), false, true, false);
                }
            }
        }
    }
    const int position = player->GetDeckIndex();
    if (isDeckPosition(position))
        m_assetMgr.history().m_mixer.syncFlags[static_cast<size_t>(position)] = player->IsSyncOn() ? 1 : 0;
}

} // namespace zo::kesk
