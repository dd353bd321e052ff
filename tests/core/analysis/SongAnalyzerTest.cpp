/*
 * Runs SongAnalyzer end to end on generated music, clicks, noise and silence, and checks tempo,
 * first downbeat, key, replay gain and the two archive files. Samples travel as interleaved stereo
 * int16 at 44100 Hz, while lengths are counted in frames, one left and one right sample each. The
 * calls follow a fixed order: construct with a tempo range, configure with the frame count and the
 * key switch, process the blocks in track order, then finish, which writes the archives and fills
 * the record. Two table-driven suites compare generated tracks with the values they were made
 * from.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "SyntheticTrack.h"
#include "core/analysis/KeyDetector.h"
#include "core/analysis/SongAnalyzer.h"
#include "core/analysis/SongLoaderFile.h"
#include "core/dsp/DspPrimitives.h"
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

// Hands a track over in kBlock pieces. A 60-second track has 2,646,000 frames, so it takes 322
// full blocks and a last one of 8176; std::min keeps that last call from reading past the end of
// the vector.
void feed(SongAnalyzer& analyzer, const std::vector<int16_t>& pcm)
{
    // The loop counts in frames, so the sample pointer has to move on by 2 * at.
    const uint64_t frames = pcm.size() / 2;
    for (uint64_t at = 0; at < frames; at += kBlock)
        analyzer.process(pcm.data() + 2 * at, std::min(kBlock, frames - at));
}

// Decodes a file through the file loader and analyses it as the task does.
TrackAnalysisInfo analyseFile(const std::string& path, const std::string& folder, float minBPM, float maxBPM)
{
    SongLoaderFile loader;
    // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a value.
    // A failure here is recorded and the code goes on.
    EXPECT_TRUE(loader.Open(path));
    SongAnalyzer analyzer(minBPM, maxBPM);
    // The loader gives its length in seconds, so the frame count is worked out here: 60.0 s
    // becomes 2,646,000. It is set before processAll pulls samples from the loader.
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
    // 120 BPM lies between 68 and 135, so the tempo is expected as it stands, neither halved nor
    // doubled.
    const float minBPM = 68.0f;
    const float maxBPM = 135.0f;
    SongAnalyzer analyzer(minBPM, maxBPM);
    // The length is in frames, not samples: 60 s is 2,646,000, although the vector holds two
    // values for each of them.
    analyzer.configure(60 * 44100, true);
    feed(analyzer, clicks);
    TrackAnalysisInfo info;
    ASSERT_TRUE(analyzer.finish(dir / "a.tnst", dir / "a.tmbr", info));
    std::printf("click track 120 BPM: tempo %.3f, downbeat %ld (truth %d), replay gain %.2f dB, key %d\n",
        info.getAutoBPM(), static_cast<long>(info.getAutoDownbeat()), 11025, info.getReplayGain(), info.getAutoKey());
    EXPECT_NEAR(info.getAutoBPM(), 120.0f, 0.1f);
    // The first click is due at 0.25 s, which is frame 0.25 * 44100 = 11025. The margin of 0.010 *
    // 44100 is 441 frames, or 10 ms, on either side.
    EXPECT_NEAR(static_cast<double>(info.getAutoDownbeat()), 11025.0, 0.010 * 44100);
    // kNoKey stands for a run without key detection, as the second half of this test shows, so it
    // must not turn up when detection was on, whatever the clicks yield.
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

// However the decoded blocks are cut, the analysis sees the same samples in
// the same order: the track in one block and in odd-sized blocks gives, to
// the bit, what the track analyser gives when handed all the floats at once.
TEST(SongAnalyzer, TheResultDoesNotDependOnHowTheTrackIsCut)
{
    ScratchFolder dir;
    testing_tracks::TrackSpec spec;
    spec.bpm = 124.0f;
    spec.seconds = 12.0f;
    spec.tonic = 9;
    spec.minor = true;
    const std::vector<int16_t> pcm = testing_tracks::musicTrack(spec);
    const uint64_t frames = pcm.size() / 2;
    // Joins the bytes of both archives of one run into a single string. The bar after each part
    // marks where a file ends, so bytes that moved from one archive to the other would still show
    // as a difference.
    const auto archives = [&](const std::string& name) {
        std::string text;
        for (const char* ending : { ".tnst", ".tmbr" }) {
            std::ifstream in(dir / (name + ending), std::ios::binary);
            text += std::string(std::istreambuf_iterator<char>(in), {}) + "|";
        }
        return text;
    };

    TrackAnalyzer reference;
    reference.setTempoRange(68.0f, 135.0f);
    // The reference drives TrackAnalyzer directly, so the set of analyses is spelled out here. It
    // must stay in step with what SongAnalyzer switches on when key detection is wanted, or the
    // archives below stop matching.
    reference.configure(TrackAnalyzer::kLoudness | TrackAnalyzer::kReserved | TrackAnalyzer::kKey
            | TrackAnalyzer::kTimbre | TrackAnalyzer::kTransients,
        frames, 44100.0f);
    std::vector<float> floats(pcm.size());
    // The conversion counts samples, so it gets pcm.size(); process on the next line counts frames
    // and gets half of that.
    zo::kesk::int16ToFloatScaled(pcm.data(), static_cast<int>(pcm.size()), floats.data());
    reference.process(floats.data(), frames);
    const auto result = reference.finish(dir / "ref.tnst", dir / "ref.tmbr");
    ASSERT_TRUE(result.has_value());
    TrackAnalysisInfo expected;
    // The reference goes through the same store step as the analyser's own result, so any rounding
    // done there is the same on both sides.
    SongAnalyzer::store(*result, true, expected);

    // One block for the whole track, an odd size, and one frame more than kConversionFrames, so
    // that a call just passes that limit. Cutting 529,200 frames by 1001 gives 528 full blocks and
    // a rest of 672.
    for (uint64_t block : { frames, uint64_t(1001), SongAnalyzer::kConversionFrames + 1 }) {
        SongAnalyzer analyzer(68.0f, 135.0f);
        analyzer.configure(frames, true);
        for (uint64_t at = 0; at < frames; at += block)
            analyzer.process(pcm.data() + 2 * at, std::min(block, frames - at));
        TrackAnalysisInfo info;
        // The block size is part of the file name, so no run writes over the archives of another
        // or those of the reference.
        const std::string name = "cut" + std::to_string(block);
        ASSERT_TRUE(analyzer.finish(dir / (name + ".tnst"), dir / (name + ".tmbr"), info)) << block;
        // Exact comparison of floats is intended: the same samples in the same order must give the
        // same bits, so a tolerance would hide a dependence on the block size.
        EXPECT_EQ(info.getAutoBPM(), expected.getAutoBPM()) << block;
        EXPECT_EQ(info.getAutoDownbeat(), expected.getAutoDownbeat()) << block;
        EXPECT_EQ(info.getReplayGain(), expected.getReplayGain()) << block;
        EXPECT_EQ(info.getAutoKey(), expected.getAutoKey()) << block;
        EXPECT_EQ(archives(name), archives("ref")) << block;
    }
}

TEST(SongAnalyzer, ShortOrSilentTracksStillWriteTheTransientArchive)
{
    ScratchFolder dir;
    const float minBPM = 110.0f;
    const float maxBPM = 220.0f;
    SongAnalyzer analyzer(minBPM, maxBPM);
    analyzer.configure(10 * 44100, true);
    // Ten seconds of stereo zeros, 882,000 samples for the 441,000 frames announced to configure.
    feed(analyzer, std::vector<int16_t>(2 * 10 * 44100, 0));
    analyzer.process(nullptr, 0); // an empty block changes nothing
    TrackAnalysisInfo info;
    ASSERT_TRUE(analyzer.finish(dir / "s.tnst", dir / "s.tmbr", info));
    // Detection was on but silence has no key, which is recorded as kKeyNotFound and kept apart
    // from kNoKey, the mark for detection being off.
    EXPECT_EQ(info.getAutoKey(), TrackAnalysisInfo::kKeyNotFound);
    // At 192 BPM a beat lasts 0.3125 s, so 10 s hold exactly 32 beats. Half of that tempo, 96,
    // would fall below the range of 110 to 220.
    EXPECT_FLOAT_EQ(info.getAutoBPM(), 192.0f); // the duration rule for 10 s
    std::ifstream archive(dir / "s.tnst");
    std::string line;
    std::getline(archive, line);
    // Only the first line of the archive is compared. The leading 22 is the length of the text
    // "serialization::archive" that follows it.
    EXPECT_EQ(line, "22 serialization::archive 15 0 0 0 0 0 2");
}

TEST(SongAnalyzer, StoresTheResultAsTheRecordExpects)
{
    TrackAnalysisInfo info;
    // The braces fill the result in member order; the third value is the downbeat in frames and
    // the last one the key, where -1 means none was found.
    SongAnalyzer::store({ 80.0f - TrackAnalyzer::kReplayGainReference, 120.0f, 1.99999f * 44100.0f, -1 }, true, info);
    // 1.99999 * 44100 is about 88199.56. The record keeps whole frames and drops the fraction;
    // rounding to the nearest would give 88200.
    EXPECT_EQ(info.getAutoDownbeat(), 88199);
    EXPECT_FLOAT_EQ(info.getReplayGain(), -10.30873f);
    EXPECT_EQ(info.getAutoKey(), TrackAnalysisInfo::kKeyNotFound);
    TrackAnalysisInfo plain;
    SongAnalyzer::store({ 0.0f, 120.0f, 0.0f, -1 }, false, plain);
    EXPECT_EQ(plain.getAutoKey(), TrackAnalysisInfo::kNoKey);
    // The record that just held kNoKey is used again, so this also checks that a later store
    // replaces the earlier key.
    SongAnalyzer::store({ 0.0f, 120.0f, 0.0f, 21 }, true, plain);
    EXPECT_EQ(plain.getAutoKey(), 21);
}

TEST(SongAnalyzer, NonFiniteTransientEndsOnlyThatTrack)
{
    LogCapture log;
    TrackAnalyzer analyzer;
    std::vector<daz::dsp::Transient> transients;
    // One transient every half second from 0 to 49.5 s, which is a steady 120 BPM.
    for (int i = 0; i < 100; ++i)
        transients.push_back({ 0.5 * i, 1.0f, 0.0f });
    // A single NaN position, the last of a hundred, must be enough to make the estimate fail.
    transients.back().position = std::numeric_limits<double>::quiet_NaN();
    TrackAnalysisResult result;
    EXPECT_FALSE(analyzer.estimateBeat(transients, 60.0f, result));
    EXPECT_EQ(result.bpm, 0.0f);
    EXPECT_EQ(log.count("TrackAnalyzer: track analysis ended"), 1);
    // 49.5 is the value the loop gave the last entry (0.5 * 99). The same analyzer is used again,
    // so the call below also shows that the failure left nothing behind that stops a good track.
    transients.back().position = 49.5;
    EXPECT_TRUE(analyzer.estimateBeat(transients, 60.0f, result));
    EXPECT_GT(result.bpm, 0.0f);
}

// One generated track and the tempo range it is analysed with. The spec doubles as the truth the
// result is compared with.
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
    // Keys are numbered 0 to 11 for major and 12 to 23 for minor, counted from C: A minor is 9 +
    // 12 = 21 and D major is 2.
    const int truthKey = c.spec.tonic + (c.spec.minor ? 12 : 0);
    const double downbeat = static_cast<double>(info.getAutoDownbeat()) / 44100.0;
    std::printf("%-28s tempo %8.3f (truth %6.1f, %+5.2f %%)  downbeat %.4f s (truth %.4f)  key %2d (truth %2d, "
                "wheel %d vs %d)\n",
        c.name, info.getAutoBPM(), c.spec.bpm, 100.0 * (info.getAutoBPM() - c.spec.bpm) / c.spec.bpm, downbeat,
        c.spec.start, info.getAutoKey(), truthKey, KeyDetector::wheelPosition(info.getAutoKey()),
        KeyDetector::wheelPosition(truthKey));
    // Two percent either way, so 124 BPM passes from 121.52 to 126.48.
    EXPECT_NEAR(info.getAutoBPM(), c.spec.bpm, 0.02f * c.spec.bpm);
    EXPECT_NEAR(downbeat, c.spec.start, 0.020);
    // Keys are compared through wheelPosition and not by number, so what counts is that both land
    // on the same place of the wheel.
    EXPECT_EQ(KeyDetector::wheelPosition(info.getAutoKey()), KeyDetector::wheelPosition(truthKey));
}

// Tracks at 140 and 174 BPM run with the range 110 to 220, since 68 to 135 would have them
// reported at half tempo. The name function must yield unique names made of letters, digits and
// underscores, as GoogleTest requires.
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

namespace {

// Tempo and first downbeat (seconds) of generated PCM, without key detection.
std::pair<float, double> analysePcm(const std::vector<int16_t>& pcm, float minBPM, float maxBPM)
{
    ScratchFolder dir;
    SongAnalyzer analyzer(minBPM, maxBPM);
    // The frame count is exact here because the samples are at hand, whereas analyseFile has to
    // derive it from a duration.
    analyzer.configure(pcm.size() / 2, false);
    feed(analyzer, pcm);
    TrackAnalysisInfo info;
    EXPECT_TRUE(analyzer.finish(dir / "t.tnst", dir / "t.tmbr", info));
    return { info.getAutoBPM(), static_cast<double>(info.getAutoDownbeat()) / 44100.0 };
}

// How far (seconds) a downbeat lies from the nearest true bar start.
double offBar(double downbeat, const testing_tracks::TrackSpec& spec)
{
    // Four beats of 60 / bpm seconds: at 120 BPM a bar lasts 2 s.
    const double bar = 4.0 * 60.0 / spec.bpm;
    // std::fmod keeps the sign of its first argument, so a downbeat before spec.start gives a
    // negative rest; hence the std::fabs below.
    const double d = std::fmod(downbeat - spec.start, bar);
    // The nearest bar start may be the next one. With a bar of 2 s and a start of 0.5, a downbeat
    // at 2.4 leaves 1.9, and the distance is 2 - 1.9 = 0.1 s. The result lies between 0 and half a
    // bar.
    return std::min(std::fabs(d), bar - std::fabs(d));
}

// reportedBPM is the tempo expected after folding into the range, not the one the track is played
// at: a spec of 140 BPM is listed with 70. The default range serves the halved cases; the doubled
// ones bring their own.
struct BarCase {
    const char* name;
    testing_tracks::TrackSpec spec;
    float reportedBPM;
    float minBPM = 68.0f;
    float maxBPM = 135.0f;
};

class SongAnalyzerBars : public testing::TestWithParam<BarCase> { };

} // namespace

// Tracks above the default range are reported at half their tempo; each
// reported beat then spans two real ones, and the reported first downbeat
// must still start a real bar, not fall on its backbeat (likewise for tracks
// below a range, reported at twice their tempo). A beatless intro
// and a bass note after every kick must not move the bar either.
TEST_P(SongAnalyzerBars, TheFirstDownbeatStartsARealBar)
{
    const BarCase c = GetParam();
    const auto [bpm, downbeat] = analysePcm(testing_tracks::musicTrack(c.spec), c.minBPM, c.maxBPM);
    std::printf("%-24s tempo %8.3f (reported truth %7.3f)  downbeat %.4f s (bar start %.4f, off %.4f)\n", c.name, bpm,
        c.reportedBPM, downbeat, c.spec.start, offBar(downbeat, c.spec));
    // The margin is 0.1 percent, 0.07 BPM at 70, so a tempo that was not folded by exactly two
    // cannot pass.
    EXPECT_NEAR(bpm, c.reportedBPM, 0.001f * c.reportedBPM);
    // At 140 BPM a beat lasts 0.43 s, so a downbeat placed one beat off misses the 20 ms limit by
    // far.
    EXPECT_LT(offBar(downbeat, c.spec), 0.020);
}

// Broken136 folds to 68, the very bottom of the default range. The two doubled cases use 88 to
// 175, where 84 becomes 168 and 80 becomes 160. The House cases lie inside the range and keep
// their tempo.
INSTANTIATE_TEST_SUITE_P(Generated, SongAnalyzerBars,
    testing::Values(BarCase { "Four140", { 140.0f, 24.0f, 0.3, 9, true }, 70.0f },
        BarCase { "Four150_noise", { 150.0f, 24.0f, 0.45, 2, false, false, true }, 75.0f },
        BarCase { "Four175", { 175.0f, 24.0f, 0.2, 7, true }, 87.5f },
        BarCase { "Broken136", { 136.0f, 24.0f, 0.4, 4, false, true }, 68.0f },
        BarCase { "Broken160", { 160.0f, 24.0f, 0.6, 5, true, true }, 80.0f },
        BarCase { "TwoStep136_Intro", { 136.0f, 40.0f, 0.1, 7, false, false, false, true, 8 }, 68.0f },
        BarCase { "TwoStep136_IntroMinor", { 136.0f, 40.0f, 0.5, 10, true, false, false, true, 8 }, 68.0f },
        BarCase { "Broken84_Doubled", { 84.0f, 24.0f, 0.35, 3, false, true }, 168.0f, 88.0f, 175.0f },
        BarCase { "Four80_Doubled", { 80.0f, 24.0f, 0.15, 8, true }, 160.0f, 88.0f, 175.0f },
        BarCase { "TwoStep170", { 170.0f, 24.0f, 0.25, 7, true, false, false, true }, 85.0f },
        BarCase { "TwoStep174_noise", { 174.0f, 24.0f, 0.5, 0, true, false, true, true }, 87.0f },
        BarCase {
            "House124_IntroOffbeatBass", { 124.0f, 36.0f, 0.888, 9, true, false, false, false, 8, true }, 124.0f },
        BarCase {
            "House122_IntroOffbeatBass", { 122.0f, 30.0f, 0.3, 2, false, false, false, false, 4, true }, 122.0f }),
    [](const auto& info) { return std::string(info.param.name); });

// Input without a beat gives no tempo or the duration rule's, and never a
// downbeat outside the file.
TEST(SongAnalyzer, InputWithoutABeatKeepsItsDownbeatInsideTheFile)
{
    // Turns a time into an index into interleaved samples. Cutting to whole frames before doubling
    // keeps the index even, so it points at a left sample: 7.0 s gives 617,400.
    const auto seconds = [](double s) { return static_cast<size_t>(s * 44100.0) * 2; };
    std::vector<std::pair<const char*, std::vector<int16_t>>> inputs;
    inputs.emplace_back("silence", std::vector<int16_t>(seconds(21.0), 0));
    std::vector<int16_t> click(seconds(21.0), 0);
    // 400 samples are 200 stereo frames, about 4.5 ms, fading from 20000 to around 25.
    for (size_t i = 0; i < 400; ++i)
        click[seconds(7.0) + i] = static_cast<int16_t>(20000.0 * std::exp(-static_cast<double>(i) / 60.0));
    inputs.emplace_back("one click", click);
    // The fixed seed makes the noise the same on each run, so a failure can be repeated.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> white(-12000, 12000);
    std::vector<int16_t> noise(seconds(21.0));
    for (int16_t& v : noise)
        v = static_cast<int16_t>(white(random));
    inputs.emplace_back("white noise", noise);
    inputs.emplace_back("3-s track", testing_tracks::clickTrack(120.0f, 3.0f, 0.2));
    inputs.emplace_back(
        "beatless pad", testing_tracks::musicTrack({ 100.0f, 30.0f, 0.3, 4, false, false, false, false, 100 }));
    for (const auto& [name, pcm] : inputs) {
        const double duration = static_cast<double>(pcm.size() / 2) / 44100.0;
        const auto [bpm, downbeat] = analysePcm(pcm, 68.0f, 135.0f);
        // Zero stands for no tempo. Otherwise the value must lie in one octave, from 68 (less 0.1
        // percent for rounding) up to but not including 136, the double of 68.
        EXPECT_TRUE(bpm == 0.0f || (bpm >= 68.0f * 0.999f && bpm < 136.0f)) << name << ": " << bpm;
        EXPECT_GE(downbeat, 0.0) << name;
        EXPECT_LT(downbeat, duration) << name;
    }
}
