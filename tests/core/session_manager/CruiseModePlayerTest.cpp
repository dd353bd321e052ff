#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/analysis/AnalysisArchives.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/session_manager/CruiseModePlayer.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/UIMessageType.h"

namespace {

using zo::kesk::AssetProperties;
using zo::kesk::CruiseLibrary;
using zo::kesk::CruiseModePlayer;
using zo::kesk::CuePoint;
using zo::vekit::String;
using zo::vekit::UIMessage;

constexpr int64_t kPlayerTestSecond = 10000000;

// A track of the fake library, by database index.
struct FakeTrack {
    uint64_t persistentID = 0;
    float bpm = 120.0f;
    int seconds = 200;
    int64_t anchorSamples = 0;
    std::vector<std::pair<int, int64_t>> hotCues; // index, position
    bool cached = true;
};

FakeTrack track(
    uint64_t persistentID, float bpm = 120.0f, int seconds = 200, std::vector<std::pair<int, int64_t>> hotCues = {})
{
    FakeTrack t;
    t.persistentID = persistentID;
    t.bpm = bpm;
    t.seconds = seconds;
    t.hotCues = std::move(hotCues);
    return t;
}

// One row of a fake list: its id, its name, and the track it stands for
// (none for a playlist row or a dangling entry).
struct FakeRow {
    int32_t id = 0;
    String name;
    std::optional<int32_t> track;
};

// "Now Playing" entries and root playlists over a table of tracks; lists
// are snapshots taken when they are created, as the library's are.
class FakeLibrary : public CruiseLibrary {
public:
    int32_t createList(uint32_t type) override
    {
        const int32_t id = m_nextList++;
        m_lists[id] = type == kNowPlaying ? nowPlaying : type == kRootPlaylists ? playlists : std::vector<FakeRow> {};
        return id;
    }
    int32_t createSubList(int32_t parentId, int32_t rowNumber) override
    {
        subLists.emplace_back(parentId, rowNumber);
        return createList(0);
    }
    void releaseList(int32_t listId) override
    {
        released.insert(listId);
        m_lists.erase(listId);
    }
    bool getListEntry(int32_t listId, int position, int32_t& rowNumber, AssetResID& row, String* name) override
    {
        const auto list = m_lists.find(listId);
        if (list == m_lists.end() || position < 0 || static_cast<size_t>(position) >= list->second.size())
            return false;
        rowNumber = position;
        row = AssetResID(list->second[static_cast<size_t>(position)].id, 16);
        if (name)
            *name = list->second[static_cast<size_t>(position)].name;
        return true;
    }
    bool resolveTrack(int32_t listId, int32_t rowNumber, AssetResID& track) override
    {
        const std::optional<int32_t> index = m_lists.at(listId).at(static_cast<size_t>(rowNumber)).track;
        if (!index || !tracks.count(*index))
            return false;
        track = AssetResID(*index, 1);
        return true;
    }
    bool getTrack(int32_t assetIndex, AssetProperties& out) override
    {
        const auto found = tracks.find(assetIndex);
        if (found == tracks.end())
            return false;
        const FakeTrack& t = found->second;
        out.m_persistentID = t.persistentID;
        out.setDurationMs(static_cast<uint32_t>(t.seconds) * 1000u);
        TrackAnalysisInfo info;
        info.setAutoBPM(t.bpm);
        info.setAutoDownbeat(t.anchorSamples);
        out.setAnalysisInfo(info, false);
        std::vector<CuePoint> cues;
        for (const auto& [index, position] : t.hotCues) {
            CuePoint cue;
            cue.m_hotCueIndex = index;
            cue.m_position = position;
            cues.push_back(cue);
        }
        out.setCuePoints(cues, false);
        return true;
    }
    bool needsCaching(int32_t assetIndex) override { return !tracks.count(assetIndex) || !tracks[assetIndex].cached; }
    void removeFromNowPlaying(int32_t entryId) override
    {
        std::erase_if(nowPlaying, [entryId](const FakeRow& row) { return row.id == entryId; });
    }

    std::map<int32_t, FakeTrack> tracks;
    std::vector<FakeRow> nowPlaying;
    std::vector<FakeRow> playlists;
    std::vector<std::pair<int32_t, int32_t>> subLists;
    std::set<int32_t> released;

private:
    std::map<int32_t, std::vector<FakeRow>> m_lists;
    int32_t m_nextList = 1;
};

// The commands the player sends and the messages it posts.
struct Recorder : ICCommandHandler {
    void handleCommand(Command& command) override { commands.push_back(command); }

    // Loads as (deck position, database index).
    std::vector<std::pair<int, int>> loads() const
    {
        std::vector<std::pair<int, int>> out;
        for (const Command& c : commands) {
            int position = -1;
            int index = -1;
            if (c.getType() == kCmdLoadTrack && c.getParam(Command::kKeyDeckPosition, position)
                && c.getParam(98, index))
                out.emplace_back(position, index);
        }
        return out;
    }
    // Hot cues as (deck id, cue index, time).
    std::vector<std::tuple<int, int, int64_t>> hotCues() const
    {
        std::vector<std::tuple<int, int, int64_t>> out;
        for (const Command& c : commands) {
            int deck = -1;
            int index = -1;
            int64_t time = -1;
            if (c.getType() == kCmdSetHotCueAt && c.getDeckId(deck) && c.getParam(39, index) && c.getParam(25, time))
                out.emplace_back(deck, index, time);
        }
        return out;
    }
    size_t count(uint32_t type) const
    {
        size_t n = 0;
        for (const UIMessage& m : messages)
            n += m.getType() == type ? 1 : 0;
        return n;
    }

    std::vector<Command> commands;
    std::vector<UIMessage> messages;
};

struct CruiseModePlayerTest : ::testing::Test {
    CruiseModePlayerTest()
        : folders(std::make_shared<zo::kesk::DirectoryMap>(String(home.path().c_str()), String("")))
        , library(std::make_shared<FakeLibrary>())
        , player(recorder, [this](const UIMessage& m) { recorder.messages.push_back(m); })
    {
    }

    void start() { player.start(library, folders); }

    // On, with a spare deck record (position 9, no track) and an empty
    // "Now Playing"; nothing recorded so far.
    void switchOn()
    {
        player.prepareTrackCues(9, 0, 99);
        player.setEnabled(true);
        ASSERT_TRUE(player.isEnabled());
        recorder.commands.clear();
    }

    const zo::kesk::CruiseDeck& deckAt(int32_t position) const
    {
        for (const zo::kesk::CruiseDeck* deck : player.decks())
            if (deck->position == position)
                return *deck;
        static const zo::kesk::CruiseDeck none { -1, 0, 0, -1, -1 };
        ADD_FAILURE() << "no deck record at " << position;
        return none;
    }

    // The last UI 141 as (enable, seconds).
    std::pair<bool, int> lastState() const
    {
        for (auto m = recorder.messages.rbegin(); m != recorder.messages.rend(); ++m) {
            if (m->getType() == kUIMsgCruiseState) {
                bool enable = false;
                int seconds = -1;
                m->getBool("enable", enable);
                m->getInt("seconds", seconds);
                return { enable, seconds };
            }
        }
        return { false, -1 };
    }

    void writeTransients(uint64_t persistentID, const std::vector<daz::dsp::Transient>& transients)
    {
        const String name = String::format("%08lX%08lX", static_cast<unsigned long>(persistentID >> 32),
            static_cast<unsigned long>(persistentID & 0xFFFFFFFFu));
        const std::string path
            = home.write(std::string(folders->getProfilesPath().c_str()).substr(home.path().size() + 1) + "/"
                    + zo::kesk::assetTransientsFileName(name).c_str(),
                "");
        ASSERT_TRUE(daz::dsp::writeTransientArchive(transients, path));
    }

    testing_support::ScratchFolder home;
    std::shared_ptr<zo::kesk::DirectoryMap> folders;
    std::shared_ptr<FakeLibrary> library;
    Recorder recorder;
    CruiseModePlayer player;
};

TEST_F(CruiseModePlayerTest, SwitchingOnNeedsAKnownDeckAndAlwaysReportsTheState)
{
    start();
    EXPECT_EQ(lastState(), std::make_pair(false, 180));
    library->nowPlaying = { { 71, String("a"), 5 } };
    library->tracks[5] = track(5);

    player.setEnabled(true); // no deck record yet
    EXPECT_FALSE(player.isEnabled());
    EXPECT_EQ(lastState(), std::make_pair(false, 180));
    EXPECT_TRUE(recorder.loads().empty());

    player.setEnabled(false); // off while off: reported again
    EXPECT_EQ(recorder.count(kUIMsgCruiseState), 3u);
}

TEST_F(CruiseModePlayerTest, TracksGoOntoTheDecksInTurnOnceTheNextDeckIsDecoded)
{
    start();
    library->tracks[1] = track(0x11);
    library->tracks[2] = track(0x12);
    for (int32_t index = 10; index < 14; ++index)
        library->tracks[index] = track(static_cast<uint64_t>(index));
    library->nowPlaying = { { 100, String("t10"), 10 }, { 101, String("t11"), 11 }, { 102, String("t12"), 12 },
        { 103, String("t13"), 13 } };
    player.prepareTrackCues(0, 1, 7);
    player.prepareTrackCues(1, 2, 8);

    player.setEnabled(true);
    EXPECT_TRUE(player.isEnabled());
    EXPECT_EQ(lastState(), std::make_pair(true, 180));
    EXPECT_EQ(recorder.loads(), (std::vector<std::pair<int, int>> { { 0, 10 } }));
    EXPECT_EQ(library->nowPlaying.size(), 3u);
    EXPECT_EQ(recorder.count(kUIMsgTrackListsChanged), 1u);

    // Deck 1's track is still decoding: frames pass without a load.
    library->tracks[2].cached = false;
    player.update();
    player.update();
    EXPECT_EQ(recorder.loads().size(), 1u);
    EXPECT_EQ(player.currentDeck(), 0);

    library->tracks[2].cached = true;
    player.update();
    EXPECT_EQ(recorder.loads().back(), std::make_pair(0, 11));
    EXPECT_EQ(player.currentDeck(), 1);
    player.update();
    EXPECT_EQ(recorder.loads().back(), std::make_pair(1, 12));
    EXPECT_EQ(player.currentDeck(), 0);

    // Switched off: frames load nothing more.
    player.setEnabled(false);
    player.update();
    EXPECT_EQ(recorder.loads().size(), 3u);
    EXPECT_EQ(library->nowPlaying.size(), 1u);
}

TEST_F(CruiseModePlayerTest, OneDeckTakesEveryTrackAndAnEmptyListLoadsNothing)
{
    start();
    library->tracks[1] = track(1);
    library->tracks[10] = track(10);
    player.prepareTrackCues(0, 1, 7);

    player.setEnabled(true); // "Now Playing" is empty: on, nothing loaded
    EXPECT_TRUE(player.isEnabled());
    EXPECT_EQ(recorder.count(kUIMsgTrackListsChanged), 0u);
    player.update();
    EXPECT_TRUE(recorder.loads().empty());

    library->nowPlaying = { { 100, String("a"), 10 }, { 101, String("b"), 10 } };
    player.refreshList();
    player.update();
    player.update();
    EXPECT_EQ(recorder.loads(), (std::vector<std::pair<int, int>> { { 0, 10 }, { 0, 10 } }));

    player.setEnabled(true); // on while on: nothing loaded, reported again
    EXPECT_EQ(recorder.loads().size(), 2u);
    EXPECT_EQ(lastState(), std::make_pair(true, 180));
}

TEST_F(CruiseModePlayerTest, AnEntryWithoutTrackStillLeavesNowPlaying)
{
    start();
    library->tracks[1] = track(1);
    library->nowPlaying = { { 100, String("gone"), 99 }, { 101, String("b"), 1 } };
    player.prepareTrackCues(0, 1, 7);
    recorder.commands.clear();

    player.setEnabled(true);
    EXPECT_TRUE(recorder.loads().empty()); // no command 183
    EXPECT_EQ(library->nowPlaying.size(), 1u);
    EXPECT_EQ(library->nowPlaying[0].id, 101);
    EXPECT_EQ(recorder.count(kUIMsgTrackListsChanged), 1u);
    // The rebuilt list offers the next entry.
    player.update();
    EXPECT_EQ(recorder.loads(), (std::vector<std::pair<int, int>> { { 0, 1 } }));
}

TEST_F(CruiseModePlayerTest, APlaylistIsChosenByItsExactNameUnderTheRoot)
{
    start();
    library->playlists = { { 1, String("Cruisetest"), std::nullopt }, { 2, String("cruisetest"), std::nullopt },
        { 3, String("cruisetest"), std::nullopt } };
    player.selectPlaylistByName(String("cruisetest"));
    ASSERT_EQ(library->subLists.size(), 1u);
    EXPECT_EQ(library->subLists[0].second, 1); // the first match wins
    const int32_t chosen = player.namedList();
    EXPECT_NE(chosen, 0);

    player.selectPlaylistByName(String("none"));
    EXPECT_EQ(player.namedList(), 0);
    EXPECT_TRUE(library->released.count(chosen)); // the list kept before is released
    EXPECT_EQ(library->subLists.size(), 1u);
}

TEST_F(CruiseModePlayerTest, TheWorkerWaitsUntilWakeAndIsJoined)
{
    start();
    for (int i = 0; i < 2000 && !player.isWorkerRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(player.isWorkerRunning());
    player.wake();
    EXPECT_FALSE(player.isWorkerRunning());
    player.wake(); // a second stop does nothing
}

TEST_F(CruiseModePlayerTest, StoredHotCuesZeroAndSevenAreTheMixPoints)
{
    start();
    switchOn();
    library->tracks[1] = track(0xABC, 120.0f, 200, { { 0, 12 * kPlayerTestSecond }, { 7, 150 * kPlayerTestSecond } });
    player.prepareTrackCues(0, 1, 7);
    const zo::kesk::CruiseDeck& deck = deckAt(0);
    EXPECT_EQ(deck.mixIn, 12 * kPlayerTestSecond);
    EXPECT_EQ(deck.mixOut, 150 * kPlayerTestSecond);
    EXPECT_TRUE(recorder.commands.empty());
}

TEST_F(CruiseModePlayerTest, MixPointsFromTheTransientFile)
{
    start();
    // 120 BPM: bars of 2 s. Nothing in bars 0..3, a downbeat worth 5 in
    // bars 4..8: the mix-in is bar 4 (8 s); nine bars are too few for a
    // mix-out, which stays at 180 s.
    std::vector<daz::dsp::Transient> jump;
    for (int bar = 4; bar <= 8; ++bar)
        jump.push_back({ bar * 2.0, 5.0f / 3.0f, 0.0f });
    writeTransients(0x1234, jump);
    library->tracks[1] = track(0x1234);
    player.prepareTrackCues(0, 1, 7);
    EXPECT_EQ(deckAt(0).mixIn, 8 * kPlayerTestSecond);
    EXPECT_EQ(deckAt(0).mixOut, 180 * kPlayerTestSecond);
    // Off, the user's hot cues are left alone.
    EXPECT_TRUE(recorder.hotCues().empty());
    switchOn();
    player.prepareTrackCues(0, 1, 7);
    EXPECT_EQ(recorder.hotCues(), (std::vector<std::tuple<int, int, int64_t>> { { 7, 0, 8 * kPlayerTestSecond } }));

    // Only cue 0 stored: it is sent again, and the mix-out is computed
    // (loud bars 0..11, quiet 12..19: bar 15, 30 s).
    std::vector<daz::dsp::Transient> drop;
    for (int bar = 0; bar < 20; ++bar)
        drop.push_back({ bar * 2.0, bar < 12 ? 1.0f : 0.1f, 0.0f });
    writeTransients(0x5678, drop);
    library->tracks[2] = track(0x5678, 120.0f, 40, { { 0, 3 * kPlayerTestSecond } });
    recorder.commands.clear();
    player.prepareTrackCues(1, 2, 8);
    EXPECT_EQ(recorder.hotCues(),
        (std::vector<std::tuple<int, int, int64_t>> {
            { 8, 0, 3 * kPlayerTestSecond }, { 8, 7, 30 * kPlayerTestSecond } }));

    // A loud ending keeps the default mix-out and sends no mix-out.
    std::vector<daz::dsp::Transient> loud = drop;
    for (int bar = 20; bar < 24; ++bar)
        loud.push_back({ bar * 2.0, 1.0f, 0.0f });
    writeTransients(0x9ABC, loud);
    library->tracks[3] = track(0x9ABC, 120.0f, 48, { { 0, 3 * kPlayerTestSecond } });
    recorder.commands.clear();
    player.prepareTrackCues(1, 3, 8);
    EXPECT_EQ(deckAt(1).mixOut, 28 * kPlayerTestSecond);
    EXPECT_EQ(recorder.hotCues(), (std::vector<std::tuple<int, int, int64_t>> { { 8, 0, 3 * kPlayerTestSecond } }));
}

TEST_F(CruiseModePlayerTest, TracksWithoutTempoFileOrLengthGetSafeDefaults)
{
    start();
    switchOn(); // defaults are never sent
    struct Case {
        const char* what;
        FakeTrack track;
        const char* fileText; // null: no file
        int64_t mixIn;
        int64_t mixOut;
    };
    const Case cases[] = {
        { "no tempo", track(0x21, 0.0f), nullptr, 0, 0 },
        { "no transient file", track(0x22), nullptr, 20 * kPlayerTestSecond, 180 * kPlayerTestSecond },
        { "an unreadable transient file", track(0x23), "22 serialization::archive 15 0 0 0 0 9", 20 * kPlayerTestSecond,
            180 * kPlayerTestSecond },
        // Shorter than 20 s: the mix-out is the start, not far past the end.
        { "a 10 s track", track(0x24, 120.0f, 10), nullptr, 20 * kPlayerTestSecond, 0 },
    };
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fileText) {
            const String name = String::format("%08lX%08lX", 0ul, static_cast<unsigned long>(c.track.persistentID));
            home.write(std::string(folders->getProfilesPath().c_str()).substr(home.path().size() + 1) + "/"
                    + zo::kesk::assetTransientsFileName(name).c_str(),
                c.fileText);
        }
        library->tracks[index] = c.track;
        player.prepareTrackCues(0, index, 7);
        EXPECT_EQ(deckAt(0).mixIn, c.mixIn);
        EXPECT_EQ(deckAt(0).mixOut, c.mixOut);
        ++index;
    }
    // A deck without a known track: everything at 0, still a record.
    player.prepareTrackCues(1, 999, 8);
    EXPECT_EQ(player.decks().count(), 3u);
    EXPECT_EQ(deckAt(1).mixOut, 0);
    EXPECT_TRUE(recorder.commands.empty());
}

} // namespace
