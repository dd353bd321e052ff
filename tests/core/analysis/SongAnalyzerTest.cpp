#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "SyntheticTrack.h"
#include "core/analysis/KeyDetector.h"
#include "core/analysis/SongAnalyzer.h"
#include "core/analysis/SongLoaderFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

using daz::dsp::KeyDetector;
using daz::dsp::TrackAnalysisResult;
using daz::dsp::TrackAnalyzer;
using testing_support::LogCapture;
using testing_support::ScratchFolder;
using zo::kesk::SongAnalyzer;
using zo::kesk::SongLoaderFile;

namespace {

constexpr uint64_t kBlock = 8192;

void feed(SongAnalyzer& analyzer, const std::vector<int16_t>& pcm)
{
    const uint64_t frames = pcm.size() / 2;
    for (uint64_t at = 0; at < frames; at += kBlock)
        analyzer.process(pcm.data() + 2 * at, std::min(kBlock, frames - at));
}

// Decodes a file through the file loader and analyses it as the task does.
TrackAnalysisInfo analyseFile(const std::string& path, const std::string& folder, float minBPM, float maxBPM)
{
    SongLoaderFile loader;
    EXPECT_TRUE(loader.Open(path));
    SongAnalyzer analyzer(minBPM, maxBPM);
    analyzer.configure(static_cast<uint64_t>(loader.Duration() * 44100.0), true);
    analyzer.processAll(loader);
    TrackAnalysisInfo info;
    EXPECT_TRUE(analyzer.finish(folder + "/t.tnst", folder + "/t.tmbr", info));
    return info;
}

} // namespace

TEST(SongAnalyzer, ClickTrackFillsTheAnalysisRecordAndArchives)
{
    ScratchFolder dir;
    const std::vector<int16_t> clicks = testing_tracks::clickTrack(120.0f, 60.0f, 0.25);
    const float minBPM = 68.0f;
    const float maxBPM = 135.0f;
    SongAnalyzer analyzer(minBPM, maxBPM);
    analyzer.configure(60 * 44100, true);
    feed(analyzer, clicks);
    TrackAnalysisInfo info;
    ASSERT_TRUE(analyzer.finish(dir / "a.tnst", dir / "a.tmbr", info));
    std::printf("click track 120 BPM: tempo %.3f, downbeat %ld (truth %d), replay gain %.2f dB, key %d\n",
        info.getAutoBPM(), static_cast<long>(info.getAutoDownbeat()), 11025, info.getReplayGain(), info.getAutoKey());
    EXPECT_NEAR(info.getAutoBPM(), 120.0f, 0.1f);
    EXPECT_NEAR(static_cast<double>(info.getAutoDownbeat()), 11025.0, 0.010 * 44100);
    EXPECT_NE(info.getAutoKey(), TrackAnalysisInfo::kNoKey);
    EXPECT_TRUE(std::isfinite(info.getReplayGain()));
    EXPECT_NE(info.getReplayGain(), 0.0f);
    EXPECT_TRUE(std::filesystem::exists(dir / "a.tnst"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a.tmbr"));

    // Without key detection: no key and no timbre archive; tempo as before.
    SongAnalyzer plain(minBPM, maxBPM);
    plain.configure(60 * 44100, false);
    feed(plain, clicks);
    TrackAnalysisInfo plainInfo;
    ASSERT_TRUE(plain.finish(dir / "b.tnst", dir / "b.tmbr", plainInfo));
    EXPECT_EQ(plainInfo.getAutoKey(), TrackAnalysisInfo::kNoKey);
    EXPECT_NEAR(plainInfo.getAutoBPM(), 120.0f, 0.1f);
    EXPECT_TRUE(std::filesystem::exists(dir / "b.tnst"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.tmbr"));
}

TEST(SongAnalyzer, ShortOrSilentTracksStillWriteTheTransientArchive)
{
    ScratchFolder dir;
    const float minBPM = 110.0f;
    const float maxBPM = 220.0f;
    SongAnalyzer analyzer(minBPM, maxBPM);
    analyzer.configure(10 * 44100, true);
    feed(analyzer, std::vector<int16_t>(2 * 10 * 44100, 0));
    analyzer.process(nullptr, 0); // an empty block changes nothing
    TrackAnalysisInfo info;
    ASSERT_TRUE(analyzer.finish(dir / "s.tnst", dir / "s.tmbr", info));
    EXPECT_EQ(info.getAutoKey(), TrackAnalysisInfo::kKeyNotFound);
    EXPECT_FLOAT_EQ(info.getAutoBPM(), 192.0f); // the duration rule for 10 s
    std::ifstream archive(dir / "s.tnst");
    std::string line;
    std::getline(archive, line);
    EXPECT_EQ(line, "22 serialization::archive 15 0 0 0 0 0 2");
}

TEST(SongAnalyzer, StoresTheResultAsTheRecordExpects)
{
    TrackAnalysisInfo info;
    SongAnalyzer::store({ 80.0f - TrackAnalyzer::kReplayGainReference, 120.0f, 1.99999f * 44100.0f, -1 }, true, info);
    EXPECT_EQ(info.getAutoDownbeat(), 88199);
    EXPECT_FLOAT_EQ(info.getReplayGain(), -10.30873f);
    EXPECT_EQ(info.getAutoKey(), TrackAnalysisInfo::kKeyNotFound);
    TrackAnalysisInfo plain;
    SongAnalyzer::store({ 0.0f, 120.0f, 0.0f, -1 }, false, plain);
    EXPECT_EQ(plain.getAutoKey(), TrackAnalysisInfo::kNoKey);
    SongAnalyzer::store({ 0.0f, 120.0f, 0.0f, 21 }, true, plain);
    EXPECT_EQ(plain.getAutoKey(), 21);
}

TEST(SongAnalyzer, NonFiniteTransientEndsOnlyThatTrack)
{
    LogCapture log;
    TrackAnalyzer analyzer;
    std::vector<daz::dsp::Transient> transients;
    for (int i = 0; i < 100; ++i)
        transients.push_back({ 0.5 * i, 1.0f, 0.0f });
    transients.back().position = std::numeric_limits<double>::quiet_NaN();
    TrackAnalysisResult result;
    EXPECT_FALSE(analyzer.estimateBeat(transients, 60.0f, result));
    EXPECT_EQ(result.bpm, 0.0f);
    EXPECT_EQ(log.count("TrackAnalyzer: track analysis ended"), 1);
    transients.back().position = 49.5;
    EXPECT_TRUE(analyzer.estimateBeat(transients, 60.0f, result));
    EXPECT_GT(result.bpm, 0.0f);
}

struct MusicCase {
    const char* name;
    testing_tracks::TrackSpec spec;
    float minBPM;
    float maxBPM;
};

class SongAnalyzerMusic : public testing::TestWithParam<MusicCase> { };

TEST_P(SongAnalyzerMusic, DecodedMusicGivesTempoDownbeatAndKey)
{
    const MusicCase c = GetParam();
    ScratchFolder dir;
    const std::string path = dir / "music.wav";
    ASSERT_TRUE(testing_tracks::writeWave(path, testing_tracks::musicTrack(c.spec)));
    const TrackAnalysisInfo info = analyseFile(path, dir.path(), c.minBPM, c.maxBPM);
    const int truthKey = c.spec.tonic + (c.spec.minor ? 12 : 0);
    const double downbeat = static_cast<double>(info.getAutoDownbeat()) / 44100.0;
    std::printf("%-28s tempo %8.3f (truth %6.1f, %+5.2f %%)  downbeat %.4f s (truth %.4f)  key %2d (truth %2d, "
                "wheel %d vs %d)\n",
        c.name, info.getAutoBPM(), c.spec.bpm, 100.0 * (info.getAutoBPM() - c.spec.bpm) / c.spec.bpm, downbeat,
        c.spec.start, info.getAutoKey(), truthKey, KeyDetector::wheelPosition(info.getAutoKey()),
        KeyDetector::wheelPosition(truthKey));
    EXPECT_NEAR(info.getAutoBPM(), c.spec.bpm, 0.02f * c.spec.bpm);
    EXPECT_NEAR(downbeat, c.spec.start, 0.020);
    EXPECT_EQ(KeyDetector::wheelPosition(info.getAutoKey()), KeyDetector::wheelPosition(truthKey));
}

INSTANTIATE_TEST_SUITE_P(Generated, SongAnalyzerMusic,
    testing::Values(MusicCase { "House124_Amin", { 124.0f, 60.0f, 0.5, 9, true, false, false }, 68.0f, 135.0f },
        MusicCase { "House124_Amin_noise", { 124.0f, 60.0f, 0.5, 9, true, false, true }, 68.0f, 135.0f },
        MusicCase { "Broken87_Dmaj", { 87.0f, 60.0f, 0.5, 2, false, true, false }, 68.0f, 135.0f },
        MusicCase { "Broken87_Dmaj_noise", { 87.0f, 60.0f, 0.5, 2, false, true, true }, 68.0f, 135.0f },
        MusicCase { "Techno132_Fsmin", { 132.0f, 60.0f, 0.5, 6, true, false, true }, 68.0f, 135.0f },
        MusicCase { "Techno135_AtTheRangeTop", { 135.0f, 60.0f, 0.5, 6, true, false, false }, 68.0f, 135.0f },
        MusicCase { "Broken100_Ebmaj", { 100.0f, 60.0f, 0.5, 3, false, true, false }, 68.0f, 135.0f },
        MusicCase { "DnB174_Gmin", { 174.0f, 60.0f, 0.5, 7, true, true, false }, 110.0f, 220.0f },
        MusicCase { "DnB174_Gmin_noise", { 174.0f, 60.0f, 0.5, 7, true, true, true }, 110.0f, 220.0f },
        MusicCase { "Dubstep140_Cmaj", { 140.0f, 60.0f, 0.5, 0, false, false, false }, 110.0f, 220.0f }),
    [](const auto& info) { return std::string(info.param.name); });
