// A track's beat grid (tempo and downbeat) as the deck screen and the
// controllers change it: fixed from tapped beats and the track's
// transients, set, moved, or returned to the analysed grid. Every deck
// holding the track follows.

#include "core/session_manager/tempo/BeatGridTools.h"

#include <cmath>
#include <limits>

#include "core/analysis/ArchiveError.h"
#include "core/analysis/BeatTracker.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/history/TrackSimilarity.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/TransientFileReader.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/tempo/MasterClockLink.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "core/session_manager/tempo/TempoSessionLink.h"
#include "vekit/base/BeatTicks.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr double kGridSampleRate = 44100.0; // downbeats are stored in samples at this rate
constexpr double kGridUnitsPerSecond = 1e7; // 100 ns
constexpr double kGridTicksPerBeat = static_cast<double>(zo::vekit::kTicksPerBeat);
// Both limits are exclusive: a refined tempo of exactly 40 or 250 BPM already counts as out of
// range.
constexpr float kGridMinBpm = 40.0f;
constexpr float kGridMaxBpm = 250.0f;
constexpr int kGridMaxAnchorSteps = 64; // beats; a bar is four
// At 120 BPM a beat lasts 0.5 s, so a transient must lie less than 25 ms away to attract the grid.
constexpr float kGridSnapBeatFraction = 0.05f;

// Goes from samples to 100 ns units: a downbeat at sample 22050 gives 5,000,000. The result stays
// a double so that callers can add a shift before they truncate.
double gridDownbeatTime(const TrackAnalysisInfo& info)
{
    return static_cast<double>(info.getDownbeat()) / kGridSampleRate * kGridUnitsPerSecond;
}

void logGridUnchanged(const char* what)
{
    zo::logger::Logger::instance().logf("Beat grid: %s; the grid stays\n", what);
}
} // namespace

// Only references are kept, so all five objects must outlive this one. No grid is held here
// either: an operation fetches the track's analysis info into a local, edits it and stores it
// through the asset manager before the decks are updated from it. Methods that call one another
// therefore see the stored grid, not the caller's local.
BeatGridTools::BeatGridTools(
    SessionServices& services, AssetMgr& assets, MasterClockLink& clock, TempoSessionLink& session, TempoControl& tempo)
    : m_services(services)
    , m_assetMgr(assets)
    , m_clock(clock)
    , m_session(session)
    , m_tempo(tempo)
{
}

// The track is the one in the deck's first clip. The player and track may already be filled in
// when the result is false, so callers may use the outputs only after true.
bool BeatGridTools::findGridTrack(uint32_t deckId, DeckPlayer*& player, AssetResID& track, TrackAnalysisInfo& info)
{
    DeckController* deck = m_services.findDeck(deckId);
    if (!deck || deck->getPlayer()->GetClipCount() == 0)
        return false;
    player = deck->getPlayer();
    track = player->GetClip(0)->GetAsset();
    return m_assetMgr.getAnalysisInfo(track, info) && info.hasAutoBPM();
}

void BeatGridTools::fixBeatGridFromTaps(uint32_t deckId)
{
    const std::vector<float> taps = m_tempo.taps();
    const size_t n = taps.size();
    // Only whole groups of four taps count; with any other number the call ends without a log
    // line.
    if (n < 4 || n % 4 != 0)
        return;
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    // Taps on a stopped deck all carry its one position.
    const double span = static_cast<double>(taps.back()) - static_cast<double>(taps.front());
    // Written as a negation so that NaN is caught along with zero and negative spans; the span is
    // a divisor further down.
    if (!(span > 0.0)) {
        logGridUnchanged("the taps are not spread in time");
        return;
    }
    // n taps enclose n - 1 beats. Four taps at 0, 0.5, 1.0 and 1.5 s span 1.5 s, which makes 0.5 s
    // a beat and 120 BPM.
    const float tapBpm = static_cast<float>(60.0 / (span / static_cast<double>(n - 1)));
    float bpm = tapBpm;
    float anchor = 0.0f;
    bool fromTransients = false;
    const String path = transientFilePath(track);
    if (!path.isEmpty()) {
        try {
            std::vector<daz::dsp::Transient> transients = daz::dsp::loadTransients(path.toStdString());
            daz::dsp::sortTransients(transients);
            // With two transients or fewer the refinement is skipped, and the tapped tempo with an
            // anchor of 0 goes on to the checks below.
            if (transients.size() > 2) {
                const auto refined = daz::dsp::BeatTracker().refineTapTempo(transients, taps, tapBpm);
                // Tempo and anchor are replaced only once the refinement has returned, so an
                // archive error leaves the tapped values intact.
                bpm = refined.first;
                anchor = refined.second;
                fromTransients = true;
            }
        } catch (const daz::dsp::error::ArchiveError&) {
            zo::logger::Logger::instance().logf(
                "Beat grid: the track's transients cannot be read; the taps alone count\n");
        }
    }
    if (!std::isfinite(bpm) || !(bpm > 0.0f) || !std::isfinite(anchor)) {
        logGridUnchanged("the refined tempo is not a number");
        return;
    }
    // Four beats at the tapped tempo, in seconds: the 1.5 s span of four taps gives a bar of 2.0
    // s.
    const double barLength = span * 4.0 / static_cast<double>(n - 1);
    const float tapBpm2 = static_cast<float>(60.0 / (barLength / 4.0));
    const float ratio = tapBpm2 / bpm;
    // The refined tempo is believed only within about ten percent of the tapped one. If it came
    // out at half or double the tapped tempo, the ratio would be 2 or 0.5, and the taps alone
    // would set the grid at the end of the method.
    if (ratio > 0.9f && ratio < 1.1f) {
        const double bar = 4.0 * 60.0 / bpm;
        // Anchor and first tap are both folded into one bar so that they can be compared as places
        // within the bar.
        const double a = std::fmod(static_cast<double>(anchor), bar);
        const double f = std::fmod(static_cast<double>(taps.front()), bar);
        double shift = 0.0;
        // Moves the anchor by whole beats until it is within half a beat of the first tap, so the
        // refined beat phase is kept and the taps only choose which beat is the downbeat. With a
        // bar of 2.0 s, an anchor at 0.1 s and a first tap at 1.12 s, two steps of 0.5 s give 1.1
        // s. The step limit guarantees that the loop ends.
        for (int step = 0; step < kGridMaxAnchorSteps && std::fabs(f - (a + shift)) > bar / 8.0; ++step)
            shift += f > a ? bar / 4.0 : -bar / 4.0;
        const float newAnchor = static_cast<float>(anchor + shift);
        const auto anchorSamples = static_cast<int64_t>(static_cast<double>(newAnchor) * kGridSampleRate);
        // Outside the range the refined tempo is dropped and the track keeps its present one; the
        // new anchor is still used if it came from transients, otherwise the present downbeat is
        // passed on too.
        if (bpm > kGridMinBpm && bpm < kGridMaxBpm) {
            setTrackBpm(deckId, anchorSamples, bpm);
            m_session.onFeatureUsed(String("fixbeat"));
        } else if (fromTransients) {
            setTrackBpm(deckId, anchorSamples, info.getBPM());
        } else {
            setTrackBpm(deckId, info.getDownbeat(), info.getBPM());
        }
        return;
    }
    // Here the taps decide alone: the first tap, folded into the first bar, becomes the downbeat.
    // A first tap at 5.3 s with a bar of 2.0 s puts it at about 1.3 s.
    const auto anchorSamples
        = static_cast<int64_t>(std::fmod(static_cast<double>(taps.front()), barLength) * kGridSampleRate);
    setTrackBpm(deckId, anchorSamples, tapBpm2);
}

// Stores the tempo and, unless it is to be kept, the downbeat as user values, then refits the
// decks that hold the track. The master tempo is not scaled here; setTrackBpm handles the leading
// deck itself and sends the other cases to this method.
void BeatGridTools::setTrackGrid(uint32_t deckId, int64_t downbeat, float bpm)
{
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    if (!std::isfinite(bpm) || !(bpm > 0.0f)) {
        logGridUnchanged("a tempo that is not a positive number");
        return;
    }
    info.setUserBPM(bpm);
    if (downbeat != kKeepDownbeat)
        info.setUserDownbeat(downbeat);
    m_assetMgr.setAnalysisInfo(info, 0);
    // The sync state of the edited deck decides how all holders are updated, and a single tick is
    // read before the loop so that they are fitted to the same moment.
    const bool synced = player->IsSyncOn();
    const int64_t tick = m_clock.getMasterTick();
    for (DeckController* deck : m_services.deckControllers()) {
        DeckPlayer* holder = deck->getPlayer();
        if (!holder->HasAsset(track))
            continue;
        // A stopped deck gets its position back after the update, so correcting the grid does not
        // move where it will start.
        const bool stopped = !holder->IsPlaying();
        const int64_t position = holder->GetPositionTime();
        if (synced)
            holder->RefreshAssetProperties(info, m_clock.masterClock(), tick, downbeat == kKeepDownbeat);
        else
            holder->UpdateAssetProperties(info, m_clock.masterClock(), tick, false, false, false);
        if (stopped)
            holder->SetPosition(position);
    }
    // The track's tempo has changed under a synced deck, so the rate that reaches the master tempo
    // has to be worked out again.
    if (synced)
        m_clock.applyTempoToDeck(static_cast<int>(deckId), m_clock.masterClock().GetBpm(), false);
    m_session.onFeatureUsed(String("fixbeat"));
    m_session.postTrackInfo(track, false);
    // The sync reference is resynced as the deck the others go by; any other deck is put back in
    // phase instead.
    if (m_clock.isSyncReference(deckId))
        m_clock.resyncDeck(deckId, true, true, false);
    else
        m_tempo.rephaseDeck(deckId);
    m_tempo.postDeckBpms();
}

// For a synced deck that is the sync reference, the master tempo is scaled by the same ratio as
// the track's tempo. With the master at 126 and a track corrected from 120 to 122 BPM, the new
// master is 128.1, and the deck's rate stays 1.05. The ratio needs the old track tempo, so it is
// taken before the new one is stored.
void BeatGridTools::setTrackBpm(uint32_t deckId, int64_t downbeat, float bpm)
{
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    if (!player->IsSyncOn() || !m_clock.isSyncReference(deckId)) {
        setTrackGrid(deckId, downbeat, bpm);
        return;
    }
    // The present track tempo is checked as well because it is the divisor of the master tempo
    // ratio.
    if (!std::isfinite(bpm) || !(bpm > 0.0f) || !(info.getBPM() > 0.0f)) {
        logGridUnchanged("a tempo that is not a positive number");
        return;
    }
    // The leading deck takes the master tempo with it.
    const float newMaster = m_clock.masterClock().GetBpm() * bpm / info.getBPM();
    m_clock.setMasterTempo(newMaster, 1);
    info.setUserBPM(bpm);
    if (downbeat != kKeepDownbeat)
        info.setUserDownbeat(downbeat);
    // Position and play state are read before the first update and restored as the very last step,
    // since the rate change and the resync come in between.
    const bool stopped = !player->IsPlaying();
    const int64_t position = player->GetPositionTime();
    m_assetMgr.setAnalysisInfo(info, 0);
    player->UpdateAssetProperties(info, m_clock.masterClock(), m_clock.getMasterTick(), false, false, false);
    // The clock still runs at the old master tempo, so the update fitted the
    // deck to it; the deck keeps its speed instead, or the resync below would
    // read the old master tempo back from its rate.
    float rate = 1.0f;
    if (player->GetRateForBpm(newMaster, rate, 0))
        player->ChangeRate(rate, m_clock.masterClock());
    m_session.postTrackInfo(track, false);
    m_clock.resyncDeck(deckId, true, true, true);
    // The other synced decks must follow the scaled master tempo too, so this comes after the
    // resync.
    for (DeckController* deck : m_services.deckControllers()) {
        if (deck->getPlayer()->IsSyncOn())
            deck->getPlayer()->SetTempoFromBpm(m_clock.currentMasterBpm());
    }
    if (stopped)
        player->SetPosition(position);
}

// Works in one of three ways: reset drops the user downbeat; equal to and end move the downbeat by
// shift, in 100 ns; otherwise the downbeat is worked out from the from and to positions and
// snapped to a transient. Callers that want a plain shift pass 0 for all three positions.
void BeatGridTools::shiftBeatGrid(
    uint32_t deckId, int64_t shift, bool reset, bool quiet, int64_t from, int64_t to, int64_t end)
{
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    // The old downbeat has to be read before info is edited, because the cue points are moved
    // relative to it.
    const double D = gridDownbeatTime(info);
    if (reset) {
        info.setUserDownbeat(TrackAnalysisInfo::kNoDownbeat);
    } else if (to == end) {
        // Back from 100 ns to samples, with 0.5 added to round: a downbeat at 0.5 s shifted by
        // 100,000 units lands at 0.51 s, sample 22491.
        info.setUserDownbeat(
            static_cast<int64_t>((static_cast<double>(shift) + D) / kGridUnitsPerSecond * kGridSampleRate + 0.5));
    } else {
        const double beatSeconds = 60.0 / info.getBPM();
        const auto ticks = static_cast<int64_t>(
            static_cast<double>(from - to) / kGridUnitsPerSecond / beatSeconds * kGridTicksPerBeat + 0.5);
        // The distance is rounded to whole beats so that a transient near from can be used to
        // place a downbeat near to. At 120 BPM, from 10.02 s and to 0.01 s are 20.02 beats apart,
        // which becomes 20 beats or 10 s. The search then runs around 10.01 s; a transient at
        // 10.02 s, less the 10 s, puts the downbeat at 0.02 s, sample 882.
        const double beats = std::floor(static_cast<double>(ticks) / kGridTicksPerBeat + 0.5);
        const double t = beats * beatSeconds * kGridUnitsPerSecond;
        const auto u = static_cast<double>(snapToTransient(track, to + static_cast<int64_t>(t)));
        info.setUserDownbeat(static_cast<int64_t>((u - t) / kGridUnitsPerSecond * kGridSampleRate + 0.5));
    }
    m_assetMgr.setAnalysisInfo(info, 0);
    // Asked once before the decks change, so that the updates and the choice between resync and
    // rephase below rest on the same answer.
    const bool leader = m_clock.isSyncReference(deckId);
    const int64_t tick = m_clock.getMasterTick();
    for (DeckController* deck : m_services.deckControllers()) {
        if (deck->getPlayer()->HasAsset(track))
            deck->getPlayer()->UpdateAssetProperties(
                info, m_clock.masterClock(), tick, reset || shift != 0, leader, false);
    }
    const auto newDownbeat = static_cast<int64_t>(reset ? gridDownbeatTime(info) : static_cast<double>(shift) + D);
    m_assetMgr.shiftGridCuePoints(track, static_cast<int64_t>(D), newDownbeat);
    m_session.onFeatureUsed(String("fixbeat"));
    m_session.applyTrackCues(player);
    postGridInfo(track, !quiet);
    m_services.postUIMessageId(kUIMsgDecksChanged);
    if (leader)
        m_clock.resyncDeck(deckId, false, true, false);
    else
        m_tempo.rephaseDeck(deckId);
    const bool stopped = !player->IsPlaying();
    const int64_t position = player->GetPositionTime();
    player->SetGridAnchor(static_cast<int64_t>(static_cast<double>(shift) + D));
    if (stopped)
        player->SetPosition(position);
}

// The beat is rounded to whole engine samples before it is multiplied: at 44100 Hz and 128 BPM it
// is 20671.875 samples, taken as 20672. A negative count moves the grid earlier, and a track tempo
// of zero gives a shift of 0.
void BeatGridTools::shiftBeatGridByBeats(uint32_t deckId, int beats)
{
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    const double beat = info.getBPM() > 0.0f ? 60.0 / info.getBPM() : 0.0;
    const double rate = AudioEngine::kSampleRate;
    const double shift = rate > 0.0 ? beats * std::round(beat * rate) / rate * kGridUnitsPerSecond : 0.0;
    shiftBeatGrid(deckId, static_cast<int64_t>(shift), false, false, 0, 0, 0);
}

// Tempo and downbeat are restored one after the other, each only if it differs from the analysis.
void BeatGridTools::resetBeatGrid(uint32_t deckId)
{
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    const double before = gridDownbeatTime(info);
    info.setUserDownbeat(TrackAnalysisInfo::kNoDownbeat);
    // Must be stored before the calls below: they fetch the info again, and setTrackBpm is told to
    // keep whatever downbeat it finds.
    m_assetMgr.setAnalysisInfo(info, 0);
    if (info.getBPM() != info.getAutoBPM())
        setTrackBpm(deckId, kKeepDownbeat, info.getAutoBPM());
    const double analysed = gridDownbeatTime(info);
    if (analysed != before)
        shiftBeatGrid(deckId, 0, true, false, 0, 0, 0);
    // By the time shiftBeatGrid runs, the stored downbeat is already the analysed one, so it sees
    // no distance to move the cue points. The old downbeat is known only here, which is why the
    // cue points are moved from it in this call.
    m_assetMgr.shiftGridCuePoints(track, static_cast<int64_t>(before), static_cast<int64_t>(analysed));
    m_session.onFeatureUsed(String("fixbeat"));
    m_session.applyTrackCues(player);
    m_services.postUIMessageId(kUIMsgDecksChanged);
}

// Reads the stored info again instead of taking it from the caller, so it has to be called after
// the new grid is stored.
void BeatGridTools::postGridInfo(const AssetResID& track, bool animate)
{
    TrackAnalysisInfo info;
    if (!m_assetMgr.getAnalysisInfo(track, info))
        return;
    UIMessage message(kUIMsgBeatgridChanged);
    track.writeToMessage(message);
    message.set(UIKey::kDownbeat, static_cast<int64_t>(gridDownbeatTime(info)));
    message.set(UIKey::kBpm, info.getBPM());
    message.set(UIKey::kAnimate, animate);
    m_services.postUIMessage(message);
}

// An empty path also stands for missing folders or asset properties; callers take it as a sign to
// work without transients.
String BeatGridTools::transientFilePath(const AssetResID& track)
{
    if (!m_services.folders())
        return String();
    AssetProperties properties(false);
    if (!m_assetMgr.getAssetProperties(track, properties))
        return String();
    // The name the analysis writes the file under.
    const String id = TrackSimilarity::idText(RankedAsset(properties, track));
    if (!TrackSimilarity::isPlainIdText(id))
        return String();
    return zo::vekit::joinPath(m_services.folders()->getProfilesPath(), assetTransientsFileName(id));
}

int64_t BeatGridTools::snapToTransient(const AssetResID& track, int64_t time)
{
    TrackAnalysisInfo analysis;
    if (!m_assetMgr.getAnalysisInfo(track, analysis) || !analysis.hasAutoBPM() || !(analysis.getBPM() > 0.0f))
        return time;
    const String path = transientFilePath(track);
    if (path.isEmpty())
        return time;
    std::vector<daz::dsp::Transient> transients;
    try {
        transients = daz::dsp::loadTransients(path.toStdString());
    } catch (const daz::dsp::error::ArchiveError&) {
        zo::logger::Logger::instance().logf(
            "Beat grid: the track's transients cannot be read; the grid moves freely\n");
        return time;
    }
    daz::dsp::sortTransients(transients);
    const double seconds = static_cast<double>(time) / kGridUnitsPerSecond;
    // The limit starts at the snap window and shrinks to each closer hit, so one pass finds the
    // nearest. The comparison is strict, so of two equally near transients the first in the list
    // wins.
    double limit = kGridSnapBeatFraction * 60.0 / analysis.getBPM();
    double nearest = std::numeric_limits<double>::quiet_NaN();
    for (const daz::dsp::Transient& transient : transients) {
        const double distance = std::fabs(transient.position - seconds);
        if (distance < limit) {
            limit = distance;
            nearest = transient.position;
        }
    }
    // NaN marks that nothing was found, because 0 is a valid transient position.
    if (std::isnan(nearest))
        return time;
    return static_cast<int64_t>(std::llround(nearest * kGridUnitsPerSecond));
}

} // namespace zo::kesk
