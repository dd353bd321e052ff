#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/audio/stream/WaveFile.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/history/MixRecordTracker.h"
#include "core/library/history/TracklistFile.h"
#include "core/library/records/AssetProperties.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
namespace fs = std::filesystem;

// Local time of the test's zone while it lives.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

std::time_t utc(int year, int month, int day, int hour, int minute)
{
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
}

struct RecordingRun : DeckHome {
    explicit RecordingRun(const std::vector<LibraryTrack>& tracks = {})
        : DeckHome(tracks, readyLibrary(), true)
    {
        session->setClock([this] { return clock; });
        docs = session->recording().recordingsFolder().c_str();
    }
    // Frames (device and session) until done says so or the generous wait
    // passed; the messages of those frames.
    template <typename Done> std::vector<UIMessage> runUntil(Done done)
    {
        std::vector<UIMessage> all;
        const auto deadline = std::chrono::steady_clock::now() + testing_support::kGenerousWait;
        while (std::chrono::steady_clock::now() < deadline && !done(all)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            device()->render(1);
            update();
            all.insert(all.end(), delivered.begin(), delivered.end());
        }
        return all;
    }
    double clock = static_cast<double>(utc(2026, 3, 5, 9, 5));
    // The finished recording's file cannot be moved.
    void failMoves()
    {
        session->recording().setFileMover([](const std::string&, const std::string&) { return false; });
    }
    // Records about a second and stops; the messages of the frames until
    // the recording is stored.
    std::vector<UIMessage> record()
    {
        session->recording().toggleRecording();
        // The frames below are rendered at once, not at a sound card's pace:
        // a capture streamer that has not yet made the file (its worker
        // starved on a loaded machine) would refuse them all, and a recording
        // without audio is discarded, never stored.
        EXPECT_TRUE(testing_support::waitUntil(
            [] { return zo::kesk::StreamEngineMgr::Global().CaptureStreamer()->IsCaughtUp(); }));
        for (int i = 0; i < 60; ++i) {
            update();
            device()->render(1);
        }
        session->recording().toggleRecording();
        std::vector<UIMessage> all;
        // The recorder's streamer thread closes the file; frames go on until
        // it is stored, within the generous wait (a count of frames ran out
        // on a loaded machine under the sanitizers before the file was).
        const auto deadline = std::chrono::steady_clock::now() + testing_support::kGenerousWait;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            device()->render(1);
            update();
            all.insert(all.end(), delivered.begin(), delivered.end());
            bool stored = false;
            for (const UIMessage& m : delivered)
                stored = stored || m.getType() == kUIMsgRecordingStored;
            if (stored)
                break;
        }
        return all;
    }
    fs::path docs;
};

std::vector<uint32_t> typesIn(const std::vector<UIMessage>& messages, std::initializer_list<uint32_t> wanted)
{
    std::vector<uint32_t> out;
    for (const UIMessage& m : messages)
        for (uint32_t w : wanted)
            if (m.getType() == w)
                out.push_back(w);
    return out;
}

} // namespace

TEST(RecordingFinishTest, NamesCarryTheDaySuffixAndBlankPaddedDayAndHour)
{
    TimeZone zone("UTC");
    struct Case {
        int day;
        const char* name;
    };
    const Case cases[] = {
        { 1, "Sunday  1st March 2026,  9:05" },
        { 2, "Monday  2nd March 2026,  9:05" },
        { 3, "Tuesday  3rd March 2026,  9:05" },
        { 5, "Thursday  5th March 2026,  9:05" },
        { 11, "Wednesday 11th March 2026,  9:05" },
        { 12, "Thursday 12th March 2026,  9:05" },
        { 13, "Friday 13th March 2026,  9:05" },
        { 21, "Saturday 21st March 2026,  9:05" },
        { 22, "Sunday 22nd March 2026,  9:05" },
        { 23, "Monday 23rd March 2026,  9:05" },
        { 31, "Tuesday 31st March 2026,  9:05" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zo::kesk::RecordingManager::recordingNameAt(utc(2026, 3, c.day, 9, 5)).toStdString(), c.name)
            << c.day;
    EXPECT_EQ(zo::kesk::RecordingManager::recordingNameAt(utc(2026, 3, 5, 14, 3)).toStdString(),
        "Thursday  5th March 2026, 14:03");
}

// A recording is moved to its time's name, registered with its track list
// beside it and announced; a recording of the same minute gets " 1".
TEST(RecordingFinishTest, AFinishedRecordingIsMovedRegisteredAndAnnounced)
{
    TimeZone zone("UTC");
    const std::string name = "Thursday  5th March 2026,  9:05";
    for (bool earlierInTheMinute : { false, true }) {
        RecordingRun run;
        if (earlierInTheMinute)
            std::ofstream(run.docs / (name + ".wav")) << "RIFF";
        const std::string stored = earlierInTheMinute ? name + " 1" : name;
        const std::vector<UIMessage> messages = run.record();
        EXPECT_EQ(typesIn(messages, { kUIMsgRecordingState, kUIMsgRecordingsExist, kUIMsgRecordingStored }),
            (std::vector<uint32_t> { kUIMsgRecordingState, kUIMsgRecordingsExist, kUIMsgRecordingStored }));
        EXPECT_TRUE(fs::exists(run.docs / (stored + ".wav"))) << stored;
        EXPECT_TRUE(fs::exists(run.docs / (stored + ".xml"))) << stored;
        EXPECT_FALSE(fs::exists(run.docs / "Recording.wav"));

        bool found = false;
        for (int32_t index = 0; index < 8; ++index) {
            zo::kesk::AssetProperties properties(true);
            if (run.session->assetMgr().getAssetProperties(AssetResID(index, 10), properties)
                && properties.m_title == String(stored.c_str())) {
                found = true;
                EXPECT_EQ(std::string(properties.getFilePath().c_str()), (run.docs / (stored + ".wav")).string());
                EXPECT_LE(properties.getDurationSeconds(), 3);
            }
        }
        EXPECT_TRUE(found) << stored;
    }
}

// A failed move keeps the recording where it is and the library points there.
TEST(RecordingFinishTest, AFailedMoveRegistersTheFileThatHoldsTheRecording)
{
    TimeZone zone("UTC");
    RecordingRun run;
    run.failMoves();
    run.record();
    EXPECT_TRUE(fs::exists(run.docs / "Recording.wav"));
    bool pointsAtRecording = false;
    for (int32_t index = 0; index < 8; ++index) {
        zo::kesk::AssetProperties properties(true);
        if (run.session->assetMgr().getAssetProperties(AssetResID(index, 10), properties))
            pointsAtRecording = pointsAtRecording
                || std::string(properties.getFilePath().c_str()) == (run.docs / "Recording.wav").string();
    }
    EXPECT_TRUE(pointsAtRecording);
}

// The recording's waveform is built from the file where it was stored, and
// its plot file lies beside it; no empty plot of "Recording" is left over.
TEST(RecordingFinishTest, TheStoredRecordingGetsItsPlotBesideIt)
{
    TimeZone zone("UTC");
    for (const bool moved : { true, false }) {
        SCOPED_TRACE(moved);
        RecordingRun run;
        if (!moved)
            run.failMoves();
        run.record();
        const fs::path plot = run.docs / (moved ? "Thursday  5th March 2026,  9:05.plot" : "Recording.plot");
        EXPECT_TRUE(testing_support::waitUntil([&] {
            std::error_code error;
            return !run.session->engine().Sampler().IsBuildingRecordingPlot() && fs::file_size(plot, error) > 0
                && !error;
        })) << plot;
        if (moved) {
            EXPECT_FALSE(fs::exists(run.docs / "Recording.plot"));
        }
    }
}

namespace {

uint32_t claimedDataBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char header[76] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return static_cast<uint32_t>(header[72] | (header[73] << 8) | (header[74] << 16))
        | (static_cast<uint32_t>(header[75]) << 24);
}

// The recording of the library with that title, or an empty path.
std::string registeredRecording(RecordingRun& run, const std::string& title)
{
    for (int32_t index = 0; index < 8; ++index) {
        zo::kesk::AssetProperties properties(true);
        if (run.session->assetMgr().getAssetProperties(AssetResID(index, 10), properties)
            && properties.m_title == String(title.c_str()))
            return properties.getFilePath().c_str();
    }
    return std::string();
}

} // namespace

// A write of the recording that fails (here: the file may grow no further)
// stops the recording, tells the user why, and keeps what was written as a
// finished recording whose header matches its data.
TEST(RecordingFinishTest, AFailedWriteStopsTheRecordingTellsTheCauseAndKeepsTheAudio)
{
    TimeZone zone("UTC");
    RecordingRun run;
    std::vector<UIMessage> messages;
    {
        testing_support::FileSizeLimit limit(76 + 44100 * 4);
        run.session->recording().toggleRecording();
        auto deadline = std::chrono::steady_clock::now() + testing_support::kGenerousWait;
        while (std::chrono::steady_clock::now() < deadline && run.session->recording().recordingState() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            run.update();
            run.device()->render(1);
            messages.insert(messages.end(), run.delivered.begin(), run.delivered.end());
        }
        ASSERT_EQ(run.session->recording().recordingState(), 0) << "the recording goes on after its file failed";
        deadline = std::chrono::steady_clock::now() + testing_support::kGenerousWait;
        while (std::chrono::steady_clock::now() < deadline && typesIn(messages, { kUIMsgRecordingStored }).empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            run.update();
            run.device()->render(1);
            messages.insert(messages.end(), run.delivered.begin(), run.delivered.end());
        }
    }
    std::vector<std::string> notices;
    for (const UIMessage& m : messages) {
        String name;
        String detail;
        if (m.getType() == kUIMsgShowDialog && m.getString("textstring", name) && m.getString("detail", detail))
            notices.push_back(name.toStdString() + ": " + detail.toStdString());
    }
    EXPECT_EQ(notices, std::vector<std::string> { "recordingwritefailed: " + std::string(std::strerror(EFBIG)) });
    const std::string path = registeredRecording(run, "Thursday  5th March 2026,  9:05");
    ASSERT_FALSE(path.empty()) << "what was written is a recording of the library";
    // The stream thread finishes the file (its header, the cut to what the
    // header claims) on its own time, also after the file got its name.
    testing_support::waitUntil([&] { return claimedDataBytes(path) + 76 == fs::file_size(path); });
    const auto size = fs::file_size(path);
    EXPECT_GT(size, 76u);
    EXPECT_EQ(claimedDataBytes(path), size - 76);
}

namespace {

// "Recording.wav" as a killed program leaves it: a second of silence (or
// frames), its header still claiming no data, last written at 8:42.
void writeUnfinishedRecording(const fs::path& recording, int64_t frames = 44100)
{
    {
        zo::kesk::WaveFile file;
        ASSERT_TRUE(file.Create(String(recording.c_str()), 2, true));
        const std::vector<int16_t> silence(static_cast<std::size_t>(2 * frames), 0);
        ASSERT_TRUE(file.WriteFrames(silence.data(), frames));
    }
    // The sizes of a header written when the file was made, as a killed
    // writer leaves them.
    {
        std::fstream raw(recording, std::ios::binary | std::ios::in | std::ios::out);
        raw.seekp(4);
        raw.write("\x44\0\0\0", 4);
        raw.seekp(72);
        raw.write("\0\0\0\0", 4);
    }
    ASSERT_EQ(claimedDataBytes(recording), 0u);
    const std::time_t lastWrite = utc(2026, 3, 5, 8, 42);
    const timespec times[2] = { { lastWrite, 0 }, { lastWrite, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, recording.c_str(), times, 0), 0);
}

} // namespace

// A recording left by a killed program (its header still claiming no data)
// is repaired to the audio it holds and registered at the next start, named
// after the time it was last written.
TEST(RecordingFinishTest, AnUnfinishedRecordingIsRepairedAndRegisteredAtTheRestore)
{
    TimeZone zone("UTC");
    RecordingRun run;
    const fs::path recording = run.docs / "Recording.wav";
    ASSERT_NO_FATAL_FAILURE(writeUnfinishedRecording(recording));

    run.session->sessionRestore().restoreSession();
    EXPECT_FALSE(fs::exists(recording));
    const std::string path = registeredRecording(run, "Thursday  5th March 2026,  8:42");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(claimedDataBytes(path), 44100u * 4u);
    zo::kesk::WaveFile back;
    ASSERT_TRUE(back.Open(String(path.c_str())));
    EXPECT_EQ(back.Frames(), 44100);
}

namespace {

// The show-dialog notices among messages, as "name: detail".
std::vector<std::string> noticesIn(const std::vector<UIMessage>& messages)
{
    std::vector<std::string> notices;
    for (const UIMessage& m : messages) {
        String name;
        String detail;
        if (m.getType() == kUIMsgShowDialog && m.getString("textstring", name) && m.getString("detail", detail))
            notices.push_back(name.toStdString() + ": " + detail.toStdString());
    }
    return notices;
}

// The tracks of a track list file as "name@start", or "unreadable".
std::vector<std::string> tracklistAt(const fs::path& path)
{
    zo::vekit::SimplePtrArray<zo::kesk::MixRecordItem*> items;
    if (!zo::kesk::readTracklistFile(String(path.c_str()), items))
        return { "unreadable" };
    std::vector<std::string> out;
    for (const zo::kesk::MixRecordItem* item : items)
        out.push_back(item->m_name.toStdString() + "@" + std::to_string(item->m_startTime));
    return out;
}

bool plotBuilt(RecordingRun& run, const fs::path& plot)
{
    return testing_support::waitUntil([&] {
        std::error_code error;
        return !run.session->engine().Sampler().IsBuildingRecordingPlot() && fs::file_size(plot, error) > 0 && !error;
    });
}

// The names of the WAV files in a folder.
std::vector<std::string> wavFilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".wav")
            names.push_back(entry.path().filename().string());
    return names;
}

// Whether the library is there and lists no recording.
testing::AssertionResult listsNoRecording(RecordingRun& run)
{
    const auto database = run.session->assetMgr().database();
    if (!database)
        return testing::AssertionFailure() << "no library";
    if (database->hasExistingRecording())
        return testing::AssertionFailure() << "a recording is listed";
    return testing::AssertionSuccess();
}

// The log's lines holding marker once the deck streamers have served every
// open asked of them.
std::vector<std::string> linesOnceStreamersCaughtUp(testing_support::LogCapture& log, const std::string& marker)
{
    EXPECT_TRUE(testing_support::waitUntil([] { return zo::kesk::StreamEngineMgr::Global().DeckStreamersCaughtUp(); }));
    std::vector<std::string> lines;
    for (const std::string& line : log.take())
        if (line.find(marker) != std::string::npos)
            lines.push_back(line);
    return lines;
}

} // namespace

// While a recording runs, its track list so far lies beside it as
// "Recording.xml" from the moment a track counts as played.
TEST(RecordingFinishTest, WhileRecordingTheTrackListSoFarIsSavedBesideIt)
{
    TimeZone zone("UTC");
    RecordingRun run;
    const AssetResID track = run.prepareFirstTrack(120.0f);
    zo::kesk::AssetProperties properties(true);
    ASSERT_TRUE(run.session->assetMgr().getAssetProperties(track, properties));
    ASSERT_FALSE(properties.m_title.isEmpty());
    run.session->recording().toggleRecording();
    const int64_t start = run.session->engine().samplePosition.load();
    zo::kesk::RecordingManager& recording = run.session->recording();
    recording.followDeck(start + 3 * 44100, track, 7, true);
    run.update();
    EXPECT_FALSE(fs::exists(run.docs / "Recording.xml")) << "no track has played five seconds yet";
    recording.followDeck(start + 3 * 44100 + zo::kesk::MixRecordTracker::kPlayedSamples + 1, track, 7, true);
    run.update();
    EXPECT_EQ(
        tracklistAt(run.docs / "Recording.xml"), std::vector<std::string> { properties.m_title.toStdString() + "@3" });
}

// A recording left by a killed program gets, with its repair, the track list
// the session saved while it ran (an empty one when none was saved) and its
// waveform; the running list is gone.
TEST(RecordingFinishTest, AKilledRecordingGetsItsSavedTrackListAndWaveformAtTheNextStart)
{
    TimeZone zone("UTC");
    for (const bool saved : { true, false }) {
        SCOPED_TRACE(saved);
        RecordingRun run;
        ASSERT_NO_FATAL_FAILURE(writeUnfinishedRecording(run.docs / "Recording.wav"));
        if (saved) {
            ASSERT_TRUE(zo::kesk::writeTracklistFile(
                String((run.docs / "Recording.xml").c_str()), { { String("Song"), String("Artist"), 12, 0xABC, 1 } }));
        }
        run.session->sessionRestore().restoreSession();
        const std::string name = "Thursday  5th March 2026,  8:42";
        EXPECT_EQ(tracklistAt(run.docs / (name + ".xml")),
            saved ? std::vector<std::string> { "Song@12" } : std::vector<std::string> {});
        EXPECT_FALSE(fs::exists(run.docs / "Recording.xml"));
        EXPECT_TRUE(plotBuilt(run, run.docs / (name + ".plot")));
    }
}

// An orderly end while recording stores the recording as a stop would: its
// dated file, track list and waveform, no "Recording.wav" left.
TEST(RecordingFinishTest, AnOrderlyEndStoresTheRunningRecordingWithItsTrackListAndWaveform)
{
    TimeZone zone("UTC");
    RecordingRun run;
    run.session->recording().toggleRecording();
    for (int i = 0; i < 60; ++i) {
        run.update();
        run.device()->render(1);
    }
    run.session->shutdown();
    const std::string name = "Thursday  5th March 2026,  9:05";
    EXPECT_FALSE(fs::exists(run.docs / "Recording.wav"));
    EXPECT_TRUE(fs::exists(run.docs / (name + ".wav")));
    EXPECT_EQ(tracklistAt(run.docs / (name + ".xml")), std::vector<std::string> {});
    std::error_code error;
    EXPECT_GT(fs::file_size(run.docs / (name + ".plot"), error), 0u) << error.message();
}

// A recording whose file failed before any audio reached it is no recording:
// no file, no library entry, no "stored"; the user is told once that nothing
// was kept.
TEST(RecordingFinishTest, AWriteFailureBeforeAnyAudioLeavesNoFileAndNoRecording)
{
    TimeZone zone("UTC");
    RecordingRun run;
    std::vector<UIMessage> messages;
    {
        testing_support::FileSizeLimit limit(76);
        run.session->recording().toggleRecording();
        messages = run.runUntil([&](const std::vector<UIMessage>& all) {
            return run.session->recording().recordingState() == 0 && !typesIn(all, { kUIMsgRecordingsExist }).empty();
        });
    }
    ASSERT_EQ(run.session->recording().recordingState(), 0);
    // A periodic library save whose write falls in the same full-disk window
    // fails too and says so: only the recording's notices are counted here.
    std::vector<std::string> recordingNotices;
    for (const std::string& notice : noticesIn(messages))
        if (notice.rfind("recording", 0) == 0)
            recordingNotices.push_back(notice);
    EXPECT_EQ(recordingNotices, std::vector<std::string> { "recordingempty: " + std::string(std::strerror(EFBIG)) });
    EXPECT_TRUE(typesIn(messages, { kUIMsgRecordingStored }).empty());
    EXPECT_TRUE(registeredRecording(run, "Thursday  5th March 2026,  9:05").empty());
    EXPECT_TRUE(listsNoRecording(run));
    EXPECT_TRUE(testing_support::waitUntil([&] { return wavFilesIn(run.docs).empty(); })) << "a recording file is left";
}

// A track list that cannot be written (a full disk) is told once and
// written on a later try once there is space again.
TEST(RecordingFinishTest, ATrackListThatCouldNotBeWrittenIsWrittenWhenSpaceReturns)
{
    TimeZone zone("UTC");
    RecordingRun run;
    const std::string name = "Thursday  5th March 2026,  9:05";
    run.session->recording().toggleRecording();
    for (int i = 0; i < 60; ++i) {
        run.update();
        run.device()->render(1);
    }
    std::vector<UIMessage> messages;
    {
        testing_support::FileSizeLimit limit(40);
        run.session->recording().toggleRecording();
        messages = run.runUntil(
            [](const std::vector<UIMessage>& all) { return !typesIn(all, { kUIMsgRecordingStored }).empty(); });
        ASSERT_FALSE(typesIn(messages, { kUIMsgRecordingStored }).empty());
        EXPECT_FALSE(fs::exists(run.docs / (name + ".xml")));
        EXPECT_EQ(run.session->recording().unwrittenTracklistCount(), 1u);
        // Tries while the disk is still full change nothing and tell nothing.
        run.clock += 10.0;
        run.update();
        messages.insert(messages.end(), run.delivered.begin(), run.delivered.end());
        EXPECT_FALSE(fs::exists(run.docs / (name + ".xml")));
    }
    run.clock += 10.0;
    run.update();
    messages.insert(messages.end(), run.delivered.begin(), run.delivered.end());
    EXPECT_EQ(tracklistAt(run.docs / (name + ".xml")), std::vector<std::string> {});
    EXPECT_EQ(run.session->recording().unwrittenTracklistCount(), 0u);
    size_t told = 0;
    for (const std::string& notice : noticesIn(messages))
        told += notice.rfind("recordingtracklistfailed: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(told, 1u);
}

// Releasing the sampler's unused slots (after a load) keeps a stored
// recording's audio and waveform: they are the user's files, not a cache.
TEST(RecordingFinishTest, ReleasingUnusedSlotsKeepsAStoredRecordingsFiles)
{
    TimeZone zone("UTC");
    RecordingRun run;
    const std::string name = "Thursday  5th March 2026,  9:05";
    run.record();
    ASSERT_TRUE(plotBuilt(run, run.docs / (name + ".plot")));
    run.session->engine().Sampler().PurgeUnused();
    // A second recording's files pass through the same workers after the
    // release: once its waveform is there, the release has been carried out.
    run.record();
    ASSERT_TRUE(plotBuilt(run, run.docs / (name + " 1.plot")));
    EXPECT_TRUE(fs::exists(run.docs / (name + ".wav")));
    EXPECT_TRUE(fs::exists(run.docs / (name + ".plot")));
}

// A "Recording.wav" left by a killed program before any audio reached it
// (its header alone) is no recording: removed at the next start, nothing
// registered.
TEST(RecordingFinishTest, AKilledRecordingWithoutAudioIsRemovedAtTheNextStart)
{
    TimeZone zone("UTC");
    RecordingRun run;
    const fs::path recording = run.docs / "Recording.wav";
    ASSERT_NO_FATAL_FAILURE(writeUnfinishedRecording(recording));
    fs::resize_file(recording, 76);
    run.session->sessionRestore().restoreSession();
    EXPECT_FALSE(fs::exists(recording));
    EXPECT_TRUE(listsNoRecording(run));
}

// A waveform the disk had no room for leaves no plot file with holes in it
// and is built again from the recording once there is room.
TEST(RecordingFinishTest, AWaveformThatCouldNotBeWrittenIsWrittenWhenSpaceReturns)
{
    TimeZone zone("UTC");
    RecordingRun run;
    ASSERT_NO_FATAL_FAILURE(writeUnfinishedRecording(run.docs / "Recording.wav", 8192));
    const fs::path plot = run.docs / "Thursday  5th March 2026,  8:42.plot";
    zo::kesk::RecordingManager& recording = run.session->recording();
    {
        // Room for the audio's header and a track list, not for a plot.
        testing_support::FileSizeLimit limit(1000);
        run.session->sessionRestore().restoreSession();
        // The builder counts as busy until it has handed the finish to the
        // plot streamer, whose report of the failed write can come first: a
        // retry waits for the builder, so the test does too.
        run.runUntil([&](const std::vector<UIMessage>&) {
            return recording.unwrittenWaveformCount() == 1
                && !run.session->engine().Sampler().IsBuildingRecordingPlot();
        });
        ASSERT_EQ(recording.unwrittenWaveformCount(), 1u);
        ASSERT_FALSE(run.session->engine().Sampler().IsBuildingRecordingPlot());
        EXPECT_FALSE(fs::exists(plot));
        // Tries while the disk is still full build nothing.
        run.clock += 10.0;
        run.update();
        EXPECT_FALSE(run.session->engine().Sampler().IsBuildingRecordingPlot());
        EXPECT_EQ(recording.unwrittenWaveformCount(), 1u);
        EXPECT_FALSE(fs::exists(plot));
    }
    run.clock += 10.0;
    run.update();
    EXPECT_EQ(recording.unwrittenWaveformCount(), 0u);
    EXPECT_TRUE(plotBuilt(run, plot));
    run.update();
    EXPECT_EQ(recording.unwrittenWaveformCount(), 0u) << "the second build failed too";
}

// A stored recording whose waveform file is missing at a start (the disk
// was full until the quit) gets it built again.
TEST(RecordingFinishTest, ARecordingWithoutItsWaveformFileGetsItAtTheNextStart)
{
    TimeZone zone("UTC");
    RecordingRun run;
    const fs::path plot = run.docs / "Thursday  5th March 2026,  9:05.plot";
    run.record();
    ASSERT_TRUE(plotBuilt(run, plot));
    ASSERT_TRUE(fs::remove(plot));
    run.session->sessionRestore().restoreSession();
    EXPECT_EQ(run.session->recording().unwrittenWaveformCount(), 1u);
    run.clock += 10.0;
    run.update();
    EXPECT_TRUE(plotBuilt(run, plot));
    EXPECT_EQ(run.session->recording().unwrittenWaveformCount(), 0u);
}

namespace {

// The library's recording with that title, or an empty id.
AssetResID recordingID(RecordingRun& run, const std::string& title)
{
    for (int32_t index = 0; index < 16; ++index) {
        zo::kesk::AssetProperties properties(true);
        if (run.session->assetMgr().getAssetProperties(AssetResID(index, 10), properties)
            && properties.m_title == String(title.c_str()))
            return AssetResID(index, 10);
    }
    return AssetResID();
}

} // namespace

// A recording that starts hands the last one to a deck streamer where its
// file lies now, under its stored name: no failed open of the
// "Recording.wav" it was moved from is logged.
TEST(RecordingFinishTest, TheNextRecordingReopensTheLastOneUnderItsStoredName)
{
    TimeZone zone("UTC");
    RecordingRun run;
    testing_support::LogCapture log;
    const std::string name = "Thursday  5th March 2026,  9:05";
    run.record();
    run.record(); // reopens the first under its stored name
    run.record(); // and the second
    ASSERT_TRUE(plotBuilt(run, run.docs / (name + " 2.plot")));
    EXPECT_EQ(linesOnceStreamersCaughtUp(log, "unable to open"), std::vector<std::string> {});
}

// A recording that starts hands the last one to a deck streamer where its
// file lies now: under its stored name, the name the user gave it, or not at
// all once deleted. No failed open of a file that was moved is logged.
TEST(RecordingFinishTest, ARenamedOrDeletedRecordingIsReopenedWhereItsFileLies)
{
    TimeZone zone("UTC");
    RecordingRun run;
    testing_support::LogCapture log;
    const std::string name = "Thursday  5th March 2026,  9:05";
    run.record();
    run.record(); // reopens the first under its stored name
    const AssetResID second = recordingID(run, name + " 1");
    // Each waveform is built before its recording is renamed or deleted.
    ASSERT_TRUE(plotBuilt(run, run.docs / (name + " 1.plot")));
    ASSERT_TRUE(run.session->recording().renameRecording(second, String("Renamed")));
    run.record(); // reopens the renamed second; takes the name it left
    const AssetResID third = recordingID(run, name + " 1");
    ASSERT_NE(third, AssetResID());
    ASSERT_TRUE(plotBuilt(run, run.docs / (name + " 1.plot")));
    run.session->recording().deleteRecording(third);
    run.record(); // the deleted third is not reopened
    EXPECT_EQ(linesOnceStreamersCaughtUp(log, "STREAM: unable to open"), std::vector<std::string> {});
    EXPECT_TRUE(fs::exists(run.docs / "Renamed.wav"));
}

// A stored recording the library does not list (its catalog could not be
// written before the end: a full disk) is registered at the next start,
// with its waveform; a WAV file there without a track list is the user's
// own and stays out of the recordings.
TEST(RecordingFinishTest, AStoredRecordingTheLibraryDoesNotListIsRegisteredWithItsWaveformAtTheNextStart)
{
    TimeZone zone("UTC");
    RecordingRun run;
    const std::string name = "Thursday  5th March 2026,  9:05";
    run.record();
    ASSERT_TRUE(plotBuilt(run, run.docs / (name + ".plot")));
    const AssetResID stored = recordingID(run, name);
    ASSERT_NE(stored, AssetResID());
    run.session->assetMgr().database()->removeAsset(stored.resid);
    ASSERT_TRUE(fs::remove(run.docs / (name + ".plot")));
    std::ofstream(run.docs / "Own.wav") << "RIFF";
    ASSERT_EQ(recordingID(run, name), AssetResID());

    run.session->sessionRestore().restoreSession();
    // The screens are told there are recordings: a mode bar shows their
    // mode only then.
    const std::vector<UIMessage> told = run.runUntil(
        [](const std::vector<UIMessage>& all) { return !typesIn(all, { kUIMsgRecordingsExist }).empty(); });
    bool recordingsShown = false;
    for (const UIMessage& m : told) {
        if (m.getType() == kUIMsgRecordingsExist)
            m.getBool("recordings", recordingsShown);
    }
    EXPECT_TRUE(recordingsShown);
    const std::string path = registeredRecording(run, name);
    ASSERT_EQ(path, (run.docs / (name + ".wav")).string());
    EXPECT_TRUE(registeredRecording(run, "Own").empty());
    zo::kesk::AssetProperties properties(true);
    ASSERT_TRUE(run.session->assetMgr().getAssetProperties(recordingID(run, name), properties));
    EXPECT_LE(properties.getDurationSeconds(), 3);
    run.clock += 10.0;
    run.update();
    EXPECT_TRUE(plotBuilt(run, run.docs / (name + ".plot")));
    // Listed once: a second start registers nothing more.
    run.session->sessionRestore().restoreSession();
    int listed = 0;
    for (int32_t index = 0; index < 16; ++index)
        listed += run.session->assetMgr().database()->isRecording(index) ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

// A record press on a disk without room for the file's header leaves
// nothing in the documents folder, at once or, where the header's room was
// claimed without data (a file cut to its header length), at the next start.
TEST(RecordingFinishTest, ARecordPressOnAFullDiskLeavesNothingInTheDocumentsFolder)
{
    TimeZone zone("UTC");
    RecordingRun run;
    {
        testing_support::FileSizeLimit limit(0);
        run.session->recording().toggleRecording();
        run.runUntil([&](const std::vector<UIMessage>& all) {
            return run.session->recording().recordingState() == 0 && !typesIn(all, { kUIMsgRecordingsExist }).empty();
        });
        if (run.session->recording().recordingState() != 0) {
            run.session->recording().toggleRecording();
            run.runUntil(
                [&](const std::vector<UIMessage>& all) { return !typesIn(all, { kUIMsgRecordingsExist }).empty(); });
        }
    }
    EXPECT_TRUE(testing_support::waitUntil([&] { return wavFilesIn(run.docs).empty(); }))
        << wavFilesIn(run.docs).size();
    EXPECT_TRUE(listsNoRecording(run));

    // The header's room without its bytes, as a full disk left it.
    {
        std::ofstream(run.docs / "Recording.wav", std::ios::binary).write(std::string(76, '\0').data(), 76);
    }
    run.session->sessionRestore().restoreSession();
    EXPECT_EQ(wavFilesIn(run.docs), std::vector<std::string> {});
    EXPECT_TRUE(listsNoRecording(run));
}
