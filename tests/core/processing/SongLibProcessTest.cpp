#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProcessFixture.h"
#include "ProcessingTestFiles.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/net/NetworkStatus.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "vekit/base/FileUtils.h"

using zo::kesk::NetworkStatus;
using zo::kesk::SongProcessEntry;

namespace {

SongProcessEntry* entry(uint64_t persistentID, int resid, int playCount, int rating, double duration = 10.0,
    bool analysed = false, const char* guid = "", int restype = kResTypeLocal, const char* path = "/missing/x.mp3")
{
    auto* song = new SongProcessEntry;
    song->m_persistentID = persistentID;
    song->m_resID = AssetResID(resid, restype);
    song->m_playCount = playCount;
    song->m_rating = rating;
    song->m_duration = duration;
    song->m_analysed = analysed;
    song->m_guid = guid;
    song->m_filePath = path;
    return song;
}

// The progress record that ends a run of the queue: resID {0, 0}.
bool endedWith(const ProcessFixture& f, bool enabled)
{
    const auto progress = f.ofType(kUIMsgAnalysisProgress);
    return !progress.empty() && ProcessFixture::intOf(*progress.back(), "resid") == 0
        && ProcessFixture::boolOf(*progress.back(), "enable") == enabled;
}

struct NetworkReset {
    ~NetworkReset() { NetworkStatus::setStatus(NetworkStatus::kNotReachable); }
};

} // namespace

TEST(SongLibProcess, QueuesByPriorityNewerRecordsReplaceQueuedOnesTiesInGuidOrder)
{
    ProcessFixture f(false);
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    songs.add(entry(0x10, 1, 2, 1)); // 2 x (1 + 1) = 4
    songs.add(entry(0x20, 2, 5, 0)); // 5
    songs.add(entry(0x05, 3, 1, 3)); // 4, and its guid sorts before 0x10's
    songs.add(entry(0x30, 4, 9, 9, 10.0, true)); // analysed: not queued
    f.process.addSongs(songs);
    zo::vekit::SimplePtrArray<SongProcessEntry*> again;
    again.add(entry(0x10, 9, 0, 0)); // replaces resid 1, priority 0
    f.process.addSongs(again);
    f.process.setProcessingEnabled(true);

    ASSERT_TRUE(f.collectUntil([&] { return endedWith(f, true); }));
    EXPECT_EQ(f.startedTracks(), (std::vector<int> { 2, 3, 9 }));
    const auto& last = *f.ofType(kUIMsgAnalysisProgress).back();
    EXPECT_EQ(ProcessFixture::intOf(last, "total"), 4);
    EXPECT_EQ(ProcessFixture::intOf(last, "complete"), 4);
    EXPECT_TRUE(f.process.isIdle());
}

TEST(SongLibProcess, StreamsKeepTheirListOrderAndLongTracksAreDropped)
{
    NetworkReset reset;
    NetworkStatus::setStatus(NetworkStatus::kReachableViaWiFi);
    ProcessFixture f(false);
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    songs.add(entry(0, 21, 0, 0, 10.0, false, "00000000000000C1", kResTypeSoundCloudTrack, "http://127.0.0.1:1/a"));
    songs.add(entry(0, 22, 0, 0, 10.0, false, "00000000000000C0", kResTypeSoundCloudTrack, "http://127.0.0.1:1/b"));
    songs.add(entry(0x1, 1, 1, 0, 1200.0));
    songs.add(entry(0x2, 2, 1, 0, 1199.9));
    songs.add(entry(0x3, 3, 1, 0, std::numeric_limits<double>::quiet_NaN()));
    f.process.addSongs(songs);
    f.process.setProcessingEnabled(true);
    ASSERT_TRUE(f.collectUntil([&] { return endedWith(f, true); }));
    EXPECT_EQ(f.startedTracks(), (std::vector<int> { 21, 22, 2 }));
}

TEST(SongLibProcess, ASoundCloudHeadWaitsWhileNotOnWiFi)
{
    NetworkReset reset;
    NetworkStatus::setStatus(NetworkStatus::kReachableViaWWAN);
    ProcessFixture f(false);
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    songs.add(entry(0, 21, 0, 0, 10.0, false, "00000000000000C1", kResTypeSoundCloudTrack, "http://127.0.0.1:1/a"));
    songs.add(entry(0x40, 5, 1, 0));
    f.process.addSongs(songs);
    f.process.setProcessingEnabled(true);
    f.collectUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(f.startedTracks().empty());
    EXPECT_FALSE(f.process.isIdle());

    NetworkStatus::setStatus(NetworkStatus::kReachableViaWiFi);
    f.process.setProcessingEnabled(true);
    ASSERT_TRUE(f.collectUntil([&] { return endedWith(f, true); }));
    EXPECT_EQ(f.startedTracks(), (std::vector<int> { 21, 5 }));
}

TEST(SongLibProcess, AnalyseNowRunsWhileDisabledAlsoForAnAlreadyQueuedTrack)
{
    ProcessFixture f(false);
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    songs.add(entry(0x50, 6, 3, 3));
    songs.add(entry(0x51, 8, 9, 9));
    f.process.addSongs(songs);
    f.collectUntil([&] { return endedWith(f, false); });
    EXPECT_TRUE(f.startedTracks().empty());

    f.process.analyseNow(makeTrack(6, kResTypeLocal, "/missing/queued.mp3", 0x50, 10));
    ASSERT_TRUE(f.collectUntil([&] { return f.startedTracks().size() == 1; }));
    f.process.analyseNow(makeTrack(7, kResTypeLocal, "/missing/new.mp3", 0x52, 10));
    ASSERT_TRUE(f.collectUntil([&] { return f.startedTracks().size() == 2; }));
    f.collectUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(f.startedTracks(), (std::vector<int> { 6, 7 })); // 8 waits for processing
}

TEST(SongLibProcess, AForcedTrackStaysAheadWhenAMergeResorts)
{
    NetworkReset reset;
    NetworkStatus::setStatus(NetworkStatus::kReachableViaWWAN);
    ProcessFixture f(false);
    // A forced stream waits at the head for Wi-Fi while songs are merged.
    auto stream = makeTrack(31, kResTypeSoundCloudTrack, "http://127.0.0.1:1/f", 0xF1, 10);
    f.process.analyseNow(stream);
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    songs.add(entry(0x90, 32, 50, 5));
    f.process.addSongs(songs);
    f.collectUntil([&] { return endedWith(f, false); });
    EXPECT_TRUE(f.startedTracks().empty());

    NetworkStatus::setStatus(NetworkStatus::kReachableViaWiFi);
    f.process.setProcessingEnabled(true);
    ASSERT_TRUE(f.collectUntil([&] { return endedWith(f, true); }));
    EXPECT_EQ(f.startedTracks(), (std::vector<int> { 31, 32 }));
}

TEST(SongLibProcess, ProgressCarriesItsSixValuesAndCountsAnalysedSongs)
{
    {
        ProcessFixture f;
        zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
        for (int i = 0; i < 5; ++i) {
            songs.add(entry(0x60 + i, 10 + i, 1, 1, 10.0, true));
        }
        f.process.addSongs(songs);
        ASSERT_TRUE(f.collectUntil([&] { return endedWith(f, true); }));
        const auto& progress = *f.ofType(kUIMsgAnalysisProgress).back();
        for (const char* name : { "complete", "total", "resid", "restype", "enable", "error" }) {
            EXPECT_TRUE(progress.hasParam(name)) << name;
        }
        EXPECT_EQ(ProcessFixture::intOf(progress, "total"), 5);
        EXPECT_EQ(ProcessFixture::intOf(progress, "complete"), 5);
        EXPECT_EQ(ProcessFixture::intOf(progress, "restype"), 0);
        EXPECT_FALSE(ProcessFixture::boolOf(progress, "error"));
    }
    ProcessFixture disabled(false);
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    songs.add(entry(0x70, 1, 1, 1));
    songs.add(entry(0x71, 2, 1, 1, 10.0, true));
    disabled.process.addSongs(songs);
    ASSERT_TRUE(disabled.collectUntil([&] { return endedWith(disabled, false); }));
    const auto& progress = *disabled.ofType(kUIMsgAnalysisProgress).back();
    EXPECT_EQ(ProcessFixture::intOf(progress, "total"), 2);
    EXPECT_EQ(ProcessFixture::intOf(progress, "complete"), 1);
}

TEST(SongLibProcess, AnImportCapturesAnalysesAndReportsInTheResultTablesOrder)
{
    ProcessFixture f;
    const std::string cache = f.home / "cache.wav";
    const auto track = makeTrack(11, kResTypeLocal, toneWav(2), 0x80, 2, cache);
    int position = 1;
    ASSERT_TRUE(f.process.queueImport(track, position));
    EXPECT_FALSE(f.process.queueImport(track, position));
    // The processing thread takes the import up on its own time.
    ASSERT_TRUE(f.collectUntil([&] { return !f.messages.empty(); }));
    EXPECT_EQ(f.messages.front().getType(), kUIMsgStreamImportStarted);
    EXPECT_EQ(ProcessFixture::intOf(f.messages.front(), "resid"), 11);
    EXPECT_EQ(f.capture.calls().front(), "begin " + cache + " deckB=1");

    // The finished import, its analysis and its completed progress are three
    // results, posted one after another: a collection may come between them.
    const auto completed = [&] {
        const auto progress = f.ofType(kUIMsgDeckAnalysisProgress);
        return !progress.empty() && ProcessFixture::boolOf(*progress.back(), "enable");
    };
    ASSERT_TRUE(f.collectUntil(completed));
    EXPECT_EQ(f.capture.calls().back(), "end 1");
    EXPECT_EQ(f.process.importCount(), 0u);
    ASSERT_EQ(f.ofType(kUIMsgStreamImportFinished).size(), 1u);
    ASSERT_EQ(f.ofType(kUIMsgTrackAnalysed).size(), 1u);
    // In the order posted: positions in the collected messages.
    EXPECT_LT(f.ofType(kUIMsgStreamImportFinished).front(), f.ofType(kUIMsgTrackAnalysed).front());
    EXPECT_LT(f.ofType(kUIMsgTrackAnalysed).front(), f.ofType(kUIMsgDeckAnalysisProgress).back());
    zo::vekit::String guid;
    f.ofType(kUIMsgTrackAnalysed).front()->getString("globalid", guid);
    EXPECT_EQ(guid.toStdString(), "0000000000000080");
    // Analysed in the application's default range 68..135 BPM: the 2-s
    // track's 30 BPM duration tempo doubles to 120 (60 in a 60..120 range).
    TrackAnalysisInfo info;
    ASSERT_TRUE(zo::kesk::readAssetAnalysisFile(
        zo::vekit::joinPath(f.map->getProfilesPath(), zo::kesk::assetMetadataFileName(guid)), info));
    EXPECT_EQ(info.getAutoBPM(), 120.0f);
    const auto progress = f.ofType(kUIMsgDeckAnalysisProgress);
    ASSERT_GE(progress.size(), 2u);
    float first = -1.0f;
    float last = -1.0f;
    progress.front()->getFloat("fvalue", first);
    progress.back()->getFloat("fvalue", last);
    EXPECT_LT(first, 1.0f);
    EXPECT_FALSE(ProcessFixture::boolOf(*progress.front(), "enable"));
    EXPECT_EQ(last, 1.0f);
    EXPECT_TRUE(ProcessFixture::boolOf(*progress.back(), "enable"));
}

// While the session does not collect, a long import's progress (one result
// per 8192 frames, more than the results ring holds for a 60-s track) gives
// way: its end and its analysis still arrive, so that the next import starts.
TEST(SongLibProcess, ALongImportUncollectedUntilItEndsStillReportsItsEnd)
{
    ProcessFixture f;
    const auto track = makeTrack(17, kResTypeLocal, toneWav(60), 0x87, 60, f.home / "long.wav");
    int position = 0;
    ASSERT_TRUE(f.process.queueImport(track, position));
    ASSERT_TRUE(f.collectUntil([&] { return f.has(kUIMsgStreamImportStarted, 17); }));
    // The decoder's last append: the import has ended on its thread.
    const auto ended = [&] {
        const auto calls = f.capture.calls();
        return !calls.empty() && calls.back() == "append 0";
    };
    for (int i = 0; i < 20000 && !ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ended());
    // Its results are posted, still uncollected.
    ASSERT_TRUE(waitUntil([&] { return !f.process.isImportDecoding(); }));
    EXPECT_TRUE(f.collectUntil([&] { return f.has(kUIMsgStreamImportFinished, 17); }));
    EXPECT_TRUE(f.collectUntil([&] { return f.has(kUIMsgTrackAnalysed); }));
    EXPECT_EQ(f.process.importCount(), 0u);
}

// An import whose cached copy's earlier file a streamer has still to delete
// (the track let go just before) begins only once it is gone: the delete goes
// by name and would take the new copy under the deck playing it.
TEST(SongLibProcess, AnImportWaitsUntilItsCacheFileIsNoLongerBeingDeleted)
{
    ProcessFixture f;
    const std::string cache = f.home / "closing.wav";
    const auto track = makeTrack(13, kResTypeLocal, toneWav(2), 0x82, 2, cache);
    f.capture.setClosing(true);
    int position = 0;
    ASSERT_TRUE(f.process.queueImport(track, position));
    EXPECT_FALSE(f.collectUntil([&] { return !f.capture.calls().empty(); }, std::chrono::milliseconds(300)));
    EXPECT_FALSE(f.has(kUIMsgStreamImportStarted, 13));
    f.capture.setClosing(false);
    ASSERT_TRUE(f.collectUntil([&] { return f.has(kUIMsgStreamImportStarted, 13); }));
    EXPECT_EQ(f.capture.calls().front(), "begin " + cache + " deckB=0");
}

TEST(SongLibProcess, AnImportOfAnAnalysedTrackReportsItsProgressDoneAtOnce)
{
    ProcessFixture f;
    auto track = makeTrack(12, kResTypeLocal, toneWav(2), 0x81, 2, f.home / "analysed.wav");
    TrackAnalysisInfo info;
    info.setAutoBPM(128.0f);
    info.setAutoDownbeat(100);
    info.setAutoKey(3);
    track.setAnalysisInfo(info, false);
    int position = 0;
    ASSERT_TRUE(f.process.queueImport(track, position));
    ASSERT_TRUE(f.collectUntil([&] { return f.has(kUIMsgStreamImportFinished); }));
    EXPECT_EQ(f.capture.calls().front(), "begin " + (f.home / "analysed.wav") + " deckB=0");
    const auto progress = f.ofType(kUIMsgDeckAnalysisProgress);
    ASSERT_FALSE(progress.empty());
    float first = 0.0f;
    progress.front()->getFloat("fvalue", first);
    EXPECT_EQ(first, 1.0f);
    EXPECT_TRUE(ProcessFixture::boolOf(*progress.front(), "enable"));
    EXPECT_FALSE(f.has(kUIMsgTrackAnalysed));
}

TEST(SongLibProcess, ImportsAreRefusedTwiceCancelledAndStalled)
{
    NetworkReset reset;
    testing_support::LoopbackHttpServer server;
    testing_support::ScriptedResponse stalled = testing_support::ScriptedResponse::ok(std::string(1000, '\0'));
    stalled.stallAfter = 0;
    server.answer("/stream", stalled);

    {
        // A failed capture: one log line, the import removed, no message.
        testing_support::LogCapture log;
        ProcessFixture f;
        f.capture.refuse();
        int position = 0;
        ASSERT_TRUE(f.process.queueImport(makeTrack(13, kResTypeLocal, toneWav(2), 0x82, 2, "c.wav"), position));
        f.collect();
        EXPECT_TRUE(f.messages.empty());
        EXPECT_EQ(log.count("ERROR with openStreamingImportFile()\n"), 1);
        EXPECT_EQ(f.process.importCount(), 0u);
    }
    {
        // Requested twice: refused until cancelled.
        ProcessFixture f;
        const auto track = makeTrack(14, kResTypeLocal, toneWav(2), 0x83, 2, "d.wav");
        int position = 0;
        ASSERT_TRUE(f.process.queueImport(track, position));
        EXPECT_FALSE(f.process.queueImport(track, position));
        f.process.cancelImport(track.m_resID);
        EXPECT_TRUE(f.process.queueImport(track, position));
    }
    {
        // Cancelled while running: the capture is discarded, then 108.
        NetworkStatus::setStatus(NetworkStatus::kReachableViaWiFi);
        ProcessFixture f;
        const auto track = makeTrack(15, kResTypeSoundCloudTrack, server.url("/stream"), 0xC5, 30, f.home / "s.wav");
        int position = 0;
        ASSERT_TRUE(f.process.queueImport(track, position));
        f.collect();
        ASSERT_TRUE(f.has(kUIMsgStreamImportStarted, 15));
        f.process.cancelImport(track.m_resID);
        ASSERT_TRUE(f.collectUntil([&] { return f.has(kUIMsgStreamImportFinished, 15); }));
        EXPECT_EQ(f.capture.calls().back(), "end 0");
        EXPECT_FALSE(f.has(kUIMsgStreamStalled));
    }
    {
        // Not reachable: the stream gives up at once, reported once.
        NetworkStatus::setStatus(NetworkStatus::kNotReachable);
        ProcessFixture f;
        const auto track = makeTrack(16, kResTypeSoundCloudTrack, server.url("/stream"), 0xC6, 30, f.home / "t.wav");
        int position = 0;
        ASSERT_TRUE(f.process.queueImport(track, position));
        ASSERT_TRUE(f.collectUntil([&] { return f.has(kUIMsgStreamImportFinished, 16); }));
        EXPECT_EQ(f.ofType(kUIMsgStreamStalled).size(), 1u);
        EXPECT_FALSE(f.has(kUIMsgTrackAnalysed));
        EXPECT_EQ(f.capture.calls().back(), "end 1");
    }
    server.resume();
}

TEST(SongLibProcess, ThreadLife)
{
    testing_support::LogCapture log;
    ProcessFixture f(false);
    EXPECT_EQ(f.process.threadPolicy(), SCHED_IDLE);
    ASSERT_TRUE(f.process.start(f.map, f.capture));
    EXPECT_TRUE(log.waitFor("CSongLibProcess ZOMBIE RETURNED FROM THE DEAD: Aborting thread now\n"));
    EXPECT_EQ(log.count("ZOMBIE"), 1);

    // Every command wakes the idle thread, however it falls between its
    // drain and its wait.
    for (int i = 1; i <= 100; ++i) {
        f.process.analyseNow(makeTrack(i, kResTypeLocal, "/missing/w.mp3", 0x1000 + i, 10));
        ASSERT_TRUE(f.collectUntil(
            [&] { return f.startedTracks().size() == static_cast<std::size_t>(i); }, std::chrono::seconds(5)))
            << i;
    }
}

TEST(SongLibProcess, StopEndsARunningImportAndTheThread)
{
    NetworkReset reset;
    NetworkStatus::setStatus(NetworkStatus::kReachableViaWiFi);
    testing_support::LoopbackHttpServer server;
    testing_support::ScriptedResponse stalled = testing_support::ScriptedResponse::ok(std::string(1000, '\0'));
    stalled.stallAfter = 0;
    server.answer("/stream", stalled);
    auto f = std::make_unique<ProcessFixture>();
    int position = 0;
    ASSERT_TRUE(f->process.queueImport(
        makeTrack(17, kResTypeSoundCloudTrack, server.url("/stream"), 0xC7, 30, f->home / "u.wav"), position));
    f->collect();
    ASSERT_TRUE(server.waitForRequests(1).size() == 1);
    const auto before = std::chrono::steady_clock::now();
    f->process.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(f->capture.calls().back(), "end 0");
    f.reset();
    server.resume();
}

// A file no decoder opens: one log line, the track reported as unplayable
// once, and the queue goes on without trying it again.
TEST(SongLibProcess, AFileNoDecoderOpensIsReportedUnplayableOnce)
{
    testing_support::LogCapture log;
    ProcessFixture f(false);
    const std::string junk = f.home / "junk.ogg";
    {
        std::ofstream file(junk, std::ios::binary);
        file << std::string(4000, '\x5a');
    }
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    songs.add(entry(0x40, 21, 1, 0, 10.0, false, "", kResTypeLocal, junk.c_str()));
    f.process.addSongs(songs);
    f.process.setProcessingEnabled(true);
    ASSERT_TRUE(f.collectUntil([&] { return f.has(kUIMsgTrackAnalysed, 21); }));
    f.collect();
    const auto reports = f.ofType(kUIMsgTrackAnalysed);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(ProcessFixture::intOf(*reports.front(), "resid"), 21);
    EXPECT_TRUE(ProcessFixture::boolOf(*reports.front(), "unplayable"));
    EXPECT_EQ(log.count("Failed to open URL " + junk), 1);
    EXPECT_TRUE(f.process.isIdle());
}

namespace {

// How far this process has read the file at path: the offset of a
// descriptor open on it, -1 while none is.
int64_t readOffset(const std::string& path)
{
    std::error_code error;
    for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        if (std::filesystem::read_symlink(link.path(), error) != path) {
            continue;
        }
        std::ifstream info("/proc/self/fdinfo/" + link.path().filename().string());
        std::string key;
        int64_t offset = -1;
        if (info >> key >> offset && key == "pos:") {
            return offset;
        }
    }
    return -1;
}

} // namespace

// A quit while the analysis decoded a huge file waited for the whole file
// (FFmpeg skips a long run of data without audio inside one call: a 4 GB file
// held a quit for over 90 s). The decoders now look at the stop flag at each
// read of the file; the track is neither analysed nor failed, so the next
// start analyses it.
TEST(SongLibProcess, AQuitDuringTheDecodeOfAHugeFileEndsAtOnceAndTheNextStartAnalysesTheTrack)
{
    testing_support::ScratchFolder files;
    const std::string path = files / "huge.mp3";
    ASSERT_TRUE(testing_support::makeMp3(path, 1.0));
    const auto audioBytes = std::filesystem::file_size(path);
    // A second of audio, then 2 GB without any (a hole: no disk is used).
    std::filesystem::resize_file(path, 2ull << 30);
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    songs.add(entry(0x51, 31, 1, 0, 1.0, false, "", kResTypeLocal, path.c_str()));

    auto f = std::make_unique<ProcessFixture>();
    f->process.addSongs(songs);
    // Well past what opening the file reads: the decode is in the empty run.
    ASSERT_TRUE(waitUntil([&] { return readOffset(path) > (16 << 20); })) << readOffset(path);
    const auto before = std::chrono::steady_clock::now();
    f->process.stop();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    f->collect();
    EXPECT_FALSE(f->has(kUIMsgTrackAnalysed, 31));
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_empty(f->map->getProfilesPath().c_str(), error) || error)
        << "an interrupted analysis wrote a profile";
    f.reset();

    // The next start, with the file whole again.
    std::filesystem::resize_file(path, audioBytes);
    ProcessFixture again;
    again.process.addSongs(songs);
    ASSERT_TRUE(again.collectUntil([&] { return again.has(kUIMsgTrackAnalysed, 31); }));
    const auto reports = again.ofType(kUIMsgTrackAnalysed);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(ProcessFixture::boolOf(*reports.front(), "unplayable"));
}

// A processor started again after a stop analyses as before: the stop's
// flag, which ends every decoding at its next read, is cleared by the start.
TEST(SongLibProcess, AStartAfterAStopAnalysesTracksWhole)
{
    testing_support::ScratchFolder files;
    const std::string path = files / "short.mp3";
    ASSERT_TRUE(testing_support::makeMp3(path, 1.0));
    ProcessFixture f;
    f.process.stop();
    ASSERT_TRUE(f.process.start(f.map, f.capture));
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    songs.add(entry(0x53, 33, 1, 0, 1.0, false, "", kResTypeLocal, path.c_str()));
    f.process.addSongs(songs);
    ASSERT_TRUE(f.collectUntil([&] { return f.has(kUIMsgTrackAnalysed, 33); }));
    const auto reports = f.ofType(kUIMsgTrackAnalysed);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(ProcessFixture::boolOf(*reports.front(), "unplayable"));
}

// The same for a track being decoded for a deck (an import): the quit's
// cancel reaches the decoder too.
TEST(SongLibProcess, AQuitDuringTheImportOfAHugeFileEndsAtOnce)
{
    testing_support::ScratchFolder files;
    const std::string path = files / "huge.mp3";
    ASSERT_TRUE(testing_support::makeMp3(path, 1.0));
    std::filesystem::resize_file(path, 2ull << 30);
    auto f = std::make_unique<ProcessFixture>(false);
    int position = 0;
    ASSERT_TRUE(f->process.queueImport(makeTrack(32, kResTypeLocal, path, 0x52, 1, f->home / "u.wav"), position));
    f->collect();
    ASSERT_TRUE(waitUntil([&] { return readOffset(path) > (16 << 20); })) << readOffset(path);
    const auto before = std::chrono::steady_clock::now();
    f->process.stop();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(f->capture.calls().back(), "end 0");
}

namespace {

// Lets whoever waits to read the pipe at path go on (each opening of the
// write end lets one opening of the read end return, to an empty pipe),
// again and again from start() until destroyed.
class PipeOpener {
public:
    explicit PipeOpener(std::string path)
        : m_path(std::move(path))
    {
    }
    ~PipeOpener()
    {
        m_done = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    void start()
    {
        m_thread = std::thread([this] {
            while (!m_done) {
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

private:
    std::string m_path;
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

} // namespace

// A file that states no length is decoded whole to learn it, which took a
// huge file's decode on the main thread when a deck loaded it or asked for
// its analysis. Now the processing thread learns it: with the file a pipe
// that no one writes to, every call of the main thread returns at once, and
// the import begins once the length is known.
TEST(SongLibProcess, TheLengthOfAFileThatStatesNoneIsLearntOffTheMainThread)
{
    testing_support::ScratchFolder files;
    const std::string pipe = files / "no-length.flac";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PipeOpener opener(pipe);
    ProcessFixture f(false);
    const std::string cache = f.home / "no-length.wav";
    std::future<void> mainThreadCalls = std::async(std::launch::async, [&] {
        int position = 0;
        EXPECT_TRUE(f.process.queueImport(makeTrack(41, kResTypeLocal, pipe, 0x61, 0, cache), position));
        for (int frame = 0; frame < 5; ++frame) {
            f.collect();
        }
        EXPECT_TRUE(f.process.analyseNow(makeTrack(42, kResTypeLocal, pipe, 0x62, 0)));
        f.collect();
    });
    const bool returned = mainThreadCalls.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the main thread waited for the file";
    EXPECT_TRUE(f.capture.calls().empty()) << "the import began before its length was known";
    opener.start();
    mainThreadCalls.wait();
    ASSERT_TRUE(f.collectUntil([&] { return f.has(kUIMsgStreamImportFinished, 41); }));
    ASSERT_FALSE(f.capture.calls().empty());
    EXPECT_EQ(f.capture.calls().front(), "begin " + cache + " deckB=0");
}
