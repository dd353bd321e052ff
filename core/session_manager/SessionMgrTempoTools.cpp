// The tempo side of a deck as the screen and controllers drive it: the
// tempo range and beat quantisation choices, Drift mode, tap tempo at the
// deck's position, deferred sync, and the nearest transient for grid moves.

#include <cmath>
#include <limits>

#include "core/analysis/ArchiveError.h"
#include "core/analysis/TapTempo.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/history/TrackSimilarity.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session/TransientFileReader.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {
constexpr int64_t kTimeUnitsPerSecond = 10000000; // 100 ns
// Beat lengths and the master tick in rephaseDeck are counted in this unit, so a bar of four beats
// is 16384 ticks.
constexpr int64_t kQuantizeTicksPerBeat = 4096;
// The farthest a grid move may jump to a transient, as a share of a beat: 25 ms at 120 BPM.
constexpr float kSnapBeatFraction = 0.05f;
constexpr float kNoTempoBpm = 120.0f;

// Multiplies before dividing, as 1/4 in whole numbers would be 0: 1 * 4096 / 4 gives 1024.
// Fractions that do not divide evenly are cut, so 1/3 gives 1365, and a zero denominator yields 0.
int64_t ticksOf(const Fraction& beats)
{
    return beats.denominator() == 0 ? 0 : int64_t(beats.numerator()) * kQuantizeTicksPerBeat / beats.denominator();
}
} // namespace

// Steps from the stored option, or from option 1 when there are no settings, and leaves storing
// and applying to setTempoRangeOption.
void SessionMgr::cycleTempoRange(bool up)
{
    int option = 1;
    if (m_settings) {
        if (!m_settings->exists("Tempo Range Option"))
            m_settings->setInt("Tempo Range Option", 1);
        option = m_settings->getInt("Tempo Range Option", 1);
    }
    const int count = static_cast<int>(m_tempoRanges.size());
    if (count == 0)
        return;
    option += up ? 1 : -1;
    // Wrapped here as well as in setTempoRangeOption, because the option also picks the range for
    // the message below and must lie between 1 and count.
    if (option > count)
        option = 1;
    if (option < 1)
        option = count;
    setTempoRangeOption(option);
    UIMessage range(kUIMsgTempoRange);
    range.setFloat("fvalue", m_tempoRanges[static_cast<size_t>(option - 1)]);
    // Sent counting from 0, whereas the setting and the option message count from 1.
    range.setInt("ivalue", option - 1);
    postUIMessage(range);
}

// Finds the present choice by its length in ticks, so 2/4 and 1/2 count as equal. If none matches,
// the step starts from the first choice.
void SessionMgr::stepBeatQuantize(bool up)
{
    const int count = static_cast<int>(m_quantizeChoices.size());
    if (count == 0)
        return;
    int index = 0;
    for (int i = 0; i < count; ++i) {
        const Fraction& choice = m_quantizeChoices[static_cast<size_t>(i)];
        if (ticksOf(choice) == m_defaultBeatQuantize)
            index = i;
    }
    // Stepping down adds count - 1 instead of subtracting 1, which keeps the remainder from going
    // negative: with five choices, down from 0 is (0 + 4) % 5 = 4.
    index = (index + (up ? 1 : count - 1)) % count;
    const Fraction& choice = m_quantizeChoices[static_cast<size_t>(index)];
    setDefaultBeatQuantize(ticksOf(choice));
    UIMessage message(kUIMsgBeatQuantize);
    message.setString("textstring",
        choice.denominator() == 1
            ? String::format("%d", static_cast<int>(choice.numerator()))
            : String::format("%d/%d", static_cast<int>(choice.numerator()), static_cast<int>(choice.denominator())));
    message.setInt("ivalue", index);
    postUIMessage(message);
}

void SessionMgr::toggleDriftMode(uint32_t deckId)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    DeckPlayer* player = deck->getPlayer();
    const bool on = !player->IsDriftModeOn();
    player->SetDriftMode(on);
    // Only switching on counts as using the feature.
    if (on)
        onFeatureUsed(String("driftmode"));
    UIMessage message(kUIMsgDeckDriftMode);
    message.setInt("deckid", static_cast<int>(deckId));
    message.setBool("enable", on);
    postUIMessage(message);
}

// Times the tap by the deck's place in its track, not by the engine clock as the tap command does.
// It only collects taps and reports their number; the master tempo is left alone.
void SessionMgr::addDeckTap(uint32_t deckId)
{
    DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    int64_t time = 0;
    int64_t ticks = 0;
    deck->getPlayer()->GetPosition(m_masterClock, time, ticks);
    m_tapTempo->addTap(static_cast<float>(static_cast<double>(time) / kTimeUnitsPerSecond));
    UIMessage message(kUIMsgTapCount);
    message.setInt("ivalue", static_cast<int>(m_tapTempo->taps().size()));
    message.setInt("deckid", static_cast<int>(deckId));
    postUIMessage(message);
}

size_t SessionMgr::tapCount() const
{
    return m_tapTempo->taps().size();
}

// Brings a synced deck back in two steps: first its rate, if it has strayed from the master's,
// then its phase by a restart.
void SessionMgr::rephaseDeck(uint32_t deckId)
{
    DeckController* deck = findDeck(deckId);
    if (!deck || !deck->getPlayer()->IsSyncOn())
        return;
    DeckPlayer* player = deck->getPlayer();
    const float master = m_masterClock.GetBpm();
    float masterRate = 0.0f;
    float current = 0.0f;
    if (player->GetRateForBpm(master, masterRate, 0) && player->GetTempoRate(current) && current != masterRate)
        applyTempoToDeck(static_cast<int>(deckId), master, false);
    // A deferred deck is left for resumeDeferredSync to start, and a stopped or held deck must not
    // be set playing here.
    if (!player->IsPlaying() || player->IsSyncDeferred() || player->IsHeld())
        return;
    // Restart on the next beat boundary at the master's bar phase.
    int64_t time = 0;
    int64_t ticks = 0;
    player->GetPosition(m_masterClock, time, ticks);
    const int64_t now = getMasterTick();
    // Rounds to the nearest beat, then moves one on if that lies in the past: tick 10000 rounds to
    // 8192 and becomes 12288, while 11000 rounds to 12288 at once. A tick exactly on a beat stays.
    int64_t boundary = (now + kQuantizeTicksPerBeat / 2) / kQuantizeTicksPerBeat * kQuantizeTicksPerBeat;
    if (boundary < now)
        boundary += kQuantizeTicksPerBeat;
    // The remainder is the place in a four-beat bar: boundary 12288 is three beats in. The start
    // position has to be worked out before Play.
    player->ComputeSyncStartPos(time, boundary % (4 * kQuantizeTicksPerBeat));
    player->Play(m_masterClock, boundary, false, false);
}

// Gives the other decks that hold the same track its current cues. Asset 0 is ruled out, or two
// empty decks would count as holding the same track.
void SessionMgr::refreshSameAssetDecks(uint32_t deckId)
{
    const DeckController* deck = findDeck(deckId);
    if (!deck)
        return;
    const uint64_t asset = deck->getPlayer()->GetAssetResID();
    for (DeckController* other : m_decks) {
        if (other != deck && asset != 0 && other->getPlayer()->GetAssetResID() == asset)
            applyTrackCues(other->getPlayer());
    }
}

// Runs at the end of switchAllSyncedDecks, when the new clock is in place. A deck without a clip
// keeps its flag for a later switch.
void SessionMgr::resumeDeferredSync()
{
    for (DeckController* deck : m_decks) {
        DeckPlayer* player = deck->getPlayer();
        if (!player->IsSyncOn() || player->GetClipCount() == 0 || !player->IsSyncDeferred())
            continue;
        // Cleared first, and setDeckSync is called directly: going through setSync could defer the
        // deck again.
        player->SetSyncDeferred(false);
        setDeckSync(player->GetDeckId(), true);
    }
}

// An empty string means there is no path, be it for want of folders, track properties or a usable
// id; snapToTransient then leaves the grid time alone.
String SessionMgr::transientFilePath(const AssetResID& track)
{
    if (!m_folders)
        return String();
    AssetProperties properties(false);
    if (!m_assetMgr.getAssetProperties(track, properties))
        return String();
    // The name the analysis writes the file under.
    const String id = TrackSimilarity::idText(RankedAsset(properties, track));
    // The id becomes part of a file name, so text that is not a plain id must not get into the
    // path.
    if (!TrackSimilarity::isPlainIdText(id))
        return String();
    return zo::vekit::joinPath(m_folders->getProfilesPath(), assetTransientsFileName(id));
}

// Returns the given time unchanged whenever there is no tempo, no file or no transient close
// enough, so the caller can use the result without a check.
int64_t SessionMgr::snapToTransient(const AssetResID& track, int64_t time)
{
    TrackAnalysisInfo analysis;
    // The analysed tempo sets the width of the snap window and is a divisor below, so it must be
    // above zero.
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
    const double seconds = static_cast<double>(time) / kTimeUnitsPerSecond;
    double limit = kSnapBeatFraction * 60.0 / analysis.getBPM();
    // NaN marks that nothing was found; 0.0 would not do, as a transient may sit at the very
    // start.
    double nearest = std::numeric_limits<double>::quiet_NaN();
    for (const daz::dsp::Transient& transient : transients) {
        const double distance = std::fabs(transient.position - seconds);
        // The window shrinks to each hit, so the closest transient remains. At 120 BPM it starts
        // at 0.025 s; after a hit 0.010 s away, only closer ones count, and a tie keeps the
        // earlier hit.
        if (distance < limit) {
            limit = distance;
            nearest = transient.position;
        }
    }
    if (std::isnan(nearest))
        return time;
    return static_cast<int64_t>(std::llround(nearest * kTimeUnitsPerSecond));
}

void SessionMgr::postDeckBpms()
{
    for (const DeckController* deck : m_decks) {
        const DeckPlayer* player = deck->getPlayer();
        float rate = 1.0f;
        float bpm = 0.0f;
        // The calls run in order, as the tempo is derived from the rate just read. If one fails or
        // the tempo is not above zero, the deck is shown at 120.
        if (!player->GetTempoRate(rate) || !player->GetBpmForRate(rate, bpm) || !(bpm > 0.0f))
            bpm = kNoTempoBpm;
        UIMessage message(kUIMsgDeckBpm);
        message.setInt("deckID", static_cast<int>(player->GetDeckId()));
        message.setFloat("fvalue", bpm);
        postUIMessage(message);
    }
}

} // namespace zo::kesk
