// Decks: loading a track onto a position, removing a deck, audibility, the
// sync reference and the master tempo.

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
// Also the last slot that loadTrack reports as off, so its loop covers slots 0 to 4.
constexpr int kFilterSlot = 4;
constexpr float kMinMasterBpm = 40.0f;
constexpr float kMaxMasterBpm = 250.0f;
constexpr float kAudibleGain = 0.005f;
// With the sharp crossfader a side is either open or shut.
constexpr float kSharpCrossfaderThreshold = 0.02f;
} // namespace

// Puts a track on a deck position. The same track again keeps its deck; a different one gets a
// fresh player that takes over sync, keylock and loop length from the old deck before that is
// removed. Tempo, effects and the screen messages are then set in both cases. A refused position
// returns before outDeckId is written.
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
        // While stream loads are pending, a streaming track with the same id is not treated as the
        // same, so it gets a fresh deck.
        const bool sameTrack = oldPlayer->GetAssetResID() == track.toUInt64() && !pendingResolve;
        // A deck that holds no track hands on sync as on, a loaded one hands on its own setting. A
        // position without any deck starts with sync off.
        sync = oldPlayer->GetAssetResID() == 0 ? true : oldPlayer->IsSyncOn();
        if (sameTrack) {
            deck = oldDeck;
        } else {
            Track* mixTrack = nullptr;
            EffectSlot filter;
            // Must be read here, because applyTrackEffects further down sets up the position's
            // effects for the new track.
            carryFilter = m_hardwareConnected && m_mixSet.findTrack(position, mixTrack)
                && mixTrack->getEffect(kFilterSlot, filter) && filter.IsAssigned() && filter.IsOn();
        }
    }

    if (!deck) {
        auto player = std::make_unique<DeckPlayer>(m_engine);
        player->SetDeckIndex(position);
        player->SetClipMode(1);
        player->SetSyncMode(nullptr, 0, sync, true);
        // The player's own answer is recorded, not the requested value.
        m_assetMgr.history().m_mixer.syncFlags[static_cast<size_t>(position)] = player->IsSyncOn() ? 1 : 0;
        applySlicerSettings(player.get());
        bool keylock = true;
        if (oldPlayer) {
            keylock = oldPlayer->IsKeylockOn();
            player->SetNextLoopLength(oldPlayer->GetLoopLength());
        } else {
            // The preference counts beats and the player wants ticks, hence the product. It is
            // used only when there is no old deck to copy the length from.
            player->SetNextLoopLength(static_cast<int64_t>(m_preferences->defaultLoopSize()) * kTicksPerBeat);
        }
        player->SetKeylock(m_masterClock, keylock);
        auto controller = std::make_unique<DeckController>(std::move(player));
        deck = controller.get();
        DeckPlayer* fresh = deck->getPlayer();

        // The old deck goes before the new one is added, so the position never has two decks in
        // the list. Its changed cues are saved on the way out, before applyTrackCues reads the
        // stored ones for the new deck. After this, oldPlayer is only tested for null and must not
        // be used otherwise.
        if (oldPlayer)
            removeDeck(oldPlayer->GetDeckId());
        // The list takes over the controller from the unique_ptr; deck and fresh keep pointing to
        // it. It has to be in the list before the calls below, which name the deck by its id.
        m_decks.add(controller.release());
        postLoopLength(fresh->GetDeckId());
        openAssetOnDeck(track, fresh->GetDeckId());
        if (oldPlayer && m_controller->features().hasKeylockControl())
            fresh->SetKeylock(m_masterClock, keylock);
        AssetProperties properties(true);
        m_assetMgr.getAssetProperties(track, properties);
        applyTrackCues(fresh);
        postTrackInfo(track, true);
        m_purgeCountdown = 100;
        if (!track.isNull()) {
            // The id is written as two halves of eight hex digits each, so 0x123456789 becomes
            // 0000000123456789. Tracks whose id is 0 are recorded under their GUID.
            const String key = properties.m_persistentID != 0
                ? String::format("%08lX%08lX", static_cast<unsigned long>(properties.m_persistentID >> 32),
                    static_cast<unsigned long>(properties.m_persistentID & 0xFFFFFFFFu))
                : properties.m_guid;
            m_assetMgr.history().onTrackLoaded(key, static_cast<int32_t>(std::time(nullptr)), position);
        }
        if (m_settings && m_settings->getInt("Freeze on load", 0) != 0) {
            Command freeze(kCmdFreezeOnLoad);
            freeze.setDeckId(static_cast<int>(fresh->GetDeckId()));
            // Sent through the ordinary command path, which needs the deck to be in the list
            // already.
            handleCommand(freeze);
        }
    }

    DeckPlayer* player = deck->getPlayer();
    const uint32_t deckId = player->GetDeckId();
    // Four cases: with no audible deck playing, the track may set the master tempo; a request left
    // over from an earlier load does the same; a synced deck that is not the reference follows the
    // current master tempo; any other deck plays at rate 1.
    bool adopt = false;
    if (noAudibleDeckPlaying()) {
        m_adoptTempo = true;
        m_adoptOnPlay = true;
        adopt = true;
    } else if (m_adoptTempo) {
        adopt = true;
    } else if (player->IsSyncOn() && !isSyncReference(deckId)) {
        applyTempoToDeck(static_cast<int>(deckId), m_currentMasterBpm, false);
    } else {
        m_tempo->setDeckTempoRate(deckId, 1.0f, 0.0f);
    }
    if (adopt) {
        TrackAnalysisInfo analysis;
        if (m_assetMgr.getAnalysisInfo(track, analysis) && analysis.hasAutoBPM()) {
            setMasterTempo(analysis.getBPM(), 1);
            // Cleared only once a tempo was found. A track without an analysed BPM leaves the
            // request standing, so a later load can still set the master tempo.
            m_adoptTempo = false;
        }
    }

    UIMessage tempo(kUIMsgMasterTempo);
    tempo.setFloat("fvalue", m_currentMasterBpm);
    postUIMessage(tempo);
    // Comes before the filter step below, so that a carried filter is put in last.
    const int selected = m_effects->applyTrackEffects(position);
    m_controlState.setFilterValue(static_cast<unsigned>(position), 0.5f);
    if (carryFilter && !m_controller->features().hasFeatureBit9()) {
        // A filter held on the hardware survives the load.
        Track* mixTrack = nullptr;
        EffectSlot filter;
        if (m_mixSet.findTrack(position, mixTrack) && mixTrack->getEffect(kFilterSlot, filter) && filter.IsAssigned()) {
            filter.SetOn(true);
            filter.SetLocked(true);
            // The slot was changed in a local copy and takes effect only when written back.
            mixTrack->setEffect(filter);
        }
    }
    if (m_controller->features().hasGainControl()) {
        // Engine and control state get the same gain, so that they agree after the load.
        m_engine.SetTrackGain(position, 1.0f);
        m_controlState.setTrackGain(static_cast<unsigned>(position), 1.0f);
    }
    applyMixSetToEngine();
    postUIMessageId(kUIMsgDecksChanged);
    for (int slot = 0; slot <= kFilterSlot; ++slot)
        postFxSlotState(deckId, slot, false);
    for (unsigned slot = 0; slot <= 2; ++slot)
        m_controlState.setFxSlotOn(static_cast<unsigned>(position), slot, false);
    // A negative selection means slot 0 is reported. Slots 0 to 4 were all posted as off just
    // before.
    postFxSlotState(deckId, selected < 0 ? 0 : selected, false);
    postAudioRouting();
    m_controlState.setCueSet(static_cast<unsigned>(position), false);

    UIMessage cued(kUIMsgDeckCued);
    // Asked from the engine, since a cue set on the position may outlast the deck that was there.
    cued.setBool("enable", m_engine.IsTrackCued(position));
    cued.setInt("deckid", static_cast<int>(deckId));
    postUIMessage(cued);
    UIMessage hotCues(kUIMsgHotCueCount);
    hotCues.setInt("ivalue", static_cast<int>(m_preferences->defaultHotCueCount()));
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
    // The control state gets the same message directly, besides the posted one.
    m_controlState.handleUIMessage(touch);
    m_notices->postDriftModeAvailable();
    UIMessage drift(kUIMsgDeckDriftMode);
    drift.setInt("deckid", static_cast<int>(deckId));
    drift.setBool("enable", false);
    postUIMessage(drift);
    UIMessage transients(kUIMsgShowTransients);
    transients.setBool("enable", m_settings && m_settings->getInt("Show Transients", 0) == 1);
    postUIMessage(transients);
    if (m_settings) {
        const int drawer = m_settings->getInt(String::format("%s%d", "HotCueDrawerState", position).c_str(), -1);
        // The default of -1 marks a drawer state that was never stored, and nothing is posted for
        // it. 0 closes the drawer, a positive value opens it.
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
    m_notices->postEffectsDiscoveryHint();
    // Every load tells the automatic player which track each deck holds.
    m_cruisePlayer->prepareTrackCues(
        position, track.restype == kResTypeLocal ? track.resid : 0, static_cast<int32_t>(deckId));
}

// Takes a deck out in a fixed order: cues, asset list, play time and waiting messages are all
// fetched from the player before its clips are cleared and the deck leaves the list. An unknown id
// does nothing.
void SessionMgr::removeDeck(uint32_t deckId)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    saveTrackCues(player);
    // Copied now because ClearClips empties the player, while the imports can be judged only after
    // the deck is gone.
    std::vector<AssetResID> assets;
    for (size_t i = 0; i < player->GetClipCount(); ++i)
        assets.push_back(player->GetClip(i)->GetAsset());
    pauseDeck(deckId);
    m_statistics.addPlayedTrack(player->GetPlayTime());
    player->CollectUIMessages(m_immediateMessages);
    player->ClearClips();
    m_decks.remove(deck);
    // The deck is already out of the list, so it does not count as a user of its own assets. An
    // import is cancelled only if no remaining deck has the asset.
    for (const AssetResID& asset : assets) {
        const bool stillPlayed = std::any_of(m_decks.begin(), m_decks.end(),
            [&asset](const DeckController* other) { return other->getPlayer()->HasAsset(asset); });
        if (!stillPlayed && m_songProcessor)
            m_songProcessor->cancelImport(asset);
    }
    postUIMessageId(kUIMsgDecksChanged);
}

// A deck is audible when it is playing and its track gain times its crossfader side is above the
// threshold. Positions other than 0 and 1 are not on the crossfader and keep a side of 1.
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
    // A side gain of 0.02 counts as fully open, 0.01 as shut.
    if (m_sharpCrossfader)
        side = side >= kSharpCrossfaderThreshold ? 1.0f : 0.0f;
    // Has to come last: with an external mixer the crossfader is ignored, even a side the sharp
    // setting has shut. The track gain still counts.
    if (m_engine.IsExternalMixerMode())
        side = 1.0f;
    // A gain of 0.1 with a side of 0.04 gives 0.004, which is not audible; a side of 0.1 gives
    // 0.01, which is.
    return gain * side > kAudibleGain;
}

// Also true with no decks at all, or when the playing decks are all faded out.
bool SessionMgr::noAudibleDeckPlaying()
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        const DeckPlayer* player = m_decks.get(i)->getPlayer();
        if (player->IsPlaying() && isDeckAudible(player->GetDeckIndex()))
            return false;
    }
    return true;
}

// The deck must be synced and audible, and no other loaded, synced and audible deck may be in
// phase. An out-of-phase rival does not count. When two such decks are both in phase, neither is
// the reference, so callers must not expect to find one.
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

// The single place here where the master tempo changes: clock, mix set, current value and history
// are set together and the screen is told. Zero, infinite and NaN values are ignored and the old
// tempo stays; others are limited to 40 to 250, so 300 becomes 250.
void SessionMgr::setMasterTempo(float bpm, int32_t source)
{
    if (bpm == 0.0f || !std::isfinite(bpm))
        return;
    const float clamped = std::clamp(bpm, kMinMasterBpm, kMaxMasterBpm);
    // Read once, so that the clock, the tempo history and the last change time all carry the same
    // sample position.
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

// Turns a tempo into a playback rate for this deck's track and sets it through the tempo control.
// An unchanged rate is skipped unless force is set.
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

// Works only on a synced deck. setMaster makes the deck's tempo the master tempo; realign lines up
// the master clock and the deck and needs the deck to be playing, so on a stopped deck only the
// tempo part runs.
void SessionMgr::resyncDeck(uint32_t deckId, bool setMaster, bool realign, bool tempoFromRate)
{
    DeckController* deck = findDeck(deckId);
    if (!deck || !deck->getPlayer()->IsSyncOn())
        return;
    DeckPlayer* player = deck->getPlayer();
    float bpm = player->GetCurrentBpm();
    // A current BPM of 0 means there is none to use, so it is worked out from the playback rate.
    if (bpm == 0.0f || tempoFromRate) {
        float rate = 0.0f;
        player->GetTempoRate(rate);
        player->GetBpmForRate(rate, bpm);
    }
    if (setMaster)
        setMasterTempo(bpm, 1);
    if (!realign || !player->IsPlaying())
        return;
    // SyncBeatMapToDeck reports a shift in push. The other decks are nudged by that amount; this
    // one is left out because the shift came from its own sync.
    int64_t push = 0;
    player->SyncBeatMapToDeck(getMasterTick(), m_masterClock, push);
    for (size_t i = 0; i < m_decks.count(); ++i)
        if (m_decks.get(i) != deck)
            m_decks.get(i)->getPlayer()->NudgePhase(push);
    // Computed after the sync, so the engine's grid follows the clock as the sync left it.
    const double samplesPerBar = barLengthSamples(m_masterClock.GetBpm());
    m_engine.SetBeatGrid(m_masterClock.TickToSample(0), samplesPerBar);
}

// Realigns a deck only if it is the single one that is audible, synced and playing, and has lost
// phase. With two or more nothing is done.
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
    // The count is tested first because lone is null when no deck matched.
    if (count == 1 && !lone->getPlayer()->IsInPhase())
        resyncDeck(lone->getPlayer()->GetDeckId(), false, true, false);
}

// Acts only with exactly two decks that hold the same track. The track is taken from the decks and
// not from the argument, and an id of 0 means an empty deck.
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

namespace zo::kesk {

// Switches sync for one deck and settles who leads. Switched on, the deck either joins the others
// or makes its own tempo the master's; switched off, it returns to its track's tempo, and another
// synced deck may take over.
void SessionMgr::setDeckSync(uint32_t deckId, bool on)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    // Both counts are taken before the switch and include this deck if it was already synced. The
    // reference test further down needs the new state and so comes after it.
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
        // The deck follows if others were synced and it is not the reference, or if the controller
        // has feature bit 7 and two audible decks are now synced. The first deck to be synced
        // finds no others and goes to resyncDeck, which sets the master tempo from it.
        const bool follow = (!reference && others)
            || (reference && m_controller->features().hasFeatureBit7() && countAudibleSyncedDecks() >= 2 && others);
        if (follow) {
            player->ResyncClip(m_masterClock, getMasterTick());
            m_tempo->rephaseDeck(deckId);
        } else {
            resyncDeck(deckId, true, true, false);
        }
    } else {
        player->ResyncClip(m_masterClock, getMasterTick());
        // With such a controller connected the deck keeps its present tempo.
        if (!(m_hardwareConnected && m_controller->features().hasFeatureBit7())) {
            float bpm = 0.0f;
            // Without a usable track tempo 120 is taken. The deck is changed only if the result
            // differs from the master clock's tempo.
            if (!player->GetTrackBpm(bpm) || bpm <= 0.0f)
                bpm = 120.0f;
            if (bpm != m_masterClock.GetBpm())
                applyTempoToDeck(static_cast<int>(deckId), bpm, false);
        }
        // No audible deck was synced before the switch. The deck at the opposite position is tried
        // first and, if synced, sets the master tempo; otherwise a playing sync reference is
        // looked for and only realigned.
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
    // The flag array is indexed by deck position, so other positions must not reach it.
    if (isDeckPosition(position))
        m_assetMgr.history().m_mixer.syncFlags[static_cast<size_t>(position)] = player->IsSyncOn() ? 1 : 0;
}

} // namespace zo::kesk
