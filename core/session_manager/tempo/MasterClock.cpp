// The master clock and tempo, and the sync of decks to them.

#include "core/session_manager/tempo/MasterClock.h"

#include <algorithm>
#include <cmath>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/library/sets/MixSet.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/tempo/MasterClockSessionLink.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::UIMessage;

namespace {
// The master clock starts this far ahead of the engine (samples at 44100 Hz).
constexpr int64_t kMasterClockLeadSamples = 2048;
// These limits clamp the master tempo in setMasterTempo; resetTempo does not apply them.
constexpr float kMasterClockMinBpm = 40.0f;
constexpr float kMasterClockMaxBpm = 250.0f;

// The mixer history is given sync flags for these two positions only, so this also guards the
// index into them.
bool isMasterClockDeckPosition(int position)
{
    return position == 0 || position == 1;
}
} // namespace

// Only references are kept, so the services, assets and session must outlive the clock. Two tempos
// live side by side: m_masterTempo is the requested tempo, set by setMasterTempo, while m_clock
// carries its own for turning samples into ticks. Setting the first does not change the second
// here.
MasterClock::MasterClock(SessionServices& services, AssetMgr& assets, MasterClockSessionLink& session)
    : m_services(services)
    , m_assetMgr(assets)
    , m_session(session)
{
    m_masterTempo.Clear();
}

// While stopped, the tick stands still at the stored stop tick; while running, it follows from the
// engine's sample position.
int64_t MasterClock::getMasterTick() const
{
    if (!m_running)
        return m_stopTick;
    return m_clock.SampleToTick(m_services.engine().samplePosition.load(std::memory_order_acquire));
}

// A bar is four beats, hence 240 seconds divided by the tempo, cut to whole samples. At 44100 Hz,
// 128 BPM gives 82687.5 and so 82687. Zero, negative and NaN tempos give 0, meaning no bar length.
double MasterClock::barLengthSamples(float bpm)
{
    if (!(bpm > 0.0f))
        return 0.0;
    return static_cast<double>(static_cast<int64_t>(240.0 / bpm * AudioEngine::kSampleRate));
}

// The engine keeps a beat grid of its own, so it must be set again whenever the clock is replaced.
void MasterClock::adoptMasterClock(const BeatClock& clock)
{
    m_clock = clock;
    m_services.engine().SetBeatGrid(m_clock.TickToSample(0), barLengthSamples(m_clock.GetBpm()));
}

void MasterClock::startMasterClock()
{
    AudioEngine& engine = m_services.engine();
    engine.Sampler().NoteOffAll(0, -1);
    m_running = true;
    // Pairs the tick where the clock stopped with a sample slightly ahead, about 46 ms at 44100
    // Hz, so the count resumes from that tick instead of starting over.
    m_clock.SetSample(engine.samplePosition.load(std::memory_order_acquire) + kMasterClockLeadSamples);
    m_clock.SetTick(m_stopTick);
    m_session.serviceFrame(true);
    // Read after the frame has been serviced, so a tempo set during that frame is the one used.
    const float bpm = m_masterTempo.GetBpm();
    const double samplesPerBar = barLengthSamples(bpm);
    if (samplesPerBar > 0.0) {
        // The grid starts at the sample of the clock's tick 0.
        BeatClock clock = m_clock;
        // A clock without a tempo cannot place tick 0, so the copy borrows the master tempo;
        // m_clock itself is left as it was.
        if (clock.GetBpm() <= 0.0f)
            clock.SetBpm(bpm);
        engine.SetBeatGrid(clock.TickToSample(0), samplesPerBar);
    }
    Analytics::logEvent("Started All Playback", false);
}

void MasterClock::rephaseMasterClock(int64_t tick)
{
    AudioEngine& engine = m_services.engine();
    const int64_t now = engine.samplePosition.load(std::memory_order_acquire);
    // The old tick must be read before the clock is anchored anew, since the decks are nudged by
    // the difference. Going from tick 1000 to 1200 nudges every deck by 200, which keeps them in
    // step with the clock.
    const int64_t old = m_clock.SampleToTick(now);
    m_clock.SetSample(now);
    m_clock.SetTick(tick);
    engine.SetBeatGrid(m_clock.TickToSample(0), barLengthSamples(m_clock.GetBpm()));
    for (DeckController* deck : m_services.deckControllers())
        deck->getPlayer()->NudgePhase(tick - old);
}

// Zero, infinite and NaN tempos are ignored; others are clamped, so 300 becomes 250. The clamped
// value goes to the tempo record, the mix set, the mixer history and the UI.
void MasterClock::setMasterTempo(float bpm, int32_t source)
{
    if (bpm == 0.0f || !std::isfinite(bpm))
        return;
    const float clamped = std::clamp(bpm, kMasterClockMinBpm, kMasterClockMaxBpm);
    const int64_t now = m_services.engine().samplePosition.load(std::memory_order_acquire);
    m_masterTempo.Set(now, source, clamped);
    m_services.mixSet().m_bpm = clamped;
    m_currentMasterBpm = clamped;
    m_assetMgr.history().m_mixer.masterTempo = clamped;
    UIMessage message(kUIMsgMasterTempo);
    message.set(UIKey::kFloatValue, clamped);
    m_services.postUIMessage(message);
    m_tempoHistory.append(now, bpm);
}

// Changes the clock's own tempo and the current master value directly, without a UI message or an
// entry in the tempo history.
void MasterClock::resetTempo(float bpm)
{
    m_clock.SetBpm(bpm);
    m_currentMasterBpm = bpm;
}

// A synced, audible deck is the reference as long as no other loaded deck is playing, audible,
// synced and in phase. The deck itself need not be playing, so two stopped synced decks can both
// be references at once.
bool MasterClock::isSyncReference(uint32_t deckId)
{
    const DeckController* deck = m_services.findDeck(deckId);
    if (!deck || !deck->getPlayer()->IsSyncOn() || !m_session.isDeckAudible(deck->getPlayer()->GetDeckIndex()))
        return false;
    for (const DeckController* other : m_services.deckControllers()) {
        if (other == deck)
            continue;
        const DeckPlayer* player = other->getPlayer();
        if (player->GetAssetResID() != 0 && player->IsPlaying() && m_session.isDeckAudible(player->GetDeckIndex())
            && player->IsSyncOn() && player->IsInPhase())
            return false;
    }
    return true;
}

bool MasterClock::isIdleSyncReference(uint32_t deckId)
{
    const DeckController* deck = m_services.findDeck(deckId);
    return deck && isSyncReference(deckId) && !deck->getPlayer()->IsPlaying() && !deck->getPlayer()->IsMomentary();
}

bool MasterClock::adoptTrackTempo(uint32_t deckId)
{
    const DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return false;
    const uint64_t asset = deck->getPlayer()->GetAssetResID();
    // The 64-bit id holds two 32-bit halves, the low one passed first: 0x0000000200000005 becomes
    // 5 and 2.
    const AssetResID track(static_cast<int32_t>(asset & 0xFFFFFFFFu), static_cast<int32_t>(asset >> 32));
    TrackAnalysisInfo analysis;
    if (!m_assetMgr.getAnalysisInfo(track, analysis))
        return false;
    // A track without an analysed tempo still counts as success, but the master tempo stays as it
    // is; false means that the deck or the analysis info was not found.
    if (!analysis.hasAutoBPM())
        return true;
    setMasterTempo(analysis.getBPM(), 1);
    for (DeckController* other : m_services.deckControllers()) {
        DeckPlayer* player = other->getPlayer();
        if (player->IsSyncOn())
            player->SetTempoFromBpm(analysis.getBPM());
    }
    return true;
}

void MasterClock::applyTempoToDeck(const int& deckId, const float& bpm, bool force)
{
    const DeckController* deck = m_services.findDeck(static_cast<uint32_t>(deckId));
    if (!deck)
        return;
    const DeckPlayer* player = deck->getPlayer();
    float rate = 1.0f;
    player->GetRateForBpm(bpm, rate, 0);
    float current = 1.0f;
    player->GetTempoRate(current);
    // A rate the deck already has is not sent again unless forced.
    if (rate == current && !force)
        return;
    m_session.setDeckTempoRate(static_cast<uint32_t>(deckId), rate, bpm);
}

// Here the deck leads: the master takes its tempo if setMaster is given, and with realign the
// clock is matched to its beats. A deck that is missing or not synced changes nothing.
void MasterClock::resyncDeck(uint32_t deckId, bool setMaster, bool realign, bool tempoFromRate)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck || !deck->getPlayer()->IsSyncOn())
        return;
    DeckPlayer* player = deck->getPlayer();
    float bpm = player->GetCurrentBpm();
    // The tempo is worked out from the deck's rate when the deck reports none, or when the caller
    // asks for it because the reported one may be out of date.
    if (bpm == 0.0f || tempoFromRate) {
        float rate = 0.0f;
        player->GetTempoRate(rate);
        player->GetBpmForRate(rate, bpm);
    }
    if (setMaster)
        setMasterTempo(bpm, 1);
    // A stopped deck can hand over its tempo, but there is no running beat to align to.
    if (!realign || !player->IsPlaying())
        return;
    int64_t push = 0;
    player->SyncBeatMapToDeck(getMasterTick(), m_clock, push);
    // The other decks get the same push, so they keep their place relative to this one. The
    // engine's grid is set last, from the clock as it stands after the sync.
    for (DeckController* other : m_services.deckControllers())
        if (other != deck)
            other->getPlayer()->NudgePhase(push);
    const double samplesPerBar = barLengthSamples(m_clock.GetBpm());
    m_services.engine().SetBeatGrid(m_clock.TickToSample(0), samplesPerBar);
}

void MasterClock::resyncLoneSyncedDeck()
{
    DeckController* lone = nullptr;
    int count = 0;
    for (DeckController* deck : m_services.deckControllers()) {
        const DeckPlayer* player = deck->getPlayer();
        if (m_session.isDeckAudible(player->GetDeckIndex()) && player->IsSyncOn() && player->IsPlaying()) {
            ++count;
            lone = deck;
        }
    }
    // Acts only when exactly one audible synced deck is playing; with two or more there is no
    // single deck to go by. The master tempo is left alone and just the phase is corrected.
    if (count == 1 && !lone->getPlayer()->IsInPhase())
        resyncDeck(lone->getPlayer()->GetDeckId(), false, true, false);
}

void MasterClock::setDeckSync(uint32_t deckId, bool on)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    // Both counts are taken before the sync mode changes, so a deck being switched on is not
    // counted as its own company.
    const unsigned audible = m_session.countAudibleSyncedDecks();
    unsigned synced = 0;
    for (const DeckController* each : m_services.deckControllers())
        if (each->getPlayer()->IsSyncOn())
            ++synced;
    const int64_t tick = getMasterTick();
    player->SetSyncMode(&m_clock, tick, on, true);
    const bool reference = isSyncReference(deckId);
    const ControllerFeatures& features = m_session.controllerFeatures();
    if (on) {
        const bool others = audible != 0 || synced != 0;
        // The first deck to be synced finds no others and so sets the master through resyncDeck. A
        // second deck, with the first playing in phase, is not the reference and follows. With the
        // controller feature, even a reference follows once two audible decks are synced; that
        // count is taken anew, after the switch.
        const bool follow = (!reference && others)
            || (reference && features.hasFeatureBit7() && m_session.countAudibleSyncedDecks() >= 2 && others);
        if (follow) {
            player->ResyncClip(m_clock, getMasterTick());
            m_session.rephaseDeck(deckId);
        } else {
            resyncDeck(deckId, true, true, false);
        }
    } else {
        player->ResyncClip(m_clock, getMasterTick());
        // With sync off the deck returns to its track's own tempo, or to 120 BPM if the track has
        // none, unless connected hardware with this feature is in use.
        if (!(m_session.isHardwareConnected() && features.hasFeatureBit7())) {
            float bpm = 0.0f;
            if (!player->GetTrackBpm(bpm) || bpm <= 0.0f)
                bpm = 120.0f;
            if (bpm != m_clock.GetBpm())
                applyTempoToDeck(static_cast<int>(deckId), bpm, false);
        }
        if (audible == 0)
            resyncAfterSyncOff(*player);
    }
    const int position = player->GetDeckIndex();
    // The flag is read back from the player rather than copied from the request, so the history
    // shows the state actually reached.
    if (isMasterClockDeckPosition(position))
        m_assetMgr.history().m_mixer.syncFlags[static_cast<size_t>(position)] = player->IsSyncOn() ? 1 : 0;
}

// The deck at the opposite position, if synced, takes over and sets the master tempo. Failing
// that, a playing deck that is now the sync reference is only realigned, and the tempo stays.
void MasterClock::resyncAfterSyncOff(const DeckPlayer& player)
{
    const int otherPosition = player.GetDeckIndex() == 0 ? 1 : 0;
    const DeckController* other = m_services.findDeckAtPosition(otherPosition);
    if (other && other->getPlayer()->IsSyncOn()) {
        resyncDeck(other->getPlayer()->GetDeckId(), true, true, false);
        return;
    }
    for (DeckController* deck : m_services.deckControllers()) {
        const DeckPlayer* candidate = deck->getPlayer();
        if (candidate != &player && candidate->IsPlaying() && isSyncReference(candidate->GetDeckId()))
            resyncDeck(candidate->GetDeckId(), false, true, false);
    }
}

} // namespace zo::kesk
