// A track's beat grid (tempo and downbeat) as the deck screen and the
// controllers change it: fixed from tapped beats and the track's
// transients, set, moved, or returned to the analysed grid. Every deck
// holding the track follows.

#include <cmath>

#include "core/analysis/ArchiveError.h"
#include "core/analysis/BeatTracker.h"
#include "core/analysis/TapTempo.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/TransientFileReader.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr double kGridSampleRate = 44100.0; // downbeats are stored in samples at this rate
constexpr double kGridUnitsPerSecond = 1e7; // 100 ns
constexpr double kGridTicksPerBeat = 4096.0;
constexpr float kMinGridBpm = 40.0f;
constexpr float kMaxGridBpm = 250.0f;
// Caps the anchor loop in fixBeatGridFromTaps. Both positions compared there are folded into one
// bar first, so a few steps are enough and the cap only guarantees that the loop ends.
constexpr int kMaxAnchorSteps = 64; // beats; a bar is four

// Converts the stored downbeat from samples to the 100 ns units used for deck positions and
// shifts: 22050 samples are 0.5 s and give 5,000,000.
double downbeatTime(const TrackAnalysisInfo& info)
{
    return static_cast<double>(info.getDownbeat()) / kGridSampleRate * kGridUnitsPerSecond;
}

void logGrid(const char* what)
{
    zo::logger::Logger::instance().logf("Beat grid: %s; the grid stays\n", what);
}
} // namespace

// Looks up the deck's first clip and the stored analysis of its track. It also fails for a track
// without an analysed tempo, so each grid edit below starts from an existing grid. On failure
// player and track may already be filled in, so callers must go by the return value alone.
bool SessionMgr::findGridTrack(uint32_t deckId, DeckPlayer*& player, AssetResID& track, TrackAnalysisInfo& info)
{
    DeckController* deck = findDeck(deckId);
    if (!deck || deck->getPlayer()->GetClipCount() == 0)
        return false;
    player = deck->getPlayer();
    track = player->GetClip(0)->GetAsset();
    return m_assetMgr.getAnalysisInfo(track, info) && info.hasAutoBPM();
}

// Works out a tempo and a bar start from whole groups of four taps, refines them against the
// track's transients when these can be read, and hands the result to setTrackBpm. Any other number
// of taps is ignored without a log line.
void SessionMgr::fixBeatGridFromTaps(uint32_t deckId)
{
    const std::vector<float> taps = m_tapTempo->taps();
    const size_t n = taps.size();
    if (n < 4 || n % 4 != 0)
        return;
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    // Taps on a stopped deck all carry its one position.
    const double span = static_cast<double>(taps.back()) - static_cast<double>(taps.front());
    // Written as a negated comparison so that a NaN span is turned away along with a zero or
    // negative one, before the division below.
    if (!(span > 0.0)) {
        logGrid("the taps are not spread in time");
        return;
    }
    // n taps enclose n - 1 beats: four taps at 0, 0.5, 1.0 and 1.5 s span 1.5 s, a beat is 0.5 s
    // and the tempo 120.
    const float tapBpm = static_cast<float>(60.0 / (span / static_cast<double>(n - 1)));
    float bpm = tapBpm;
    float anchor = 0.0f;
    bool fromTransients = false;
    const String path = transientFilePath(track);
    if (!path.isEmpty()) {
        try {
            std::vector<daz::dsp::Transient> transients = daz::dsp::loadTransients(path.toStdString());
            daz::dsp::sortTransients(transients);
            if (transients.size() > 2) {
                const auto refined = daz::dsp::BeatTracker().refineTapTempo(transients, taps, tapBpm);
                // Assigned only once the refinement has returned, so after an ArchiveError bpm is
                // still the tapped tempo and anchor still 0.
                bpm = refined.first;
                anchor = refined.second;
                fromTransients = true;
            }
        } catch (const daz::dsp::error::ArchiveError&) {
            zo::logger::Logger::instance().logf(
                "Beat grid: the track's transients cannot be read; the taps alone count\n");
        }
    }
    // The fmod and the casts to int64_t below need finite values; converting a NaN or an infinity
    // to an integer is undefined.
    if (!std::isfinite(bpm) || !(bpm > 0.0f) || !std::isfinite(anchor)) {
        logGrid("the refined tempo is not a number");
        return;
    }
    const double barLength = span * 4.0 / static_cast<double>(n - 1);
    const float tapBpm2 = static_cast<float>(60.0 / (barLength / 4.0));
    // Without transients bpm is the tapped tempo itself and the ratio is about 1. A refinement
    // that lands 10 % or more away from the taps is dropped, and the taps alone set the grid at
    // the end of the method.
    const float ratio = tapBpm2 / bpm;
    if (ratio > 0.9f && ratio < 1.1f) {
        const double bar = 4.0 * 60.0 / bpm;
        const double a = std::fmod(static_cast<double>(anchor), bar);
        const double f = std::fmod(static_cast<double>(taps.front()), bar);
        double shift = 0.0;
        // Moves the anchor in whole beats until it lies within half a beat of the first tap, which
        // makes the tapped beat the first of the bar. At 120 BPM a bar is 2 s: with a = 0.1 and f
        // = 1.1 the shift grows to 0.5, then 1.0, and stops.
        for (int step = 0; step < kMaxAnchorSteps && std::fabs(f - (a + shift)) > bar / 8.0; ++step)
            shift += f > a ? bar / 4.0 : -bar / 4.0;
        const float newAnchor = static_cast<float>(anchor + shift);
        const auto anchorSamples = static_cast<int64_t>(static_cast<double>(newAnchor) * kGridSampleRate);
        // Outside the tempo limits the track keeps its present tempo: with transients only the
        // downbeat moves, without them the present downbeat is written back as well.
        if (bpm > kMinGridBpm && bpm < kMaxGridBpm) {
            setTrackBpm(deckId, anchorSamples, bpm);
            onFeatureUsed(String("fixbeat"));
        } else if (fromTransients) {
            setTrackBpm(deckId, anchorSamples, info.getBPM());
        } else {
            setTrackBpm(deckId, info.getDownbeat(), info.getBPM());
        }
        return;
    }
    // Folds the first tap back into the track's first bar: a tap at 5.3 s with a bar of 2 s puts
    // the downbeat at about 1.3 s.
    const auto anchorSamples
        = static_cast<int64_t>(std::fmod(static_cast<double>(taps.front()), barLength) * kGridSampleRate);
    setTrackBpm(deckId, anchorSamples, tapBpm2);
}

// Stores the tempo, and the downbeat unless it is kKeepDownbeat, as user values and passes them to
// every deck holding the track. The sync state of the edited deck decides how all of these decks
// are updated.
void SessionMgr::setTrackGrid(uint32_t deckId, int64_t downbeat, float bpm)
{
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    if (!std::isfinite(bpm) || !(bpm > 0.0f)) {
        logGrid("a tempo that is not a positive number");
        return;
    }
    info.setUserBPM(bpm);
    if (downbeat != kKeepDownbeat)
        info.setUserDownbeat(downbeat);
    m_assetMgr.setAnalysisInfo(info, 0);
    const bool synced = player->IsSyncOn();
    const int64_t tick = getMasterTick();
    for (DeckController* deck : m_decks) {
        DeckPlayer* holder = deck->getPlayer();
        if (!holder->HasAsset(track))
            continue;
        // Play state and position are read before the update, so that a stopped deck can be put
        // back where it stood.
        const bool stopped = !holder->IsPlaying();
        const int64_t position = holder->GetPositionTime();
        if (synced)
            holder->RefreshAssetProperties(info, m_masterClock, tick, downbeat == kKeepDownbeat);
        else
            holder->UpdateAssetProperties(info, m_masterClock, tick, false, false, false);
        if (stopped)
            holder->SetPosition(position);
    }
    if (synced)
        applyTempoToDeck(static_cast<int>(deckId), m_masterClock.GetBpm(), false);
    onFeatureUsed(String("fixbeat"));
    postTrackInfo(track, false);
    if (isSyncReference(deckId))
        resyncDeck(deckId, true, true, false);
    else
        rephaseDeck(deckId);
    postDeckBpms();
}

// Sets the tempo directly only for a synced deck that is the sync reference; any other deck goes
// through setTrackGrid, which leaves the master tempo alone.
void SessionMgr::setTrackBpm(uint32_t deckId, int64_t downbeat, float bpm)
{
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    if (!player->IsSyncOn() || !isSyncReference(deckId)) {
        setTrackGrid(deckId, downbeat, bpm);
        return;
    }
    if (!std::isfinite(bpm) || !(bpm > 0.0f) || !(info.getBPM() > 0.0f)) {
        logGrid("a tempo that is not a positive number");
        return;
    }
    // The leading deck takes the master tempo with it.
    const float newMaster = m_masterClock.GetBpm() * bpm / info.getBPM();
    setMasterTempo(newMaster, 1);
    info.setUserBPM(bpm);
    if (downbeat != kKeepDownbeat)
        info.setUserDownbeat(downbeat);
    const bool stopped = !player->IsPlaying();
    const int64_t position = player->GetPositionTime();
    m_assetMgr.setAnalysisInfo(info, 0);
    player->UpdateAssetProperties(info, m_masterClock, getMasterTick(), false, false, false);
    // The clock still runs at the old master tempo, so the update fitted the
    // deck to it; the deck keeps its speed instead, or the resync below would
    // read the old master tempo back from its rate.
    float rate = 1.0f;
    if (player->GetRateForBpm(newMaster, rate, 0))
        player->ChangeRate(rate, m_masterClock);
    postTrackInfo(track, false);
    resyncDeck(deckId, true, true, true);
    for (DeckController* deck : m_decks) {
        if (deck->getPlayer()->IsSyncOn())
            deck->getPlayer()->SetTempoFromBpm(m_currentMasterBpm);
    }
    if (stopped)
        player->SetPosition(position);
}

// Moves the downbeat in one of three ways: reset drops the user downbeat, to equal to end adds
// shift, and anything else snaps the grid to a transient. All times are in 100 ns units.
void SessionMgr::shiftBeatGrid(
    uint32_t deckId, int64_t shift, bool reset, bool quiet, int64_t from, int64_t to, int64_t end)
{
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    const double D = downbeatTime(info);
    if (reset) {
        info.setUserDownbeat(TrackAnalysisInfo::kNoDownbeat);
    } else if (to == end) {
        // The added 0.5 rounds to the nearest sample: a shift of 5,000,000 on a downbeat at
        // 1,000,000 is 0.6 s, or sample 26460.
        info.setUserDownbeat(
            static_cast<int64_t>((static_cast<double>(shift) + D) / kGridUnitsPerSecond * kGridSampleRate + 0.5));
    } else {
        const double beatSeconds = 60.0 / info.getBPM();
        const auto ticks = static_cast<int64_t>(
            static_cast<double>(from - to) / kGridUnitsPerSecond / beatSeconds * kGridTicksPerBeat + 0.5);
        // Rounds the distance to whole beats, so that the downbeat can be found by stepping back
        // from the snapped transient. At 120 BPM a distance of 1.1 s is about 2.2 beats, taken as
        // 2, and t becomes 1 s.
        const double beats = std::floor(static_cast<double>(ticks) / kGridTicksPerBeat + 0.5);
        const double t = beats * beatSeconds * kGridUnitsPerSecond;
        const auto u = static_cast<double>(snapToTransient(track, to + static_cast<int64_t>(t)));
        info.setUserDownbeat(static_cast<int64_t>((u - t) / kGridUnitsPerSecond * kGridSampleRate + 0.5));
    }
    m_assetMgr.setAnalysisInfo(info, 0);
    const bool leader = isSyncReference(deckId);
    const int64_t tick = getMasterTick();
    for (DeckController* deck : m_decks) {
        if (deck->getPlayer()->HasAsset(track))
            deck->getPlayer()->UpdateAssetProperties(info, m_masterClock, tick, reset || shift != 0, leader, false);
    }
    const auto newDownbeat = static_cast<int64_t>(reset ? downbeatTime(info) : static_cast<double>(shift) + D);
    m_assetMgr.shiftGridCuePoints(track, static_cast<int64_t>(D), newDownbeat);
    onFeatureUsed(String("fixbeat"));
    applyTrackCues(player);
    postGridInfo(track, !quiet);
    postUIMessageId(kUIMsgDecksChanged);
    if (leader)
        resyncDeck(deckId, false, true, false);
    else
        rephaseDeck(deckId);
    // Read after the resync or rephase, unlike in setTrackBpm, so a stopped deck keeps the
    // position these left and only the effect of the anchor change is undone.
    const bool stopped = !player->IsPlaying();
    const int64_t position = player->GetPositionTime();
    player->SetGridAnchor(static_cast<int64_t>(static_cast<double>(shift) + D));
    if (stopped)
        player->SetPosition(position);
}

// Shifts by whole beats, each rounded to a whole number of engine samples. The three zeros at the
// end make to equal end, which selects the plain shift.
void SessionMgr::shiftBeatGridByBeats(uint32_t deckId, int beats)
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

// Clears the user downbeat first, then returns the tempo, then refreshes the decks if the downbeat
// moved. The old downbeat has to be read before anything is stored.
void SessionMgr::resetBeatGrid(uint32_t deckId)
{
    DeckPlayer* player = nullptr;
    AssetResID track;
    TrackAnalysisInfo info;
    if (!findGridTrack(deckId, player, track, info))
        return;
    const double before = downbeatTime(info);
    info.setUserDownbeat(TrackAnalysisInfo::kNoDownbeat);
    m_assetMgr.setAnalysisInfo(info, 0);
    if (info.getBPM() != info.getAutoBPM())
        setTrackBpm(deckId, kKeepDownbeat, info.getAutoBPM());
    const double analysed = downbeatTime(info);
    if (analysed != before)
        shiftBeatGrid(deckId, 0, true, false, 0, 0, 0);
    // shiftBeatGrid reads the stored grid again, where the user downbeat is already gone, so it
    // cannot know the old position. The cue points are therefore moved here, from the value saved
    // at the start.
    m_assetMgr.shiftGridCuePoints(track, static_cast<int64_t>(before), static_cast<int64_t>(analysed));
    onFeatureUsed(String("fixbeat"));
    applyTrackCues(player);
    postUIMessageId(kUIMsgDecksChanged);
}

void SessionMgr::postGridInfo(const AssetResID& track, bool animate)
{
    TrackAnalysisInfo info;
    if (!m_assetMgr.getAnalysisInfo(track, info))
        return;
    UIMessage message(kUIMsgGridInfo);
    track.writeToMessage(message);
    message.setInt64("downbeat", static_cast<int64_t>(downbeatTime(info)));
    message.setFloat("bpm", info.getBPM());
    message.setBool("animate", animate);
    postUIMessage(message);
}

} // namespace zo::kesk
