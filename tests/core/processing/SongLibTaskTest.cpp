/*
 * Drives SongLibTask step by step over generated WAV files, compressed files cut short and a
 * stalled HTTP stream, then checks three outcomes: the task's end state, the calls its capture
 * recorded and the analysis files under the profiles folder. TaskFixture supplies the scratch
 * folder, directory map, capture and tempo range, and builds the commands. A task's first step
 * opens its source and later steps feed audio, so tests that count steps by hand allow for that
 * opening step. NetworkStatus is shared by the whole process, so the stream test sets it for each
 * case and puts it back to not reachable.
 */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ProcessingTestFiles.h"
#include "RecordingCapture.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/net/NetworkStatus.h"
#include "core/processing/SongLibTask.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "vekit/base/FileUtils.h"

using zo::kesk::NetworkStatus;
using zo::kesk::SongLibTask;
using zo::kesk::SongProcessCommand;
using zo::vekit::String;

namespace {

// Exactly sixteen hex digits, the form a key needs before it is used as a file name. A shorter or
// otherwise malformed key would send the tests that read the profile files down the refusal path.
const char* const kGuid = "00000000000000AB";

struct TaskFixture {
    // Must stay declared before map, whose initializer reads home.path(); members are initialized
    // in declaration order.
    testing_support::ScratchFolder home;
    std::shared_ptr<zo::kesk::DirectoryMap> map
        = std::make_shared<zo::kesk::DirectoryMap>(String(home.path()), String(""));
    RecordingCapture capture;
    float minBPM = 60.0f;
    float maxBPM = 120.0f;

    // Builds the path where the tests look for a task's output: profiles folder, key, then
    // extension. It is always based on kGuid, so a test that changes m_guid has to build its own
    // paths.
    std::string profile(const char* extension) const
    {
        return map->getProfilesPath().toStdString() + "/" + kGuid + "." + extension;
    }

    SongProcessCommand command(int32_t kind, const std::string& path, double duration) const
    {
        SongProcessCommand record;
        record.m_kind = kind;
        record.m_guid = kGuid;
        record.m_path = path;
        record.m_duration = duration;
        record.m_resID = AssetResID(7, 1);
        return record;
    }

    // Steps until the task finishes (or a step limit).
    void run(SongLibTask& task, int limit = 1000)
    {
        for (int i = 0; i < limit && !task.isFinished(); ++i) {
            task.step(&capture);
        }
        // Reaching the limit is reported as a failure instead of hanging the run. The check is
        // non-fatal, so the caller's remaining expectations are still evaluated.
        EXPECT_TRUE(task.isFinished());
    }
};

} // namespace

TEST(SongLibTask, FeedsBlocksOf8192FramesAndRecordsTheSourceLength)
{
    TaskFixture f;
    SongLibTask task(f.command(SongProcessCommand::kImportAndAnalyse, toneWav(5), 5.0), f.minBPM, f.maxBPM, f.map);
    ASSERT_TRUE(task.hasAnalyzer());
    f.run(task);
    EXPECT_TRUE(task.succeeded());

    // Five seconds at 44100 Hz is 220500 frames: 26 full blocks make 212992, leaving 7508 for the
    // short last block.
    std::vector<int64_t> expected(26, 8192);
    expected.push_back(7508);
    EXPECT_EQ(f.capture.blocks(), expected);
    EXPECT_EQ(f.capture.calls().back(), "append 0"); // completes the capture
    TrackAnalysisInfo info;
    ASSERT_TRUE(zo::kesk::readAssetAnalysisFile(String(f.profile("xml")), info));
    EXPECT_EQ(info.getSourceLength(), 220500);
    float progress = 0.0f;
    ASSERT_TRUE(task.getProgress(progress));
    EXPECT_FLOAT_EQ(progress, 1.0f);
}

TEST(SongLibTask, TracksWithoutAUsableDurationAreDecodedWithoutAnalysis)
{
    for (const int32_t kind : { SongProcessCommand::kAnalyse, SongProcessCommand::kImportAndAnalyse }) {
        // Zero means the duration is unknown. 1200 seconds is itself already too long, so the
        // boundary value gets no analyzer either.
        for (const double duration : { 0.0, 1200.0, 5000.0 }) {
            TaskFixture f;
            SongLibTask task(f.command(kind, toneWav(5), duration), f.minBPM, f.maxBPM, f.map);
            EXPECT_FALSE(task.hasAnalyzer());
            f.run(task);
            TrackAnalysisInfo info;
            ASSERT_TRUE(zo::kesk::readAssetAnalysisFile(String(f.profile("xml")), info)) << kind << " " << duration;
            // Without an analyzer the file still gets written, with these fixed values for tempo,
            // downbeat and key.
            EXPECT_EQ(info.getAutoBPM(), 120.0f);
            EXPECT_EQ(info.getAutoDownbeat(), 0);
            EXPECT_EQ(info.getAutoKey(), 1000);
            // The length comes from the frames decoded, not from the command: the same 220500 is
            // expected whether the command said 0 or 5000 seconds.
            EXPECT_EQ(info.getSourceLength(), 220500);
            EXPECT_FALSE(zo::vekit::fileExists(String(f.profile("tnst"))));
            EXPECT_FALSE(zo::vekit::fileExists(String(f.profile("tmbr"))));
        }
    }
}

TEST(SongLibTask, OpensTheFallbackWhenThePathIsEmptyAndFailsOnNothing)
{
    TaskFixture f;
    // A kind that imports without analysing, so this task leaves no xml file behind. The last
    // check of the test relies on that, because both tasks share one fixture and key.
    SongProcessCommand fallback = f.command(SongProcessCommand::kImportAnalysed, "", 0.0);
    fallback.m_fallbackPath = toneWav(5);
    SongLibTask task(fallback, f.minBPM, f.maxBPM, f.map);
    f.run(task);
    EXPECT_TRUE(task.succeeded());
    EXPECT_EQ(task.framesFed(), 220500);

    SongLibTask missing(f.command(SongProcessCommand::kAnalyse, "/no/such/file.wav", 3.0), f.minBPM, f.maxBPM, f.map);
    f.run(missing);
    EXPECT_EQ(missing.state(), SongLibTask::kOpenFailed);
    EXPECT_FALSE(zo::vekit::fileExists(String(f.profile("xml"))));
}

TEST(SongLibTask, AnAbortedImportNeitherCompletesItsCaptureNorWritesFiles)
{
    TaskFixture f;
    SongLibTask task(f.command(SongProcessCommand::kImportAndAnalyse, toneWav(5), 5.0), f.minBPM, f.maxBPM, f.map);
    // Four steps are one to open and three to feed, which is why exactly three blocks are expected
    // below. The run after abort() must add none.
    for (int i = 0; i < 4; ++i) {
        task.step(&f.capture);
    }
    task.abort();
    f.run(task);
    EXPECT_EQ(task.state(), SongLibTask::kAborted);
    EXPECT_EQ(f.capture.blocks().size(), 3u);
    for (const std::string& call : f.capture.calls()) {
        EXPECT_NE(call, "append 0");
    }
    EXPECT_FALSE(zo::vekit::fileExists(String(f.profile("xml"))));
}

TEST(SongLibTask, AStreamThatDeliversNothingGivesUpAndDropsItsAnalysis)
{
    testing_support::LoopbackHttpServer server;
    testing_support::ScriptedResponse stalled = testing_support::ScriptedResponse::ok("");
    stalled.body = std::string(1000, '\0');
    // Stalls before the first body byte, so the stream opens but no audio ever arrives.
    stalled.stallAfter = 0;
    server.answer("/stream", stalled);

    // With no network the task should give up almost at once; with WiFi it should first wait out
    // the whole stall window.
    struct Case {
        int32_t network;
        bool expectClockPastWindow;
    };
    for (const Case c :
        { Case { NetworkStatus::kNotReachable, false }, Case { NetworkStatus::kReachableViaWiFi, true } }) {
        TaskFixture f;
        NetworkStatus::setStatus(c.network);
        double now = 1000.0;
        SongProcessCommand command = f.command(SongProcessCommand::kImportAndAnalyse, server.url("/stream"), 60.0);
        command.m_resID = AssetResID(3, 11);
        // Each look at the clock is one second later.
        SongLibTask task(command, f.minBPM, f.maxBPM, f.map, [&now] { return now += 1.0; });
        task.step(&f.capture); // open
        task.step(&f.capture); // gives up
        EXPECT_TRUE(task.isStalled());
        // Giving up rewrites the task's own command from import-and-analyse to plain import, so
        // the later steps finish the import and write no analysis file.
        EXPECT_EQ(task.command().m_kind, SongProcessCommand::kImportAnalysed);
        if (c.expectClockPastWindow) {
            EXPECT_GT(now - 1000.0, SongLibTask::kStallSeconds);
        } else {
            // At one second per look, less than 4.0 allows at most three looks at the clock.
            EXPECT_LT(now - 1000.0, 4.0);
        }
        f.run(task);
        EXPECT_TRUE(task.succeeded());
        EXPECT_FALSE(task.isAnalysisKind());
        EXPECT_FALSE(zo::vekit::fileExists(String(f.profile("xml"))));
        // The closing call is the sole one: no audio blocks came before it.
        EXPECT_EQ(f.capture.calls(), std::vector<std::string> { "append 0" });
    }
    NetworkStatus::setStatus(NetworkStatus::kNotReachable);
    server.resume();
}

TEST(SongLibTask, RefusesAKeyThatIsNotSixteenHexDigitsAsAFileName)
{
    TaskFixture f;
    // A duration of 0.0 rules out an analyzer but not the xml file, so an accepted key would still
    // lead to a write.
    SongProcessCommand command = f.command(SongProcessCommand::kAnalyse, toneWav(5), 0.0);
    command.m_guid = "../../escape";
    SongLibTask task(command, f.minBPM, f.maxBPM, f.map);
    f.run(task);
    // Two places are checked because the key climbs two levels: the top of the scratch folder, and
    // wherever the path resolves to from the profiles folder.
    EXPECT_FALSE(zo::vekit::fileExists(String(f.home / "escape.xml")));
    EXPECT_FALSE(zo::vekit::fileExists(String(f.map->getProfilesPath().toStdString() + "/../../escape.xml")));
}

// A compressed file cut to half on disk (an interrupted copy) whose header
// still states its whole length: what it holds is imported and analysed,
// as a WAV cut short is, and the decoded copy is completed with it.
TEST(SongLibTask, AFileCutShortOnDiskIsImportedAndAnalysedForWhatItHolds)
{
    testing_support::ScratchFolder folder;
    constexpr double kSeconds = 20.0;
    for (const char* codec : { "libmp3lame", "libvorbis", "flac" }) {
        SCOPED_TRACE(codec);
        const std::string extension = std::string(codec) == "libmp3lame" ? "mp3"
            : std::string(codec) == "libvorbis"                          ? "ogg"
                                                                         : "flac";
        const std::string path = folder / ("clicks." + extension);
        // Generates 20 ms bursts of a 1 kHz tone every half second, which is 120 clicks a minute.
        // The doubled backslashes leave one in the command, keeping ffmpeg from reading those
        // commas as filter separators. The test needs ffmpeg on the path.
        const std::string make = "ffmpeg -nostdin -v quiet -y -f lavfi -i "
                                 "\"aevalsrc='0.8*sin(2*PI*1000*t)*lt(mod(t\\,0.5)\\,0.02)':s=44100:c=stereo:d=20\" "
                                 "-c:a "
            + std::string(codec) + " '" + path + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        // Halves the bytes, not the playing time. Compressed data is not spread evenly, so the
        // frame count is checked against a range: 35 to 65 percent of 882000 frames, or 308700 to
        // 573300.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);

        TaskFixture f;
        // Created anew for each codec, so the count of one below applies to a single file.
        testing_support::LogCapture log;
        SongLibTask task(f.command(SongProcessCommand::kImportAndAnalyse, path, kSeconds), f.minBPM, f.maxBPM, f.map);
        f.run(task, 100000);
        EXPECT_TRUE(task.succeeded());
        EXPECT_GT(task.framesFed(), 0.35 * kSeconds * 44100);
        EXPECT_LT(task.framesFed(), 0.65 * kSeconds * 44100);
        ASSERT_FALSE(f.capture.calls().empty());
        EXPECT_EQ(f.capture.calls().back(), "append 0"); // the copy is complete
        TrackAnalysisInfo info;
        ASSERT_TRUE(zo::kesk::readAssetAnalysisFile(String(f.profile("xml")), info));
        EXPECT_EQ(info.getSourceLength(), task.framesFed());
        EXPECT_GT(info.getAutoBPM(), 0.0f); // analysed: ten seconds of clicks give some tempo
        if (extension != "ogg") { // an Ogg file cut short states no length
            EXPECT_EQ(log.count("ends short of its stated length"), 1);
        }
    }
}
