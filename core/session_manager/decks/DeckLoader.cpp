// Decks: loading a track onto a position and removing a deck.

#include "core/session_manager/decks/DeckLoader.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Track.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibProcess.h"
#include "core/session/ControlState.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/SessionUnits.h"
#include "core/session_manager/decks/DeckAudibility.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckLoadingLink.h"
#include "core/session_manager/decks/DeckTransport.h"
#include "core/session_manager/decks/DecksSessionLink.h"
#include "core/session_manager/decks/TrackFileCheck.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
// The highest slot that a load reports as off, and the one whose filter can be carried over to the
// new deck.
constexpr int kLoaderFilterSlot = 4;
} // namespace

// The loader keeps references to all six collaborators and owns none of them, so each must outlive
// it.
DeckLoader::DeckLoader(SessionServices& services, AssetMgr& assets, DecksSessionLink& session, DeckLoadingLink& link,
    DeckAudibility& audibility, DeckTransport& transport)
    : m_services(services)
    , m_assets(assets)
    , m_session(session)
    , m_link(link)
    , m_audibility(audibility)
    , m_transport(transport)
{
}

// Defaulted here and not in the header, where TrackFileCheck is only declared: deleting the
// unique_ptr members needs the complete type.
DeckLoader::~DeckLoader() = default;

// Decides first whether the deck at the position can stay and builds a new one if not. The tempo,
// effect and screen state below is set in both cases, so loading the same track again resets it
// too.
void DeckLoader::loadTrack(int position, const AssetResID& track, int* outDeckId)
{
    // Engine track numbers above 1 are the master's and the cue bus's.
    if (position != 0 && position != 1) {
        // On a refusal outDeckId keeps whatever the caller put there.
        zo::logger::Logger::instance().logf("Load refused: no deck position %d\n", position);
        return;
    }
    // Done before anything else, as the older load would otherwise replace this one when its check
    // ends.
    dropFileCheckedLoad(position);
    DeckController* oldDeck = m_services.findDeckAtPosition(position);
    DeckPlayer* oldPlayer = oldDeck ? oldDeck->getPlayer() : nullptr;
    DeckController* deck = nullptr;
    bool sync = false;
    bool carryFilter = false;
    if (oldPlayer) {
        // While streamed loads still wait for their address, an equal id doesn't prove that the
        // deck has its audio, so a streamed track then gets a new deck even if the ids match.
        const bool pendingResolve = track.restype == kResTypeSoundCloudTrack && m_link.hasPendingStreamLoads();
        const bool sameTrack = oldPlayer->GetAssetResID() == track.toUInt64() && !pendingResolve;
        // A track put on an empty deck (id 0) starts with sync on; otherwise the old player's sync
        // is kept. With no deck at the position, sync stays off.
        sync = oldPlayer->GetAssetResID() == 0 ? true : oldPlayer->IsSyncOn();
        // The filter is read now because postLoadedDeckState applies the position's stored effects
        // before it turns the filter back on.
        if (sameTrack)
            deck = oldDeck;
        else
            carryFilter = m_link.isHardwareConnected() && isHardwareFilterOn(position);
    }
    if (!deck)
        deck = createDeck(position, track, oldPlayer, sync);

    // If a new deck was made, createDeck has removed the old one, so oldDeck and oldPlayer must
    // not be dereferenced from here on.
    DeckPlayer* player = deck->getPlayer();
    adoptTempoOnLoad(track, player);
    postLoadedDeckState(position, player, carryFilter);
    if (outDeckId)
        *outDeckId = static_cast<int>(player->GetDeckId());
    SettingsMgr* settings = m_services.settings();
    m_link.setTempoRangeOption(settings ? settings->getInt("Tempo Range Option", 1) : 1);
    m_link.postKeylockControl(!isFastDevice());
    m_link.postEffectsDiscoveryHint();
    // Only a local track passes its id on; a track of another kind is handed over as 0.
    m_link.prepareTrackCues(
        position, track.restype == kResTypeLocal ? track.resid : 0, static_cast<int32_t>(player->GetDeckId()));
}

// The order matters. Keylock and loop length are copied while the old player still exists, then
// the old deck is removed, and only then does the new one join the deck list, so the position
// never holds two decks. The asset is opened by deck id, hence after the deck has joined.
DeckController* DeckLoader::createDeck(int position, const AssetResID& track, DeckPlayer* oldPlayer, bool sync)
{
    const BeatClock& master = m_session.masterClock();
    auto player = std::make_unique<DeckPlayer>(m_services.engine());
    player->SetDeckIndex(position);
    player->SetClipMode(1);
    player->SetSyncMode(nullptr, 0, sync, true);
    // Read back from the player, so the history holds the sync it ended up with and not the one
    // asked for.
    m_assets.history().m_mixer.syncFlags[static_cast<size_t>(position)] = player->IsSyncOn() ? 1 : 0;
    m_link.applySlicerSettings(player.get());
    bool keylock = true;
    if (oldPlayer) {
        keylock = oldPlayer->IsKeylockOn();
        player->SetNextLoopLength(oldPlayer->GetLoopLength());
    } else {
        // The default size is in beats and the player counts in ticks: a default of 4 gives 4 *
        // kTicksPerBeat.
        player->SetNextLoopLength(static_cast<int64_t>(m_link.defaultLoopSize()) * kTicksPerBeat);
    }
    player->SetKeylock(master, keylock);
    auto controller = std::make_unique<DeckController>(std::move(player));
    // Both raw pointers are taken before the move below empties the unique_ptr.
    DeckController* deck = controller.get();
    DeckPlayer* fresh = deck->getPlayer();

    if (oldPlayer)
        removeDeck(oldPlayer->GetDeckId());
    m_link.adoptDeckController(std::move(controller));
    m_session.postLoopLength(fresh->GetDeckId());
    openAssetOnDeck(track, fresh->GetDeckId());
    // By now oldPlayer only tells that a deck was replaced; its player is gone, which is why the
    // keylock comes from the copy made above.
    if (oldPlayer && m_link.controllerFeatures().hasKeylockControl())
        fresh->SetKeylock(master, keylock);
    m_link.applyTrackCues(fresh);
    m_link.postTrackInfo(track, true);
    m_link.schedulePurge();
    // An empty deck leaves no entry in the history.
    if (!track.isNull()) {
        AssetProperties properties(true);
        m_assets.getAssetProperties(track, properties);
        // The persistent id becomes 16 hex digits, printed as two halves of 8: 0x100000002 gives
        // "0000000100000002". An id of 0 means there is none, and the guid is the key.
        const String key = properties.m_persistentID != 0
            ? String::format("%08lX%08lX", static_cast<unsigned long>(properties.m_persistentID >> 32),
                static_cast<unsigned long>(properties.m_persistentID & 0xFFFFFFFFu))
            : properties.m_guid;
        m_assets.history().onTrackLoaded(key, static_cast<int32_t>(std::time(nullptr)), position);
    }
    SettingsMgr* settings = m_services.settings();
    if (settings && settings->getInt("Freeze on load", 0) != 0) {
        Command freeze(kCmdFreezeOnLoad);
        freeze.setDeckId(static_cast<int>(fresh->GetDeckId()));
        // The command finds its deck by id, so it runs after the deck has joined the list.
        m_link.runCommand(freeze);
    }
    return deck;
}

// If no audible deck is playing, the track may set the master tempo, and the same holds while an
// earlier request to adopt is still open. Otherwise a synced deck that isn't the sync reference
// follows the master, and any other deck goes back to rate 1.
void DeckLoader::adoptTempoOnLoad(const AssetResID& track, DeckPlayer* player)
{
    const uint32_t deckId = player->GetDeckId();
    bool adopt = false;
    if (m_audibility.noAudibleDeckPlaying()) {
        m_session.setAdoptTempo(true);
        m_session.setAdoptOnPlay(true);
        adopt = true;
    } else if (m_session.isAdoptTempoSet()) {
        adopt = true;
    } else if (player->IsSyncOn() && !m_session.isSyncReference(deckId)) {
        m_link.applyTempoToDeck(static_cast<int>(deckId), m_link.currentMasterBpm(), false);
    } else {
        m_link.setDeckTempoRate(deckId, 1.0f, 0.0f);
    }
    if (adopt) {
        TrackAnalysisInfo analysis;
        // The request is cleared only once a BPM is known. Without one it stays set, so a later
        // load adopts its tempo even if a deck is playing by then.
        if (m_assets.getAnalysisInfo(track, analysis) && analysis.hasAutoBPM()) {
            m_session.setMasterTempo(analysis.getBPM(), 1);
            m_session.setAdoptTempo(false);
        }
    }
    UIMessage tempo(kUIMsgMasterTempo);
    tempo.set(UIKey::kFloatValue, m_link.currentMasterBpm());
    m_services.postUIMessage(tempo);
}

bool DeckLoader::isHardwareFilterOn(int position)
{
    Track* mixTrack = nullptr;
    EffectSlot filter;
    // The order of the tests matters: mixTrack is null until findTrack succeeds.
    return m_services.mixSet().findTrack(position, mixTrack) && mixTrack->getEffect(kLoaderFilterSlot, filter)
        && filter.IsAssigned() && filter.IsOn();
}

void DeckLoader::keepHardwareFilter(int position)
{
    Track* mixTrack = nullptr;
    EffectSlot filter;
    if (m_services.mixSet().findTrack(position, mixTrack) && mixTrack->getEffect(kLoaderFilterSlot, filter)
        && filter.IsAssigned()) {
        filter.SetOn(true);
        filter.SetLocked(true);
        // The changes were made on a local slot, so they have to be written back to the track.
        mixTrack->setEffect(filter);
    }
}

void DeckLoader::postLoadedDeckState(int position, DeckPlayer* player, bool carryFilter)
{
    const uint32_t deckId = player->GetDeckId();
    const auto index = static_cast<unsigned>(position);
    ControlState& controls = m_link.controlState();
    const ControllerFeatures& features = m_link.controllerFeatures();
    // The stored effects come first, then the kept filter on top of them, and applyMixSetToEngine
    // after both, so the engine gets the final state.
    const int selected = m_link.applyTrackEffects(position);
    controls.setFilterValue(index, 0.5f);
    if (carryFilter && !features.hasFeatureBit9())
        keepHardwareFilter(position);
    if (features.hasGainControl()) {
        m_services.engine().SetTrackGain(position, 1.0f);
        controls.setTrackGain(index, 1.0f);
    }
    m_link.applyMixSetToEngine();
    m_services.postUIMessageId(kUIMsgDecksChanged);
    for (int slot = 0; slot <= kLoaderFilterSlot; ++slot)
        m_link.postFxSlotState(deckId, slot, false);
    for (unsigned slot = 0; slot <= 2; ++slot)
        controls.setFxSlotOn(index, slot, false);
    // Posted again after the loop so that the selected slot is the last one announced; -1 (none
    // selected) falls back to slot 0.
    m_link.postFxSlotState(deckId, selected < 0 ? 0 : selected, false);
    m_link.postAudioRouting();
    controls.setCueSet(index, false);

    UIMessage cued(kUIMsgDeckCued);
    cued.set(UIKey::kEnable, m_services.engine().IsTrackCued(position));
    cued.set(UIKey::kDeckId, static_cast<int>(deckId));
    m_services.postUIMessage(cued);
    UIMessage hotCues(kUIMsgHotCueCount);
    hotCues.set(UIKey::kIntValue, static_cast<int>(m_link.defaultHotCueCount()));
    m_services.postUIMessage(hotCues);
    UIMessage keylock(kUIMsgKeylockState);
    keylock.set(UIKey::kDeckId, static_cast<int>(deckId));
    keylock.set(UIKey::kEnable, player->IsKeylockOn());
    m_services.postUIMessage(keylock);
    UIMessage touch(kUIMsgDeckTouchMode);
    touch.set(UIKey::kDeckId, static_cast<int>(deckId));
    touch.set(UIKey::kDeckScreenPosition, position);
    touch.set(UIKey::kIntValue, 1);
    m_services.postUIMessage(touch);
    // The controllers' state gets the same message as the screens, so both agree on the touch
    // mode.
    controls.handleUIMessage(touch);
    m_link.postDriftModeAvailable();
    UIMessage drift(kUIMsgDeckDriftMode);
    drift.set(UIKey::kDeckId, static_cast<int>(deckId));
    drift.set(UIKey::kEnable, false);
    m_services.postUIMessage(drift);
    SettingsMgr* settings = m_services.settings();
    UIMessage transients(kUIMsgShowTransients);
    transients.set(UIKey::kEnable, settings && settings->getInt("Show Transients", 0) == 1);
    m_services.postUIMessage(transients);
    if (settings) {
        // Stored per position, as "HotCueDrawerState1" for position 1. With nothing stored the
        // result is -1 and no message is sent.
        const int drawer = settings->getInt(String::format("%s%d", "HotCueDrawerState", position).c_str(), -1);
        if (drawer >= 0) {
            UIMessage message(kUIMsgHotCueDrawer);
            message.set(UIKey::kEnable, drawer != 0);
            message.set(UIKey::kIntValue, position);
            m_services.postUIMessage(message);
        }
    }
}

// Whatever is still needed from the player is taken before the deck is deleted: its cues, the
// assets of its clips, its play time and its waiting messages. An unknown id does nothing.
void DeckLoader::removeDeck(uint32_t deckId)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    m_link.saveTrackCues(player);
    std::vector<AssetResID> assets;
    for (size_t i = 0; i < player->GetClipCount(); ++i)
        assets.push_back(player->GetClip(i)->GetAsset());
    m_transport.pauseDeck(deckId);
    m_link.addPlayedTrack(player->GetPlayTime());
    // Messages still waiting in the player would go with it, so they are posted first.
    zo::vekit::SimplePtrArray<UIMessage*> pending;
    player->CollectUIMessages(pending);
    for (const UIMessage* message : pending)
        m_services.postUIMessage(*message);
    player->ClearClips();
    m_link.deleteDeckController(deck);
    SongLibProcess* processor = m_link.songProcessor();
    for (const AssetResID& asset : assets) {
        const auto& decks = m_services.deckControllers();
        // Checked after the deletion, so the removed deck doesn't count, while a track also on the
        // other deck keeps its import. During a load the new deck hasn't joined the list yet;
        // createDeck opens its asset after this cancel.
        const bool stillPlayed = std::any_of(decks.begin(), decks.end(),
            [&asset](const DeckController* other) { return other->getPlayer()->HasAsset(asset); });
        if (!stillPlayed && processor)
            processor->cancelImport(asset);
    }
    m_services.postUIMessageId(kUIMsgDecksChanged);
}

} // namespace zo::kesk
