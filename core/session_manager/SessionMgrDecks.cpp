// Decks: loading a track onto a position, removing a deck and audibility.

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
#include "core/session_manager/mixer/AudioRouting.h"
#include "core/session_manager/mixer/MixerControl.h"
#include "core/session_manager/tempo/MasterClock.h"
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
constexpr int kFilterSlot = 4;
constexpr float kAudibleGain = 0.005f;
// With the sharp crossfader a side is either open or shut.
constexpr float kSharpCrossfaderThreshold = 0.02f;
} // namespace

void SessionMgr::loadTrack(int position, const AssetResID& track, int* outDeckId)
{
    // Engine track numbers above 1 are the master's and the cue bus's.
    if (!isDeckPosition(position)) {
        zo::logger::Logger::instance().logf("Load refused: no deck position %d\n", position);
        return;
    }
    DeckController* oldDeck = findDeckAtPosition(position);
    DeckPlayer* oldPlayer = oldDeck ? oldDeck->getPlayer() : nullptr;
    DeckController* deck = nullptr;
    bool sync = false;
    bool carryFilter = false;
    if (oldPlayer) {
        const bool pendingResolve
            = track.restype == kResTypeSoundCloudTrack && !m_streaming->pendingStreamLoads().empty();
        const bool sameTrack = oldPlayer->GetAssetResID() == track.toUInt64() && !pendingResolve;
        sync = oldPlayer->GetAssetResID() == 0 ? true : oldPlayer->IsSyncOn();
        if (sameTrack) {
            deck = oldDeck;
        } else {
            Track* mixTrack = nullptr;
            EffectSlot filter;
            carryFilter = isHardwareConnected() && m_mixSet.findTrack(position, mixTrack)
                && mixTrack->getEffect(kFilterSlot, filter) && filter.IsAssigned() && filter.IsOn();
        }
    }

    if (!deck) {
        auto player = std::make_unique<DeckPlayer>(m_engine);
        player->SetDeckIndex(position);
        player->SetClipMode(1);
        player->SetSyncMode(nullptr, 0, sync, true);
        m_assetMgr.history().m_mixer.syncFlags[static_cast<size_t>(position)] = player->IsSyncOn() ? 1 : 0;
        applySlicerSettings(player.get());
        bool keylock = true;
        if (oldPlayer) {
            keylock = oldPlayer->IsKeylockOn();
            player->SetNextLoopLength(oldPlayer->GetLoopLength());
        } else {
            player->SetNextLoopLength(static_cast<int64_t>(m_defaultLoopSize) * kTicksPerBeat);
        }
        player->SetKeylock(masterClock(), keylock);
        auto controller = std::make_unique<DeckController>(std::move(player));
        deck = controller.get();
        DeckPlayer* fresh = deck->getPlayer();

        if (oldPlayer)
            removeDeck(oldPlayer->GetDeckId());
        m_decks.add(controller.release());
        postLoopLength(fresh->GetDeckId());
        openAssetOnDeck(track, fresh->GetDeckId());
        if (oldPlayer && m_controllerFeatures.hasKeylockControl())
            fresh->SetKeylock(masterClock(), keylock);
        AssetProperties properties(true);
        m_assetMgr.getAssetProperties(track, properties);
        applyTrackCues(fresh);
        postTrackInfo(track, true);
        m_purgeCountdown = 100;
        if (!track.isNull()) {
            const String key = properties.m_persistentID != 0
                ? String::format("%08lX%08lX", static_cast<unsigned long>(properties.m_persistentID >> 32),
                    static_cast<unsigned long>(properties.m_persistentID & 0xFFFFFFFFu))
                : properties.m_guid;
            m_assetMgr.history().onTrackLoaded(key, static_cast<int32_t>(std::time(nullptr)), position);
        }
        if (m_settings && m_settings->getInt("Freeze on load", 0) != 0) {
            Command freeze(kCmdFreezeOnLoad);
            freeze.setDeckId(static_cast<int>(fresh->GetDeckId()));
            handleCommand(freeze);
        }
    }

    DeckPlayer* player = deck->getPlayer();
    const uint32_t deckId = player->GetDeckId();
    bool adopt = false;
    if (noAudibleDeckPlaying()) {
        m_master->setAdoptTempo(true);
        m_master->setAdoptOnPlay(true);
        adopt = true;
    } else if (m_master->isAdoptTempoSet()) {
        adopt = true;
    } else if (player->IsSyncOn() && !m_master->isSyncReference(deckId)) {
        m_master->applyTempoToDeck(static_cast<int>(deckId), m_master->currentMasterBpm(), false);
    } else {
        m_tempo->setDeckTempoRate(deckId, 1.0f, 0.0f);
    }
    if (adopt) {
        TrackAnalysisInfo analysis;
        if (m_assetMgr.getAnalysisInfo(track, analysis) && analysis.hasAutoBPM()) {
            m_master->setMasterTempo(analysis.getBPM(), 1);
            m_master->setAdoptTempo(false);
        }
    }

    UIMessage tempo(kUIMsgMasterTempo);
    tempo.setFloat("fvalue", m_master->currentMasterBpm());
    postUIMessage(tempo);
    const int selected = m_effects->applyTrackEffects(position);
    m_controlState.setFilterValue(static_cast<unsigned>(position), 0.5f);
    if (carryFilter && !m_controllerFeatures.hasFeatureBit9()) {
        // A filter held on the hardware survives the load.
        Track* mixTrack = nullptr;
        EffectSlot filter;
        if (m_mixSet.findTrack(position, mixTrack) && mixTrack->getEffect(kFilterSlot, filter) && filter.IsAssigned()) {
            filter.SetOn(true);
            filter.SetLocked(true);
            mixTrack->setEffect(filter);
        }
    }
    if (m_controllerFeatures.hasGainControl()) {
        m_engine.SetTrackGain(position, 1.0f);
        m_controlState.setTrackGain(static_cast<unsigned>(position), 1.0f);
    }
    applyMixSetToEngine();
    postUIMessageId(kUIMsgDecksChanged);
    for (int slot = 0; slot <= kFilterSlot; ++slot)
        postFxSlotState(deckId, slot, false);
    for (unsigned slot = 0; slot <= 2; ++slot)
        m_controlState.setFxSlotOn(static_cast<unsigned>(position), slot, false);
    postFxSlotState(deckId, selected < 0 ? 0 : selected, false);
    m_routing->postAudioRouting();
    m_controlState.setCueSet(static_cast<unsigned>(position), false);

    UIMessage cued(kUIMsgDeckCued);
    cued.setBool("enable", m_engine.IsTrackCued(position));
    cued.setInt("deckid", static_cast<int>(deckId));
    postUIMessage(cued);
    UIMessage hotCues(kUIMsgHotCueCount);
    hotCues.setInt("ivalue", static_cast<int>(m_defaultHotCueCount));
    postUIMessage(hotCues);
    UIMessage keylock(kUIMsgKeylockState);
    keylock.setInt("deckid", static_cast<int>(deckId));
    keylock.setBool("enable", player->IsKeylockOn());
    postUIMessage(keylock);
    UIMessage touch(kUIMsgDeckTouchMode);
    touch.setInt("deckid", static_cast<int>(deckId));
    touch.setInt("DeckUIPos", position);
    touch.setInt("ivalue", 1);
    postUIMessage(touch);
    m_controlState.handleUIMessage(touch);
    postDriftModeAvailable();
    UIMessage drift(kUIMsgDeckDriftMode);
    drift.setInt("deckid", static_cast<int>(deckId));
    drift.setBool("enable", false);
    postUIMessage(drift);
    UIMessage transients(kUIMsgShowTransients);
    transients.setBool("enable", m_settings && m_settings->getInt("Show Transients", 0) == 1);
    postUIMessage(transients);
    if (m_settings) {
        const int drawer = m_settings->getInt(String::format("%s%d", "HotCueDrawerState", position).c_str(), -1);
        if (drawer >= 0) {
            UIMessage message(kUIMsgHotCueDrawer);
            message.setBool("enable", drawer != 0);
            message.setInt("ivalue", position);
            postUIMessage(message);
        }
    }

    if (outDeckId)
        *outDeckId = static_cast<int>(deckId);
    m_tempo->setTempoRangeOption(m_settings ? m_settings->getInt("Tempo Range Option", 1) : 1);
    m_tempo->postKeylockControl(!isFastDevice());
    postEffectsDiscoveryHint();
    // Every load tells the automatic player which track each deck holds.
    m_cruisePlayer->prepareTrackCues(
        position, track.restype == kResTypeLocal ? track.resid : 0, static_cast<int32_t>(deckId));
}

void SessionMgr::removeDeck(uint32_t deckId)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    saveTrackCues(player);
    std::vector<AssetResID> assets;
    for (size_t i = 0; i < player->GetClipCount(); ++i)
        assets.push_back(player->GetClip(i)->GetAsset());
    pauseDeck(deckId);
    m_statistics.addPlayedTrack(player->GetPlayTime());
    player->CollectUIMessages(m_immediateMessages);
    player->ClearClips();
    m_decks.remove(deck);
    for (const AssetResID& asset : assets) {
        const bool stillPlayed = std::any_of(m_decks.begin(), m_decks.end(),
            [&asset](const DeckController* other) { return other->getPlayer()->HasAsset(asset); });
        if (!stillPlayed && m_songProcessor)
            m_songProcessor->cancelImport(asset);
    }
    postUIMessageId(kUIMsgDecksChanged);
}

bool SessionMgr::isDeckAudible(const int& deckPosition)
{
    const DeckController* deck = findDeckAtPosition(deckPosition);
    if (!deck || !deck->getPlayer()->IsPlaying())
        return false;
    const float gain = m_mixSet.getTrackGain(deckPosition);
    float side = 1.0f;
    if (deckPosition == 0)
        side = m_mixSet.getCrossfaderGain(true);
    else if (deckPosition == 1)
        side = m_mixSet.getCrossfaderGain(false);
    if (m_mixer->isSharpCrossfader())
        side = side >= kSharpCrossfaderThreshold ? 1.0f : 0.0f;
    if (m_engine.IsExternalMixerMode())
        side = 1.0f;
    return gain * side > kAudibleGain;
}

bool SessionMgr::noAudibleDeckPlaying()
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (player->IsPlaying() && isDeckAudible(player->GetDeckIndex()))
            return false;
    }
    return true;
}

void SessionMgr::reopenSharedTrackStreams(const AssetResID&)
{
    if (m_decks.count() != 2)
        return;
    const uint64_t first = m_decks.get(0)->getPlayer()->GetAssetResID();
    if (first == 0 || first != m_decks.get(1)->getPlayer()->GetAssetResID())
        return;
    const AssetResID track(static_cast<int32_t>(first & 0xFFFFFFFFu), static_cast<int32_t>(first >> 32));
    m_engine.Sampler().ShareSampleStream(track);
}

} // namespace zo::kesk
