#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/library/history/UserHistory.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/Snapshot.h"
#include "core/library/sets/Track.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/persistence/SessionFile.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/BeatTicks.h"
#include "vekit/base/DeckTouchMode.h"
#include "vekit/base/FileAside.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UnreadableFile.h"

namespace {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kSavedTrackA = 0x00000012A0B0C0D1;
constexpr uint64_t kSavedTrackB = 0x00000034B0C0D0E2;

struct SessionFileHome : DeckHome {
    SessionFileHome()
        : DeckHome({ { kSavedTrackA, 120.0f }, { kSavedTrackB, 100.0f } }, readyLibrary())
    {
    }
    std::string path() const { return home.path() + "/Documents/.Private/session.xml"; }
    void writeFile(const std::string& text) const { std::ofstream(path()) << text; }
    std::string readFile() const
    {
        session->fileWriter()->flush(); // the session file is written on a thread of its own
        std::ifstream in(path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The track each position holds (0: an empty deck, ~0: no deck).
    uint64_t trackAt(int position)
    {
        auto* deck = deckAt(position);
        if (!deck)
            return ~0ull;
        const AssetResID loaded = deck->getLoadedTrack();
        zo::kesk::AssetProperties properties(true);
        return session->assetMgr().getAssetProperties(loaded, properties) ? properties.m_persistentID : 0;
    }
};

std::string snapshotXml(int position, uint64_t uid, const std::string& extra = "")
{
    char text[64];
    std::snprintf(text, sizeof text, "%08lX%08lX", static_cast<unsigned long>(uid >> 32),
        static_cast<unsigned long>(uid & 0xFFFFFFFFu));
    return "<snapshot deckpos=\"" + std::to_string(position) + "\" sync=\"0\" keylock=\"1\" " + extra + "><clip uid=\""
        + text + "\" gain=\"1\" restype=\"local\"/></snapshot>";
}

std::string documentXml(const std::string& set, const std::string& snapshots)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><document><set " + set + "/><snapshotlist>" + snapshots
        + "</snapshotlist></document>";
}

} // namespace

// Two decks are written and come back at their positions with their tempo;
// a deck saved while looping comes back looping the same loop.
TEST(SessionFileTest, ASavedSessionComesBackWithItsDecksTempoAndRunningLoop)
{
    zo::kesk::SnapshotDeckState state;
    std::string text;
    {
        SessionFileHome home;
        home.session->sessionRestore().restoreSession(); // nothing on disk yet
        home.load(0, home.idOf(kSavedTrackA));
        home.load(1, home.idOf(kSavedTrackB));
        home.session->master().setMasterTempo(126.0f, 1);
        DeckPlayer* a = home.deckAt(0)->getPlayer();
        zo::kesk::Snapshot loop;
        state.deckPosition = 0;
        state.looping = 1;
        state.loopIn = 4096;
        state.loopOut = 4 * 4096;
        state.keyLock = 0;
        loop.setDeckState(state);
        a->RestoreState(loop, 0);
        home.session->sessionFile().saveSession();
        text = home.readFile();
    }
    EXPECT_NE(text.find("uid=\"00000012A0B0C0D1\""), std::string::npos) << text;
    EXPECT_NE(text.find("restype=\"local\""), std::string::npos);
    EXPECT_NE(text.find("loopstartms=\"1\" loopendms=\"4\""), std::string::npos) << text;
    EXPECT_NE(text.find("looping=\"1\""), std::string::npos) << text;
    size_t efx = 0;
    for (size_t at = text.find("<efx"); at != std::string::npos; at = text.find("<efx", at + 1))
        ++efx;
    EXPECT_EQ(efx, 8u); // slots 0, 1, 2 and 4 of each deck

    SessionFileHome again;
    again.writeFile(text);
    again.session->sessionRestore().restoreSession();
    EXPECT_EQ(again.trackAt(0), kSavedTrackA);
    EXPECT_EQ(again.trackAt(1), kSavedTrackB);
    EXPECT_FLOAT_EQ(again.session->mixSet().m_bpm, 126.0f);
    DeckPlayer* restored = again.deckAt(0)->getPlayer();
    EXPECT_TRUE(restored->IsLoopActive());
    EXPECT_FALSE(restored->IsKeylockOn());
    zo::kesk::Snapshot saved;
    restored->SaveState(saved);
    saved.getDeckState(state);
    EXPECT_EQ(state.loopIn, 4096);
    EXPECT_EQ(state.loopOut, 4 * 4096);
}

// A deck restored looping is in the loop touch mode, as the deck that saved
// it was: the beat-loop button ends the loop, where it otherwise set a new
// one from the nearest beat of the play position (a beat later here).
TEST(SessionFileTest, TheBeatLoopButtonEndsARestoredLoop)
{
    SessionFileHome home;
    home.writeFile(documentXml("bpm=\"120\"",
        snapshotXml(1, kSavedTrackB, "looping=\"1\" loopstartms=\"0\" loopendms=\"4\" playtime=\"0.5\"")));
    home.session->sessionRestore().restoreSession();
    zo::kesk::DeckController* deck = home.deckAt(1);
    ASSERT_NE(deck, nullptr);
    DeckPlayer* player = deck->getPlayer();
    ASSERT_TRUE(player->IsLoopActive());
    ASSERT_EQ(player->GetLoopIn(), 0);
    ASSERT_GE(player->GetPositionTicks(), zo::vekit::kTicksPerBeat / 2);
    EXPECT_EQ(deck->getTouchMode(), kDeckModeLoop);

    // Loading the track the deck holds keeps the deck, and its loop.
    home.load(1, home.idOf(kSavedTrackB));
    ASSERT_EQ(home.deckAt(1), deck);
    Command press(kCmdBeatLoop);
    press.setParam(Command::kKeyDeckPosition, 1);
    home.session->handleCommand(press);
    EXPECT_FALSE(player->IsLoopActive()) << "loop " << player->GetLoopIn() << ".." << player->GetLoopOut();
    EXPECT_EQ(deck->getTouchMode(), kDeckModeScratch);
}

// Before the first restore a save leaves the file on disk alone.
TEST(SessionFileTest, NothingIsWrittenBeforeTheFirstRestore)
{
    SessionFileHome home;
    home.writeFile(documentXml("bpm=\"99\"", snapshotXml(0, kSavedTrackA)));
    const std::string before = home.readFile();
    home.load(0, home.idOf(kSavedTrackB));
    home.session->sessionFile().saveSession();
    EXPECT_EQ(home.readFile(), before);
    home.session->sessionRestore().restoreSession();
    home.session->sessionFile().saveSession();
    EXPECT_NE(home.readFile(), before);
}

// Each file gives two decks; what it names that can be used is restored.
TEST(SessionFileTest, RestoreTable)
{
    struct Case {
        const char* name;
        std::string file; // empty: no file
        uint64_t at0;
        uint64_t at1;
        float bpm;
    };
    const Case cases[] = {
        { "no file", "", 0, 0, 120.0f },
        { "not xml", "<document><set", 0, 0, 120.0f },
        { "B then A", documentXml("bpm=\"100\"", snapshotXml(1, kSavedTrackB) + snapshotXml(0, kSavedTrackA)),
            kSavedTrackA, kSavedTrackB, 100.0f },
        { "only B", documentXml("bpm=\"100\"", snapshotXml(1, kSavedTrackB)), 0, kSavedTrackB, 100.0f },
        { "tempo not a number", documentXml("bpm=\"nan\"", snapshotXml(0, kSavedTrackA)), kSavedTrackA, 0, 120.0f },
        { "position out of range", documentXml("", snapshotXml(5, kSavedTrackA)), 0, 0, 120.0f },
        { "unknown track", documentXml("", snapshotXml(0, 0x77)), 0, 0, 120.0f },
        { "uid not hexadecimal",
            documentXml("", "<snapshot deckpos=\"0\"><clip uid=\"zz\" restype=\"local\"/></snapshot>"), 0, 0, 120.0f },
    };
    for (const Case& c : cases) {
        SessionFileHome home;
        if (!c.file.empty())
            home.writeFile(c.file);
        home.session->sessionRestore().restoreSession();
        EXPECT_EQ(home.session->deckControllers().count(), 2u) << c.name;
        EXPECT_EQ(home.trackAt(0), c.at0) << c.name;
        EXPECT_EQ(home.trackAt(1), c.at1) << c.name;
        EXPECT_FLOAT_EQ(home.session->currentMasterBpm(), c.bpm) << c.name;
        EXPECT_TRUE(home.session->sessionFile().isSessionRestored()) << c.name;
    }
}

// The restore tells the screens about the crossfader, the session and the
// decks, then each deck's Drift mode; its sync flags reach the mirror.
TEST(SessionFileTest, TheRestorePostsItsMessagesAndMirrorsTheSyncFlags)
{
    SessionFileHome home;
    home.writeFile(documentXml("crossfader=\"0.5\"",
        snapshotXml(0, kSavedTrackA)
            + "<snapshot deckpos=\"1\" sync=\"1\"><clip uid=\"00000034B0C0D0E2\"/></snapshot>"));
    home.update();
    home.session->sessionRestore().restoreSession();
    std::vector<uint32_t> types = home.update();
    std::vector<uint32_t> tail;
    for (uint32_t type : types)
        if (type == 34 || type == 123 || type == 15 || type == 205)
            tail.push_back(type);
    ASSERT_GE(tail.size(), 5u);
    const std::vector<uint32_t> last(tail.end() - 5, tail.end());
    EXPECT_EQ(last, (std::vector<uint32_t> { 34, 123, 15, 205, 205 }));
    auto crossfader = home.messagesOf(34);
    ASSERT_FALSE(crossfader.empty());
    float xfade = 0.0f;
    crossfader.back().getFloat("xfade", xfade);
    EXPECT_FLOAT_EQ(xfade, 0.5f);
    const auto& flags = home.session->assetMgr().history().m_mixer.syncFlags;
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 1);
}

// The filter keeps its first parameter and takes the record's second; other
// slots come back switched off and unlocked; bad records are skipped.
TEST(SessionFileTest, EffectRecordsAndTheFilterRule)
{
    SessionFileHome home;
    const std::string effects = "<efx effect=\"3\" on=\"1\" x=\"0.25\" y=\"0.5\" z=\"0.75\" hold=\"1\" slot=\"1\"/>"
                                "<efx effect=\"40\" on=\"1\" x=\"0.1\" slot=\"2\"/>"
                                "<efx effect=\"3\" on=\"1\" x=\"0.1\" slot=\"0\"/>"
                                "<efx effect=\"7\" on=\"1\" x=\"0.9\" y=\"0.8\" z=\"0.7\" slot=\"4\"/>";
    home.writeFile(documentXml(
        "", "<snapshot deckpos=\"0\"><clip uid=\"00000012A0B0C0D1\" restype=\"local\"/>" + effects + "</snapshot>"));
    // The filter as the load leaves it: 0.5, 0.5, 0.
    const float ownFirst = 0.5f;
    const float ownSecond = 0.5f;
    home.session->sessionRestore().restoreSession();
    zo::kesk::Track* track = nullptr;
    ASSERT_TRUE(home.session->mixSet().findTrack(0, track));
    const zo::kesk::EffectSlot& one = track->m_effects[1];
    EXPECT_EQ(one.GetType(), 3);
    EXPECT_FALSE(one.IsOn());
    EXPECT_FALSE(one.IsLocked());
    EXPECT_FLOAT_EQ(one.GetParameters()[1], 0.5f);
    EXPECT_NE(track->m_effects[2].GetType(), 40); // effect type out of range
    const zo::kesk::EffectSlot& filter = track->m_effects[4];
    EXPECT_FLOAT_EQ(filter.GetParameters()[0], ownFirst);
    EXPECT_FLOAT_EQ(filter.GetParameters()[1], 0.8f);
    EXPECT_FLOAT_EQ(filter.GetParameters()[2], ownSecond);
    EXPECT_FALSE(filter.IsOn());
}

// A file that cannot be used is kept aside before the next save writes the
// decks restored without it; what killed saves left beside it is removed.
TEST(SessionFileTest, AnUnusableSessionFileIsKeptAsideAndLeftoversRemoved)
{
    struct Case {
        const char* name;
        std::string text;
        std::uintmax_t size; // 0: as written
    };
    const Case cases[] = {
        { "not xml", "<document><set", 0 },
        { "a DOCTYPE", "<!DOCTYPE document [<!ENTITY e \"x\">]><document/>", 0 },
        { "too large", documentXml("bpm=\"99\"", snapshotXml(0, kSavedTrackA)),
            static_cast<std::uintmax_t>(zo::kesk::SessionFile::kMaxSessionFileBytes) + 1 },
        { "empty", "", 0 },
        { "another root element", "<settings><snapshotlist/></settings>", 0 },
    };
    const zo::vekit::FileAsideTime fixed(1800000000);
    zo::vekit::takeUnreadableFileNotices();
    for (const Case& c : cases) {
        SessionFileHome home;
        home.writeFile(c.text);
        if (c.size != 0)
            std::filesystem::resize_file(home.path(), c.size);
        const std::string leftover = home.path() + ".partial-Ab12Cd";
        // The running track list's, killed mid-write as well.
        const std::string listLeftover
            = (std::filesystem::path(home.path()).parent_path() / "RunningSession.xml.partial-Zx98Yw").string();
        const std::string kept = home.path() + ".backup";
        std::ofstream(leftover) << "<docu";
        std::ofstream(listLeftover) << "<docu";
        std::ofstream(kept) << "mine";
        testing_support::LogCapture log;
        home.session->sessionRestore().restoreSession();
        EXPECT_EQ(home.trackAt(0), 0u) << c.name;
        const std::string aside = home.path() + ".unreadable-2027-01-15T08:00:00";
        ASSERT_TRUE(std::filesystem::exists(aside)) << c.name;
        EXPECT_EQ(log.count("; kept it aside as " + aside), 1) << c.name;
        EXPECT_EQ(zo::vekit::takeUnreadableFileNotices().size(), 1u) << c.name;
        EXPECT_EQ(std::filesystem::file_size(aside), c.size != 0 ? c.size : c.text.size()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(leftover)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(listLeftover)) << c.name;
        EXPECT_TRUE(std::filesystem::exists(kept)) << c.name;
        home.load(0, home.idOf(kSavedTrackB));
        home.session->sessionFile().saveSession();
        EXPECT_NE(home.readFile().find("uid=\"00000034B0C0D0E2\""), std::string::npos) << c.name;
        EXPECT_EQ(std::filesystem::file_size(aside), c.size != 0 ? c.size : c.text.size()) << c.name;
    }
}

// A file of thousands of snapshots restores each deck from its last usable
// one, looking at each snapshot once.
TEST(SessionFileTest, ManySnapshotsRestoreTheLastUsableOfEachDeckQuickly)
{
    std::string snapshots;
    for (int i = 0; i < 4000; ++i)
        snapshots += snapshotXml(i % 2, i % 2 == 0 ? kSavedTrackB : kSavedTrackA);
    snapshots += snapshotXml(0, kSavedTrackA) + snapshotXml(0, 0x77) + snapshotXml(7, kSavedTrackA);
    SessionFileHome home;
    home.writeFile(documentXml("bpm=\"100\"", snapshots));
    const auto start = std::chrono::steady_clock::now();
    home.session->sessionRestore().restoreSession();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(home.trackAt(0), kSavedTrackA) << "the last snapshot of deck 0 names no track of the library";
    EXPECT_EQ(home.trackAt(1), kSavedTrackA);
    EXPECT_FLOAT_EQ(home.session->currentMasterBpm(), 100.0f);
    // Loading every snapshot's deck took minutes; reading them all takes a
    // fraction of a second in an optimised build.
    EXPECT_LT(seconds, 20.0);
}

// Snapshots whose tracks the library no longer has are passed over without
// a track record or a log line each: the file's many gone tracks are told
// in one line, and the usable snapshot before them is restored.
TEST(SessionFileTest, SnapshotsOfGoneTracksArePassedOverWithOneLine)
{
    std::string snapshots = snapshotXml(0, kSavedTrackA) + snapshotXml(1, kSavedTrackB);
    for (int i = 0; i < 3000; ++i)
        snapshots += snapshotXml(i % 2, 0x7700000000 + static_cast<uint64_t>(i));
    SessionFileHome home;
    home.writeFile(documentXml("", snapshots));
    testing_support::LogCapture log;
    home.session->sessionRestore().restoreSession();
    EXPECT_EQ(home.trackAt(0), kSavedTrackA);
    EXPECT_EQ(home.trackAt(1), kSavedTrackB);
    EXPECT_EQ(log.count("no longer in the library"), 1);
    EXPECT_EQ(log.count("Session file: the tracks of 3000 snapshots are no longer in the library; each such deck came "
                        "back from an earlier snapshot"),
        1);
}

// The line about gone tracks says what happened to the decks, and a deck
// saved empty is no gone track: a session whose other deck came back says
// nothing.
TEST(SessionFileTest, TheLineAboutGoneTracksSaysWhatBecameOfTheDecks)
{
    const std::string emptyDeck = "<snapshot deckpos=\"1\" sync=\"0\" keylock=\"1\"></snapshot>";
    struct Case {
        const char* name;
        std::string snapshots;
        std::string line; // empty: none
        uint64_t deck0;
    };
    const Case cases[] = {
        { "one deck saved empty", snapshotXml(0, kSavedTrackA) + emptyDeck, "", kSavedTrackA },
        { "a gone track, its deck empty", snapshotXml(0, 0x7700000001) + emptyDeck,
            "Session file: the tracks of 1 snapshots are no longer in the library; the deck at position 0 starts "
            "empty",
            0 },
        { "both gone", snapshotXml(0, 0x7700000001) + snapshotXml(1, 0x7700000002),
            "Session file: the tracks of 2 snapshots are no longer in the library; the decks at positions 0 and 1 "
            "start empty",
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFileHome home;
        home.writeFile(documentXml("", c.snapshots));
        testing_support::LogCapture log;
        home.session->sessionRestore().restoreSession();
        EXPECT_EQ(home.trackAt(0), c.deck0);
        EXPECT_EQ(log.count("no longer in the library"), c.line.empty() ? 0 : 1);
        if (!c.line.empty()) {
            EXPECT_EQ(log.count(c.line), 1);
        }
    }
}

namespace {

int64_t positionOf(DeckPlayer* player, const zo::kesk::SessionMgr& session)
{
    int64_t time = 0;
    int64_t ticks = 0;
    player->GetPosition(session.masterClock(), time, ticks);
    return time;
}

} // namespace

// Each deck comes back where it stood, paused; a track whose decoded copy
// is made only after the restore takes its position when its clip opens.
TEST(SessionFileTest, DecksComeBackAtTheirPlayPositionsPaused)
{
    constexpr uint64_t kUndecoded = 0x00000056C0D0E0F3;
    const std::vector<session_test::LibraryTrack> tracks
        = { { kSavedTrackA, 120.0f, true, 4 }, { kSavedTrackB, 100.0f, true, 4 }, { kUndecoded, 110.0f, false, 4 } };
    std::string text;
    {
        DeckHome home(tracks, readyLibrary());
        home.session->sessionRestore().restoreSession();
        home.load(0, home.idOf(kSavedTrackA));
        home.load(1, home.idOf(kSavedTrackB));
        home.deckAt(0)->getPlayer()->SetPosition(25000000); // 2.5 s
        home.session->sessionFile().saveSession();
        std::ifstream in(home.home.path() + "/Documents/.Private/session.xml");
        std::stringstream read;
        read << in.rdbuf();
        text = read.str();
    }
    EXPECT_NE(text.find("playtime=\"2.5\""), std::string::npos) << text;

    {
        DeckHome again(tracks, readyLibrary());
        std::ofstream(again.home.path() + "/Documents/.Private/session.xml") << text;
        again.session->sessionRestore().restoreSession();
        DeckPlayer* a = again.deckAt(0)->getPlayer();
        EXPECT_EQ(positionOf(a, *again.session), 25000000);
        EXPECT_FALSE(a->IsPlaying());
        EXPECT_EQ(positionOf(again.deckAt(1)->getPlayer(), *again.session), 0);
    }

    DeckHome waiting(tracks, readyLibrary());
    std::ofstream(waiting.home.path() + "/Documents/.Private/session.xml")
        << documentXml("", snapshotXml(0, kUndecoded, "playtime=\"3\""));
    waiting.session->sessionRestore().restoreSession();
    DeckPlayer* pending = waiting.deckAt(0)->getPlayer();
    ASSERT_EQ(pending->GetClipCount(), 0u) << "the decoded copy is not there yet";
    const AssetResID track = waiting.idOf(kUndecoded);
    testing_support::makeWav(waiting.session->assetMgr().getAssetCachePath(kUndecoded).c_str(), 4, 220.0);
    waiting.session->loader().reopenAwaitedClips(track);
    ASSERT_EQ(pending->GetClipCount(), 1u);
    EXPECT_EQ(positionOf(pending, *waiting.session), 30000000);
    EXPECT_EQ(pending->GetPositionTicks(), pending->TimeToTicks(30000000));
    EXPECT_FALSE(pending->IsPlaying());
}

// The play history's file is read with the library, on a thread of its own,
// and handed to the frames: the restore does not wait for it, the history is
// empty until it lands, and a quit meanwhile waits for it so that the file
// keeps what it held.
TEST(SessionFileTest, ThePlayHistoryIsReadWithTheLibraryAndTheRestoreDoesNotWaitForIt)
{
    using zo::kesk::UserHistory;
    using zo::kesk::UserHistoryEntry;
    SessionHome home;
    std::filesystem::create_directories(home.folders->getProfilesPath().c_str());
    const zo::vekit::String path = UserHistory::filePath(*home.folders);
    ASSERT_TRUE(zo::kesk::writeUserHistoryFile(
        path, { { 0xA, 1000, 400, 0, 0 }, { 0xB, 1000, 300, 1, 0 }, { 0xC, 1000, 200, 0, 0 } }, {}));
    SessionMgr& session = home.make();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> released { false };
    const auto release = [&] {
        if (!released.exchange(true))
            gate.set_value();
    };
    UserHistory& history = session.assetMgr().history();
    history.setFileReader([opened](const zo::vekit::String& file, std::vector<UserHistoryEntry>& out) {
        opened.wait();
        return zo::kesk::readUserHistoryFile(file, out);
    });
    home.initialize();

    // A restore held by the read is let go after a while, so that the test
    // fails instead of hanging.
    std::atomic<bool> returned { false };
    std::atomic<bool> stalled { false };
    std::thread watchdog([&] {
        if (!testing_support::waitUntil([&] { return returned.load(); }, std::chrono::seconds(20))) {
            stalled = true;
            release();
        }
    });
    session.sessionRestore().restoreSession();
    returned = true;
    watchdog.join();
    ASSERT_FALSE(stalled.load()) << "the restore waited for the play history's file";
    EXPECT_TRUE(history.loadedEntries().empty());
    home.update();
    EXPECT_TRUE(history.loadedEntries().empty()) << "still held";

    // Two tracks mixed meanwhile, then a quit: its save waits for the read,
    // and the file keeps what it held beside this run's two.
    for (const auto& [id, deck] : { std::pair<uint64_t, int32_t> { 0xD, 1 }, { 0xE, 0 } }) {
        const int32_t start = 2000 + deck * 100;
        history.onTrackLoaded(zo::vekit::String(zo::kesk::idToText(id).c_str()), start, deck);
        history.setLastActivity(start);
        history.tick(deck, start + 30);
        history.setLastActivity(start + 30);
    }
    std::thread disk(release);
    session.sessionFile().saveSession();
    disk.join();
    EXPECT_EQ(history.loadedEntries().size(), 3u);
    std::vector<UserHistoryEntry> kept;
    ASSERT_TRUE(zo::kesk::readUserHistoryFile(path, kept));
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.front().trackID, 0xAu);
    EXPECT_EQ(kept[3].trackID, 0xEu); // the tracks still on the decks, deck A first
    EXPECT_EQ(kept[4].trackID, 0xDu);
}
