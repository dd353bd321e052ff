#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/stream/WaveFile.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/AssetItem.h"
#include "core/session_manager/library/SessionTracklist.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "tests/support/HeldWriteGate.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/BackgroundFileWriter.h"

namespace {

using namespace session_test;

// A started session with the music folder's track ready to play on both
// decks; the offline device renders on demand.
struct TracklistHome : DeckHome {
    TracklistHome()
        : DeckHome({}, readyLibrary(), true)
    {
        track = prepareFirstTrack(120.0f);
    }

    void play(int position)
    {
        load(position, track);
        Command play(kCmdPlayPause);
        play.setDeckId(static_cast<int>(session->getDeckIdAtPosition(position)));
        session->handleCommand(play);
    }

    // Renders about that many seconds of audio, then one frame.
    void run(double seconds)
    {
        const int64_t target = session->engine().samplePosition.load() + static_cast<int64_t>(seconds * 44100.0);
        for (int i = 0; i < 100000 && session->engine().samplePosition.load() < target; ++i)
            device()->render(1);
        update();
    }

    std::set<std::string> historyFiles() const
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folders->getHistoryPath().c_str(), error))
            names.insert(entry.path().filename().string());
        return names;
    }

    AssetResID track;
};

// A usage session's list shows live as "Current session" and is kept in the
// history folder once two tracks were heard for more than five seconds.
TEST(SessionTracklistTest, TwoPlayedEntriesAreShownLiveAndWritten)
{
    TracklistHome home;
    ASSERT_FALSE(home.track.isNull());
    ASSERT_NE(home.device(), nullptr);
    const std::set<std::string> before = home.historyFiles();
    home.play(0);
    home.play(1);
    home.update(); // the usage session and its list begin
    home.run(3.0);
    EXPECT_TRUE(home.messagesOf(kUIMsgSessionPlaylistUpdated).empty()); // nothing heard long enough
    home.run(3.0);
    const std::vector<UIMessage> live = home.messagesOf(kUIMsgSessionPlaylistUpdated);
    ASSERT_EQ(live.size(), 1u);
    bool liveUpdate = false;
    int dataSet = 0;
    EXPECT_TRUE(live[0].getBool("liveupdate", liveUpdate));
    EXPECT_TRUE(liveUpdate);
    EXPECT_TRUE(live[0].getInt("datasetid", dataSet));
    EXPECT_EQ(dataSet, home.session->assetMgr().database()->getCurrentSessionPlaylistID());
    EXPECT_TRUE(home.session->assetMgr().hasSessionPlaylistContent());

    home.session->sessionFile().saveSession();
    std::set<std::string> written = home.historyFiles();
    for (const std::string& name : before)
        written.erase(name);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::filesystem::path(*written.begin()).extension(), ".xml");

    // The usage session goes on with a new list under a new id; with only
    // one deck heard it writes nothing.
    home.update();
    Command pause(kCmdPlayPause);
    pause.setDeckId(static_cast<int>(home.session->getDeckIdAtPosition(1)));
    home.session->handleCommand(pause);
    home.run(6.0);
    const std::set<std::string> afterFirst = home.historyFiles();
    home.session->sessionFile().saveSession();
    EXPECT_EQ(home.historyFiles(), afterFirst);
}

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The periodic save keeps the running set's list with its id; a program
// killed then finds it at its next start and writes it to the history, and
// the recording the kill cut short links to that set. An orderly end writes
// the history itself and leaves no running list.
TEST(SessionTracklistTest, AKilledSetsHistoryIsWrittenAtTheNextStartFromThePeriodicSave)
{
    const char* runningName = zo::kesk::SessionTracklist::kRunningListName;
    std::string saved;
    std::string killedID;
    {
        TracklistHome home;
        double clock = 1000.0;
        home.session->setClock([&clock] { return clock; });
        home.play(0);
        home.play(1);
        home.update();
        home.run(6.0);
        clock += 20.0; // a periodic save is due
        home.update();
        home.session->fileWriter()->flush(); // the list is written on a thread of its own
        const fs::path running = fs::path(home.folders->getPrivatePath().c_str()) / runningName;
        ASSERT_TRUE(fs::exists(running));
        saved = readWhole(running);
        killedID = home.session->usageSessionId().toStdString();
        ASSERT_FALSE(killedID.empty());

        // The orderly end of the same set.
        home.session->sessionFile().saveSession();
        EXPECT_FALSE(fs::exists(running));
        EXPECT_EQ(home.historyFiles().count(killedID + ".xml"), 1u);
    }

    // The next start after a kill: what the killed program left.
    TracklistHome next;
    const fs::path running = fs::path(next.folders->getPrivatePath().c_str()) / runningName;
    std::ofstream(running, std::ios::binary) << saved;
    const fs::path docs(next.folders->getDocumentsPath().c_str());
    fs::create_directories(docs);
    {
        zo::kesk::WaveFile recording;
        ASSERT_TRUE(recording.Create(String((docs / "Recording.wav").c_str()), 2, true));
        const std::vector<int16_t> silence(2 * 44100, 0);
        ASSERT_TRUE(recording.WriteFrames(silence.data(), 44100));
    }
    ASSERT_EQ(next.historyFiles().count(killedID + ".xml"), 0u);
    next.session->sessionRestore().restoreSession();
    EXPECT_EQ(next.historyFiles().count(killedID + ".xml"), 1u);
    EXPECT_FALSE(fs::exists(running));
    std::vector<std::string> links;
    for (const zo::kesk::AssetItem* item : next.session->assetMgr().database()->assets())
        if (item != nullptr && item->isRecording())
            links.push_back(item->m_historySessionUID->toString().toStdString());
    EXPECT_EQ(links, std::vector<std::string> { killedID });
}

// A set killed between two periodic saves (here before the first, 6 s after
// both tracks began) still gets its history at the next start: the running
// list is queued as soon as a track counts as played, not a period later.
TEST(SessionTracklistTest, AKilledSetsHistoryComesBackWithoutWaitingForAPeriod)
{
    const char* runningName = zo::kesk::SessionTracklist::kRunningListName;
    std::string left;
    std::string killedID;
    {
        TracklistHome home;
        double clock = 1000.0;
        home.session->setClock([&clock] { return clock; });
        home.play(0);
        home.play(1);
        home.update();
        home.run(6.0); // both count as played; no period has passed
        home.update(); // the next frame
        home.session->fileWriter()->flush(); // what the writer had when the program was killed
        const fs::path running = fs::path(home.folders->getPrivatePath().c_str()) / runningName;
        ASSERT_TRUE(fs::exists(running)) << "the set's list waits for no period";
        left = readWhole(running);
        killedID = home.session->usageSessionId().toStdString();
        // Killed: no orderly end.
    }
    TracklistHome next;
    const fs::path running = fs::path(next.folders->getPrivatePath().c_str()) / runningName;
    std::ofstream(running, std::ios::binary) << left;
    next.session->sessionRestore().restoreSession();
    EXPECT_EQ(next.historyFiles().count(killedID + ".xml"), 1u);
    EXPECT_FALSE(fs::exists(running));
}

namespace {

// Runs call while every file write is held at the gate (a disk that does not
// answer); true when it returned without the disk. A call held by the disk
// is let go after a while, so that the test fails instead of hanging.
bool returnsWithoutTheDisk(const std::function<void()>& call)
{
    std::atomic<bool> returned { false };
    std::atomic<bool> stalled { false };
    std::thread watchdog([&] {
        if (!testing_support::waitUntil([&] { return returned.load(); }, std::chrono::seconds(20))) {
            stalled = true;
            testing_support::HeldWriteGate::release();
        }
    });
    call();
    returned = true;
    watchdog.join();
    return !stalled.load();
}

// A set with two tracks heard, its running list on disk.
struct EndingSet : TracklistHome {
    EndingSet()
    {
        session->setClock([this] { return clock; });
        play(0);
        play(1);
        update();
        run(6.0);
        clock += 20.0; // a periodic save is due
        update();
        session->fileWriter()->flush();
        id = session->usageSessionId().toStdString();
    }

    fs::path runningList() const
    {
        return fs::path(folders->getPrivatePath().c_str()) / zo::kesk::SessionTracklist::kRunningListName;
    }
    bool runningListHoldsTheSet() const
    {
        return fs::exists(runningList()) && readWhole(runningList()).find(id) != std::string::npos;
    }
    bool historyHoldsTheSet() const { return historyFiles().count(id + ".xml") == 1; }

    double clock = 1000.0;
    std::string id;
};

} // namespace

// The set's history is written on the file writer: the end of the usage
// session does not wait for the disk, its running list stays until the
// history file is there (a kill meanwhile gets it back at the next start),
// and a quit right after the end finds the history written and the running
// list gone.
TEST(SessionTracklistTest, TheEndOfASetWritesItsHistoryWithoutHoldingTheMainThread)
{
    EndingSet set;
    ASSERT_TRUE(set.runningListHoldsTheSet());
    {
        testing_support::HeldWriteGate gate;
        ASSERT_TRUE(returnsWithoutTheDisk([&set] { set.session->writeSessionTracklist(); }))
            << "the history was written on the main thread";
        ASSERT_TRUE(testing_support::HeldWriteGate::writerWaits());
        set.update(); // a frame: the set goes on under a new id
        EXPECT_FALSE(set.historyHoldsTheSet());
        EXPECT_TRUE(set.runningListHoldsTheSet()) << "removed before the history was written";
        // The quit's save, right after the end, while the disk still writes.
        std::thread disk([] { testing_support::HeldWriteGate::release(); });
        set.session->sessionFile().saveSession();
        disk.join();
    }
    EXPECT_TRUE(set.historyHoldsTheSet());
    EXPECT_FALSE(set.runningListHoldsTheSet());
}

// A history file that cannot be written is logged with its cause; the set
// stays in its running list (for the next start) and in memory, and the
// next periodic save writes it once the disk takes it. A set begun
// meanwhile does not replace the running list until then.
TEST(SessionTracklistTest, AHistoryThatCannotBeWrittenIsKeptAndWrittenAtTheNextTry)
{
    EndingSet set;
    const fs::path history(set.folders->getHistoryPath().c_str());
    fs::remove_all(history);
    std::ofstream(history) << "not a folder";
    testing_support::LogCapture log;
    set.session->writeSessionTracklist();
    for (int frame = 0; frame < 3; ++frame) {
        set.update(); // the set goes on under a new id
        set.session->fileWriter()->flush();
    }
    EXPECT_EQ(log.count("SessionTracklist: the set's history " + (history / (set.id + ".xml")).string()
                  + " is not written (Not a directory)"),
        1);
    EXPECT_TRUE(set.runningListHoldsTheSet());
    EXPECT_NE(set.session->usageSessionId().toStdString(), set.id);

    fs::remove(history);
    fs::create_directories(history);
    set.clock += 20.0; // the next periodic save
    ASSERT_TRUE(testing_support::waitUntil([&set] {
        set.update();
        set.session->fileWriter()->flush();
        return set.historyHoldsTheSet() && !set.runningListHoldsTheSet();
    }));
    // The set begun meanwhile has its running list again.
    EXPECT_TRUE(testing_support::waitUntil([&set] {
        set.update();
        set.session->fileWriter()->flush();
        return fs::exists(set.runningList())
            && readWhole(set.runningList()).find(set.session->usageSessionId().toStdString()) != std::string::npos;
    }));
}
