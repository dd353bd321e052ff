// Tempos, times and lengths from library files that the tick arithmetic of
// the players cannot take: the readers treat them as absent, and the deck
// player checks again for records that reach it by other ways. Run under
// UBSan, a value that slips through stops the test with a report.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DeckFixture.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/CuePoint.h"
#include "core/library/sets/Snapshot.h"
#include "core/playback_players/DeckPlayer.h"
#include "tests/support/LogCapture.h"

using namespace zo::kesk;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Load, play, service, beat loop, hot cue, saved loop, sync, rate change and
// beat jump of a deck holding one clip of the record.
void playThrough(DeckFixture& f, DeckPlayer& deck, const std::vector<CuePoint>& cues, int64_t loopIn, int64_t loopOut)
{
    DeckPlayPosition position;
    deck.Play(f.master, 0, false, false);
    deck.Service(f.master, false, false);
    deck.GetPlayPosition(f.master, position);
    deck.SetBeatLoop(f.master, 0, false, 4.0f);
    deck.Service(f.master, false, false);
    deck.EnableLoop(f.master, 0, false);
    zo::vekit::SimplePtrArray<CuePoint*> hotCues;
    for (const CuePoint& cue : cues)
        hotCues.add(new CuePoint(cue));
    deck.SetHotCues(hotCues);
    deck.JumpToHotCue(f.master, 0);
    deck.Service(f.master, false, false);
    Snapshot snapshot;
    SnapshotDeckState state;
    state.looping = 1;
    state.loopIn = loopIn;
    state.loopOut = loopOut;
    snapshot.setDeckState(state);
    deck.RestoreState(snapshot, 0);
    deck.EnableLoop(f.master, 0, true);
    deck.Service(f.master, false, false);
    deck.SetSyncMode(&f.master, 0, true, true);
    deck.ResyncClip(f.master, 0);
    deck.Service(f.master, false, false);
    deck.ChangeRate(1.05f, f.master);
    deck.Jump(f.master, 4, 4096, 0);
    deck.GetPlayPosition(f.master, position);
    deck.Stop(f.master, 0);
}

struct FileRow {
    const char* name;
    std::string assetAttributes; // replace the in-range ones of the same name
    std::string cueAttributes;
    float bpm; // the effective tempo read
    int64_t sourceLength;
    int64_t cuePosition;
    int64_t cueLoopTicks;
    int64_t cueLoopLength;
    bool logged = true; // one line for the file
};

const std::string kAsset = "abpm=\"120\" adownbeat=\"0\" sourcelen=\"88200\"";
const std::string kCue = "time=\"0.5\" loopmus=\"2\" loopmed=\"1\"";

// An attribute list with the row's attributes in place of the in-range ones.
std::string withRow(const std::string& base, const std::string& row)
{
    std::string out = row;
    size_t at = 0;
    while (at < base.size()) {
        const size_t eq = base.find('=', at);
        const size_t end = base.find('"', base.find('"', eq) + 1) + 1;
        const std::string name = base.substr(at, eq - at);
        if (row.find(name + "=") == std::string::npos)
            out += " " + base.substr(at, end - at);
        at = end + 1;
    }
    return out;
}

class DeckFileValues : public ::testing::TestWithParam<FileRow> { };

} // namespace

TEST_P(DeckFileValues, OutOfRangeValuesOfACatalogReachTheDeckAsAbsent)
{
    const FileRow& row = GetParam();
    DeckFixture f;
    testing_support::LogCapture log;
    const std::string catalog = f.folder.write("catalog.xml",
        "<?xml version=\"1.0\"?><document><assetlist><asset filename=\"t.wav\" uid=\"7\" "
            + withRow(kAsset, row.assetAttributes) + "><cue index=\"0\" type=\"loop\" "
            + withRow(kCue, row.cueAttributes) + "/></asset></assetlist></document>");
    std::vector<AssetItem*> items;
    ASSERT_TRUE(readAssetListFile(zo::vekit::String(catalog), zo::vekit::String(""), zo::vekit::String(""), items));
    ASSERT_EQ(items.size(), 1u);
    const AssetProperties record = items[0]->m_properties;
    for (AssetItem* item : items)
        delete item;

    TrackAnalysisInfo analysis = record.getAnalysisInfo();
    EXPECT_EQ(analysis.getBPM(), row.bpm);
    EXPECT_EQ(analysis.getSourceLength(), row.sourceLength);
    ASSERT_EQ(record.getCuePointCount(), 1u);
    const CuePoint cue = record.getCuePoint(0);
    EXPECT_EQ(cue.m_position, row.cuePosition);
    EXPECT_EQ(cue.m_loopLengthTicks, row.cueLoopTicks);
    EXPECT_EQ(cue.m_loopLength, row.cueLoopLength);
    EXPECT_EQ(log.count("tempos or times out of range in 1 records read as absent"), row.logged ? 1 : 0);

    analysis.setLocalIndex(1);
    auto deck = f.deckWith(f.clickTrack("t.wav", 2.0, 0.0), analysis, false);
    TrackAnalysisInfo held;
    deck->GetClip(0)->GetAnalysis(held);
    EXPECT_EQ(held, analysis);
    EXPECT_FALSE(deck->HaveAssetPropertiesChanged(analysis));
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    cues.add(new CuePoint(cue));
    deck->SetHotCues(cues);
    deck->JumpToHotCue(f.master, 0);
    EXPECT_EQ(deck->GetPositionTime(), row.cuePosition);
    playThrough(f, *deck, { cue }, 0, 16384);
}

INSTANTIATE_TEST_SUITE_P(Rows, DeckFileValues,
    ::testing::Values(FileRow { "inRange", "", "", 120.0f, 88200, 5000000, 8192, 10000000, false },
        FileRow { "tempoHuge", "abpm=\"1e30\"", "", 0.0f, 88200, 5000000, 8192, 10000000 },
        FileRow { "tempoFloatMax", "abpm=\"3.4e38\"", "", 0.0f, 88200, 5000000, 8192, 10000000 },
        FileRow { "tempoNegative", "abpm=\"-120\"", "", 0.0f, 88200, 5000000, 8192, 10000000 },
        FileRow { "tempoTiny", "abpm=\"1e-30\"", "", 0.0f, 88200, 5000000, 8192, 10000000 },
        // Not a number never reads as one.
        FileRow { "tempoNotANumber", "abpm=\"nan\"", "", 0.0f, 88200, 5000000, 8192, 10000000, false },
        FileRow { "userTempoHuge", "ubpm=\"1e30\"", "", 120.0f, 88200, 5000000, 8192, 10000000 },
        FileRow { "userTempoNegative", "ubpm=\"-1e30\"", "", 120.0f, 88200, 5000000, 8192, 10000000 },
        FileRow { "lengthInt64Max", "sourcelen=\"9.2e18\"", "", 120.0f, 0, 5000000, 8192, 10000000 },
        FileRow { "lengthNegative", "sourcelen=\"-88200\"", "", 120.0f, 0, 5000000, 8192, 10000000 },
        FileRow { "length2e40", "sourcelen=\"1.1e12\"", "", 120.0f, 0, 5000000, 8192, 10000000 },
        FileRow { "cueTimeHuge", "", "time=\"9.2e11\"", 120.0f, 88200, 0, 8192, 10000000 },
        FileRow { "cueTimeHugeNegative", "", "time=\"-9.2e11\"", 120.0f, 88200, 0, 8192, 10000000 },
        FileRow { "cueLoopBeatsHuge", "", "loopmus=\"2.2e15\"", 120.0f, 88200, 5000000, 0, 10000000 },
        FileRow { "cueLoopLengthHuge", "", "loopmed=\"9e11\"", 120.0f, 88200, 5000000, 8192, 0 }),
    [](const ::testing::TestParamInfo<FileRow>& info) { return std::string(info.param.name); });

struct RecordRow {
    const char* name;
    float bpm;
    int64_t downbeat;
    int64_t sourceLength;
    int64_t cuePosition;
    int64_t loopIn;
    int64_t loopOut;
};

class DeckRecordValues : public ::testing::TestWithParam<RecordRow> { };

TEST_P(DeckRecordValues, RecordsFromElsewhereAreCheckedByTheDeck)
{
    const RecordRow& row = GetParam();
    DeckFixture f;
    const TrackAnalysisInfo analysis = DeckFixture::analysis(row.bpm, row.downbeat, row.sourceLength);
    auto deck = f.deckWith(f.clickTrack("t.wav", 2.0, 0.0), analysis, false);
    TrackAnalysisInfo held;
    deck->GetClip(0)->GetAnalysis(held);
    EXPECT_TRUE(held.getBPM() == 0.0f || (held.getBPM() >= 1.0f && held.getBPM() <= 1000.0f));
    EXPECT_GE(held.getDownbeat(), -(int64_t(1) << 31));
    EXPECT_LE(held.getDownbeat(), int64_t(1) << 31);
    EXPECT_LE(held.getSourceLength(), int64_t(1) << 31);
    EXPECT_GE(held.getSourceLength(), 0);
    deck->SetPosition(row.cuePosition);
    const int64_t maxTime = (int64_t(1) << 31) * 10000000 / 44100; // 2^31 samples
    EXPECT_GE(deck->GetPositionTime(), -maxTime);
    EXPECT_LE(deck->GetPositionTime(), maxTime);
    CuePoint cue;
    cue.m_position = row.cuePosition;
    cue.m_type = kCuePointLoop;
    cue.m_loopLength = row.cuePosition;
    cue.m_loopLengthTicks = row.loopOut;
    playThrough(f, *deck, { cue }, row.loopIn, row.loopOut);
    CuePoint* stored = nullptr;
    ASSERT_TRUE(deck->FindHotCue(0, stored));
    EXPECT_EQ(stored->m_position, row.cuePosition == 5000000 ? 5000000 : 0); // the extremes become absent
}

INSTANTIATE_TEST_SUITE_P(Rows, DeckRecordValues,
    ::testing::Values(RecordRow { "inRange", 120.0f, 0, 88200, 5000000, 0, 16384 },
        RecordRow { "tempoHuge", 1e30f, 0, 88200, 5000000, 0, 16384 },
        RecordRow { "tempoFloatMax", std::numeric_limits<float>::max(), 0, 88200, 5000000, 0, 16384 },
        RecordRow { "tempoTiny", 1e-30f, 0, 88200, 5000000, 0, 16384 },
        RecordRow { "tempoDenormal", std::numeric_limits<float>::denorm_min(), 0, 88200, 5000000, 0, 16384 },
        RecordRow { "tempoNegative", -120.0f, 0, 88200, 5000000, 0, 16384 },
        RecordRow { "tempoInfinite", std::numeric_limits<float>::infinity(), 0, 88200, 5000000, 0, 16384 },
        RecordRow { "tempoNotANumber", std::numeric_limits<float>::quiet_NaN(), 0, 88200, 5000000, 0, 16384 },
        RecordRow { "downbeatInt64Max", 120.0f, kMax, 88200, 5000000, 0, 16384 },
        RecordRow { "downbeatInt64Min", 120.0f, kMin, 88200, 5000000, 0, 16384 },
        RecordRow { "lengthInt64Max", 120.0f, 0, kMax, 5000000, 0, 16384 },
        RecordRow { "lengthInt64Min", 120.0f, 0, kMin, 5000000, 0, 16384 },
        RecordRow { "cueInt64Max", 120.0f, 0, 88200, kMax, 0, 16384 },
        RecordRow { "cueInt64Min", 120.0f, 0, 88200, kMin, 0, 16384 },
        RecordRow { "savedLoopInt64", 120.0f, 0, 88200, 5000000, kMin, kMax }),
    [](const ::testing::TestParamInfo<RecordRow>& info) { return std::string(info.param.name); });
