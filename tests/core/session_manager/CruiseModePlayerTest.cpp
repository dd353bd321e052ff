#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/analysis/AnalysisArchives.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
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
    String title;
    int64_t anchorSamples = 0;
    std::vector<std::pair<int, int64_t>> hotCues; // index, position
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
        out.m_title = t.title;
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
    void removeFromNowPlaying(int32_t entryId) override
    {
        std::erase_if(nowPlaying, [entryId](const FakeRow& row) { return row.id == entryId; });
        removed.push_back(entryId);
    }

    std::map<int32_t, FakeTrack> tracks;
    std::vector<FakeRow> nowPlaying;
    std::vector<FakeRow> playlists;
    std::vector<std::pair<int32_t, int32_t>> subLists;
    std::set<int32_t> released;
    std::vector<int32_t> removed; // "Now Playing" entry ids, in the order removed

private:
    std::map<int32_t, std::vector<FakeRow>> m_lists;
    int32_t m_nextList = 1;
};

// The commands the player sends and the messages it posts.
struct Recorder : ICCommandHandler {
    void handleCommand(Command& command) override
    {
        commands.push_back(command);
        if (onCommand)
            onCommand(command);
    }

    // Loads as (deck position, database index).
    std::vector<std::pair<int, int>> loads() const
    {
        std::vector<std::pair<int, int>> out;
        for (const Command& c : commands) {
            int position = -1;
            int index = -1;
            if (c.getType() == kCmdLoadTrack && c.getParam(Command::kKeyDeckPosition, position)
                && c.getParam(CommandKey::kDatabaseIndex, index))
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
            if (c.getType() == kCmdSetHotCueAt && c.getDeckId(deck) && c.getParam(CommandKey::kPad, index)
                && c.getParam(CommandKey::kTrackTime, time))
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
    std::function<void(Command&)> onCommand;
};

// Two decks as the session runs them for the player: a load (`kCmdLoadTrack`)
// puts the library track on the deck and registers it with the player, as
// every load of the session does; the deck is ready at once unless told
// otherwise. Time passes in steps of one frame; a playing deck ends at its
// track's end. What the player does to the decks is kept as one line each.
// With checkFiles, a load onto a deck holding a track first waits some
// frames for its file's check, as the session's does. A track whose file is
// gone is then refused (the deck keeps its track); loaded onto an empty deck
// it fails to decode some frames later, and the session empties the deck.
class FakeDecks : public zo::kesk::CruiseDecks {
public:
    struct Deck {
        int32_t deckId = 0;
        int32_t track = 0;
        bool loaded = false;
        bool ready = false;
        bool playing = false;
        int64_t time = 0;
        int64_t length = 0;
    };

    FakeDecks(FakeLibrary& library, CruiseModePlayer& player)
        : m_library(library)
        , m_player(player)
    {
    }

    bool state(int32_t position, zo::kesk::CruiseDeckState& out) override
    {
        out = {};
        const auto found = decks.find(position);
        if (found == decks.end())
            return false;
        const Deck& d = found->second;
        out.loaded = d.loaded;
        out.ready = d.ready;
        out.decoded = d.ready;
        out.playing = d.playing;
        out.deckId = d.deckId;
        out.assetIndex = d.loaded ? d.track : 0;
        if (pendingLoads.count(position)) {
            out.loadPending = true;
            out.ready = false;
            out.decoded = false;
        }
        out.time = d.time;
        out.timeLeft = std::max<int64_t>(0, d.length - d.time);
        return true;
    }
    int64_t outputTime() override { return now; }
    void pause(int32_t position) override
    {
        decks[position].playing = false;
        startsAt.erase(position);
        log.push_back("pause " + std::to_string(position));
    }
    // The deck starts at the frame that reaches the time, from that time on.
    bool playAt(int32_t position, int64_t time) override
    {
        if (!startsAhead || decks[position].playing || startsAt.count(position))
            return false;
        startsAt[position] = time;
        scheduled.emplace_back(position, time);
        return true;
    }
    void moveCrossfaderAt(int64_t start, int64_t length, float from, float to) override
    {
        moves.push_back({ start, length, from, to });
    }
    void endCrossfaderMove() override { ++movesEnded; }
    // The crossfader's side gains at the output time: the engine's move while
    // one runs, else the last value sent.
    float crossfaderAt(int64_t time) const
    {
        if (moves.size() > static_cast<size_t>(movesEnded)) {
            const Move& move = moves.back();
            const double progress
                = move.length <= 0 ? 1.0 : std::clamp(static_cast<double>(time - move.start) / move.length, 0.0, 1.0);
            return static_cast<float>(move.from + (move.to - move.from) * progress);
        }
        return crossfader.empty() ? 0.0f : crossfader.back();
    }

    void execute(const Command& c)
    {
        int value = 0;
        bool flag = false;
        int64_t time = 0;
        float fader = 0.0f;
        const int32_t position = positionOf(c);
        switch (c.getType()) {
        case kCmdLoadTrack: {
            c.getParam(Command::kKeyDeckPosition, value);
            int32_t index = 0;
            c.getParam(CommandKey::kDatabaseIndex, index);
            log.push_back("load " + std::to_string(value) + " " + std::to_string(index));
            if (checkFiles && decks[value].loaded)
                pendingLoads[value] = { index, kCheckFrames };
            else
                putOnDeck(value, index);
            break;
        }
        case kCmdSetDeckTime:
            c.getParam(CommandKey::kTrackTime, time);
            decks[position].time = time;
            log.push_back("time " + std::to_string(position) + " " + std::to_string(time / kPlayerTestSecond));
            break;
        case kCmdSetSync:
            c.getParam(CommandKey::kEnable, flag);
            log.push_back(std::string("sync ") + std::to_string(position) + (flag ? " on" : " off"));
            break;
        case kCmdPlay:
            start(position);
            break;
        case kCmdSetCrossfader:
            c.getParam(CommandKey::kCrossfader, fader);
            c.getParam(CommandKey::kFinalUpdate, flag);
            crossfader.push_back(fader);
            if (flag)
                log.push_back("crossfader " + std::to_string(static_cast<int>(fader)));
            break;
        default:
            break;
        }
    }

    void start(int32_t position)
    {
        played.emplace_back(decks[position].track,
            std::any_of(decks.begin(), decks.end(), [](const auto& other) { return other.second.playing; }));
        decks[position].playing = true;
        log.push_back("play " + std::to_string(position));
    }

    // One frame of 1/60 s... rounded to 100 ns; the player steps after it
    // unless held (a main thread late for its frames).
    void frame(bool held = false)
    {
        finishChecksAndDecodings();
        now += kFrame;
        for (auto it = startsAt.begin(); it != startsAt.end();) {
            if (it->second > now) {
                ++it;
                continue;
            }
            start(it->first);
            decks[it->first].time -= now - kFrame > it->second ? 0 : kFrame - (now - it->second);
            it = startsAt.erase(it);
        }
        for (auto& [position, d] : decks) {
            if (!d.playing)
                continue;
            d.time += kFrame;
            if (d.time >= d.length) {
                d.time = d.length;
                d.playing = false;
            }
        }
        if (!held)
            m_player.update();
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }
    // Frames until the log has grown by a line with that text, at most n.
    bool runUntil(const std::string& line, int n = 60 * 600)
    {
        for (int i = 0; i < n; ++i) {
            if (std::find(log.begin(), log.end(), line) != log.end())
                return true;
            frame();
        }
        return false;
    }

    static constexpr int64_t kFrame = 166667;
    static constexpr int kCheckFrames = 3;
    struct Move {
        int64_t start = 0;
        int64_t length = 0;
        float from = 0.0f;
        float to = 0.0f;
    };
    std::vector<Move> moves; // crossfader moves scheduled on the engine's clock
    int movesEnded = 0;
    std::map<int32_t, int64_t> startsAt; // scheduled starts by position
    std::vector<std::pair<int32_t, int64_t>> scheduled; // every start scheduled: position, output time
    bool startsAhead = true; // the decks take scheduled starts
    std::map<int32_t, Deck> decks;
    std::vector<std::string> log;
    std::vector<float> crossfader; // every value sent
    int64_t now = 0;
    bool readyOnLoad = true;
    bool checkFiles = false;
    std::set<int32_t> unreadable; // tracks whose files are gone
    // Each play: the track, and whether another deck was playing then.
    std::vector<std::pair<int32_t, bool>> played;

private:
    struct Pending {
        int32_t track = 0;
        int framesLeft = 0;
    };

    void putOnDeck(int32_t position, int32_t index)
    {
        Deck& d = decks[position];
        d = Deck { m_nextDeckId++, index, true, readyOnLoad && !unreadable.count(index), false, 0,
            m_library.tracks.at(index).seconds * kPlayerTestSecond };
        failingDecodes.erase(position);
        if (unreadable.count(index))
            failingDecodes[position] = kCheckFrames;
        m_player.prepareTrackCues(position, index, d.deckId);
    }

    void finishChecksAndDecodings()
    {
        for (auto it = pendingLoads.begin(); it != pendingLoads.end();) {
            if (--it->second.framesLeft > 0) {
                ++it;
                continue;
            }
            const auto [position, load] = *it;
            it = pendingLoads.erase(it);
            if (unreadable.count(load.track))
                log.push_back("refused " + std::to_string(position) + " " + std::to_string(load.track));
            else
                putOnDeck(position, load.track);
        }
        for (auto it = failingDecodes.begin(); it != failingDecodes.end();) {
            if (--it->second > 0) {
                ++it;
                continue;
            }
            const int32_t position = it->first;
            it = failingDecodes.erase(it);
            decks[position] = Deck { m_nextDeckId++ };
            log.push_back("emptied " + std::to_string(position));
            m_player.prepareTrackCues(position, 0, decks[position].deckId);
        }
    }

    std::map<int32_t, Pending> pendingLoads;
    std::map<int32_t, int> failingDecodes; // position, frames until its decoding fails

    int32_t positionOf(const Command& c) const
    {
        int id = 0;
        if (!c.getDeckId(id))
            return -1;
        for (const auto& [position, d] : decks)
            if (d.deckId == id)
                return position;
        return -1;
    }

    FakeLibrary& m_library;
    CruiseModePlayer& m_player;
    int32_t m_nextDeckId = 1;
};

struct CruiseModePlayerTest : ::testing::Test {
    CruiseModePlayerTest()
        : folders(std::make_shared<zo::kesk::DirectoryMap>(String(home.path().c_str()), String("")))
        , library(std::make_shared<FakeLibrary>())
        , player(recorder, [this](const UIMessage& m) { recorder.messages.push_back(m); })
        , decks(std::make_shared<FakeDecks>(*library, player))
    {
        recorder.onCommand = [this](const Command& c) { decks->execute(c); };
    }

    void start() { player.start(library, folders, decks); }

    // Started, both decks known (empty, as the session's decks are before
    // their first load), tracks 10.. of 30 s at 120 BPM with their mix-in at
    // 4 s and mix-out at 20 s queued under entry ids 100..
    void queueTracks(int count)
    {
        start();
        player.prepareTrackCues(0, 0, 0);
        player.prepareTrackCues(1, 0, 0);
        for (int i = 0; i < count; ++i) {
            library->tracks[10 + i] = track(static_cast<uint64_t>(10 + i), 120.0f, 30,
                { { 0, 4 * kPlayerTestSecond }, { 7, 20 * kPlayerTestSecond } });
            library->tracks[10 + i].title = String::format("Song %d", 10 + i);
            library->nowPlaying.push_back({ 100 + i, String("t"), 10 + i });
        }
    }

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

    // The "ivalue" of the last `kUIMsgCruiseState`: 1 while on with an
    // empty queue; -1 without one.
    int lastQueueEmpty() const
    {
        for (auto m = recorder.messages.rbegin(); m != recorder.messages.rend(); ++m) {
            if (m->getType() == kUIMsgCruiseState) {
                int empty = -1;
                m->getInt("ivalue", empty);
                return empty;
            }
        }
        return -1;
    }

    // The last `kUIMsgCruiseState` as (enable, seconds).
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
    std::shared_ptr<FakeDecks> decks;
};

// A player not started has no decks and stays off; a started one switched on
// before any deck has loaded takes the two empty decks (a queue made on a
// fresh screen plays). The state is reported every time.
TEST_F(CruiseModePlayerTest, SwitchingOnBeforeAnyLoadStartsOnTheEmptyDecksAndAlwaysReportsTheState)
{
    player.setEnabled(true); // not started
    EXPECT_FALSE(player.isEnabled());
    EXPECT_EQ(recorder.count(kUIMsgCruiseState), 1u);

    start();
    EXPECT_EQ(lastState(), std::make_pair(false, 180));
    library->nowPlaying = { { 71, String("a"), 5 } };
    library->tracks[5] = track(5);

    player.setEnabled(true); // no deck record yet
    EXPECT_TRUE(player.isEnabled());
    EXPECT_EQ(lastState(), std::make_pair(true, 180));
    EXPECT_EQ(recorder.loads(), (std::vector<std::pair<int, int>> { { 0, 5 } }));
    EXPECT_EQ(player.decks().count(), 2u);

    player.setEnabled(false);
    player.setEnabled(false); // off while off: reported again
    EXPECT_EQ(lastState(), std::make_pair(false, 180));
    EXPECT_EQ(recorder.count(kUIMsgCruiseState), 5u);
}

TEST_F(CruiseModePlayerTest, PlaysTheListThroughWithACrossfadeAtEachMixOut)
{
    queueTracks(3);
    player.setMixSeconds(8);
    decks->readyOnLoad = false; // the first track is still decoding

    player.setEnabled(true);
    EXPECT_EQ(player.stage(), CruiseModePlayer::Stage::kStarting);
    decks->frames(10);
    EXPECT_EQ(decks->log, (std::vector<std::string> { "load 0 10" }));
    // Every loaded track carries its mix points.
    EXPECT_EQ(deckAt(0).mixIn, 4 * kPlayerTestSecond);
    EXPECT_EQ(deckAt(0).mixOut, 20 * kPlayerTestSecond);

    // Decoded: on air from its start, alone on the crossfader; the next
    // track waits on the other deck at its mix-in, synced.
    decks->readyOnLoad = true;
    decks->decks[0].ready = true;
    decks->frames(2);
    EXPECT_EQ(decks->log,
        (std::vector<std::string> {
            "load 0 10", "crossfader -1", "sync 0 on", "play 0", "load 1 11", "time 1 4", "sync 1 on" }));
    EXPECT_EQ(player.onAirDeck(), 0);
    EXPECT_EQ(decks->decks[0].time, FakeDecks::kFrame); // played from its start

    // At the mix-out (20 s) the next track starts and the crossfader moves
    // over the 8 s of the mix length; then the first deck stops and takes
    // the third track.
    decks->log.clear();
    ASSERT_TRUE(decks->runUntil("play 1"));
    EXPECT_GE(decks->decks[0].time, 20 * kPlayerTestSecond);
    EXPECT_LT(decks->decks[0].time, 20 * kPlayerTestSecond + 2 * FakeDecks::kFrame);
    const int64_t fadeStart = decks->now;
    decks->crossfader.clear();
    ASSERT_TRUE(decks->runUntil("pause 0"));
    EXPECT_NEAR(static_cast<double>(decks->now - fadeStart), 8.0 * kPlayerTestSecond, 2.0 * FakeDecks::kFrame);
    EXPECT_TRUE(std::is_sorted(decks->crossfader.begin(), decks->crossfader.end()));
    EXPECT_GT(decks->crossfader.size(), 400u); // every frame of the fade
    EXPECT_EQ(decks->crossfader.back(), 1.0f);
    decks->frame();
    EXPECT_EQ(decks->log,
        (std::vector<std::string> { "play 1", "crossfader 1", "pause 0", "load 0 12", "time 0 4", "sync 0 on" }));
    EXPECT_EQ(player.onAirDeck(), 1);
    EXPECT_TRUE(decks->decks[1].playing);

    // Track 2 went in at 4 s: its mix-out (20 s) comes 16 s later; the fade
    // back runs from +1 to -1.
    decks->log.clear();
    decks->crossfader.clear();
    ASSERT_TRUE(decks->runUntil("pause 1"));
    EXPECT_EQ(decks->log, (std::vector<std::string> { "play 0", "crossfader -1", "pause 1" }));
    EXPECT_TRUE(std::is_sorted(decks->crossfader.rbegin(), decks->crossfader.rend()));

    // "Now Playing" is empty: the last track plays to its end, then the
    // player switches itself off and says so.
    EXPECT_TRUE(player.isEnabled());
    decks->log.clear();
    decks->frames(60 * 30);
    EXPECT_FALSE(decks->decks[0].playing);
    EXPECT_TRUE(decks->log.empty());
    EXPECT_FALSE(player.isEnabled());
    EXPECT_EQ(lastState(), std::make_pair(false, 8));
    EXPECT_EQ(recorder.count(kUIMsgTrackListsChanged), 3u);
}

TEST_F(CruiseModePlayerTest, TheFadeIsTheMixLengthCappedByWhatIsLeftOfTheOutgoingTrack)
{
    struct Case {
        const char* what;
        int mixSeconds;
        int outgoingSeconds; // the length of the first track, mix-out at 20 s
        int readyAfterSeconds; // when the second track is decoded, from the start
        double fadeSeconds; // from the second track's play to the first's stop
    };
    const Case cases[] = {
        { "the mix length", 6, 40, 0, 6.0 },
        { "what is left of the track", 12, 25, 0, 5.0 },
        { "a mix length of 0 is a cut", 0, 40, 0, 0.0 },
        // The next track is decoded 2 s after the mix-out: it starts then,
        // with the 3 s left.
        { "a late next track", 10, 25, 22, 3.0 },
        // Decoded only after the first track has ended: it comes in at once.
        { "a next track later than the end", 10, 25, 27, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library->nowPlaying.clear();
        decks->decks.clear();
        decks->log.clear();
        queueTracks(2);
        library->tracks[10].seconds = c.outgoingSeconds;
        player.setMixSeconds(c.mixSeconds);
        player.setEnabled(true);
        decks->frames(1);
        ASSERT_TRUE(decks->decks[0].playing);
        if (c.readyAfterSeconds > 0) {
            decks->decks[1].ready = false;
            // Cued only once decoded.
            decks->frames(c.readyAfterSeconds * 60 - 1);
            EXPECT_EQ(std::count(decks->log.begin(), decks->log.end(), "time 1 4"), 0);
            decks->decks[1].ready = true;
        }
        decks->log.clear();
        ASSERT_TRUE(decks->runUntil("play 1"));
        const int64_t start = decks->now;
        ASSERT_TRUE(decks->runUntil("crossfader 1"));
        EXPECT_NEAR(static_cast<double>(decks->now - start) / kPlayerTestSecond, c.fadeSeconds, 0.05);
        EXPECT_FALSE(decks->decks[0].playing);
        EXPECT_TRUE(decks->decks[1].playing);
        player.setEnabled(false);
    }
}

// A main thread held from before the mix-out to past the playing track's end
// (a busy machine): the next track still starts at the mix-out and the
// crossfader still moves over to it, on the engine's clock, so that some deck
// is heard at every moment. A deck that cannot start ahead starts from the
// first frame at the mix-out, as a late frame allows.
TEST_F(CruiseModePlayerTest, TheHandOverComesOnTimeWhileTheMainThreadIsHeld)
{
    // Whether a playing deck is heard through the crossfader at the moment.
    const auto heard = [&] {
        const float x = decks->crossfaderAt(decks->now);
        return (decks->decks[0].playing && 1.0f - x > 0.0f) || (decks->decks[1].playing && 1.0f + x > 0.0f);
    };
    for (const bool startsAhead : { true, false }) {
        SCOPED_TRACE(startsAhead ? "started ahead" : "no start ahead");
        library->nowPlaying.clear();
        decks->decks.clear();
        decks->moves.clear();
        decks->movesEnded = 0;
        decks->startsAhead = startsAhead;
        queueTracks(2);
        player.setMixSeconds(8);
        player.setEnabled(true);
        decks->frames(1);
        ASSERT_TRUE(decks->decks[0].playing);
        // Frames go on until 3 s before the mix-out (20 s), then none comes
        // until the first track (30 s) has ended.
        while (decks->decks[0].time < 17 * kPlayerTestSecond)
            decks->frame();
        const int64_t mixOutAt = decks->now + (20 * kPlayerTestSecond - decks->decks[0].time);
        bool silent = false;
        for (int i = 0; i < 60 * 14; ++i) {
            decks->frame(true);
            silent = silent || !heard();
        }
        if (!startsAhead) {
            // The old way: nothing happens without frames.
            EXPECT_FALSE(decks->decks[1].playing);
            EXPECT_TRUE(silent);
            ASSERT_TRUE(decks->runUntil("play 1", 2));
            player.setEnabled(false);
            continue;
        }
        EXPECT_FALSE(silent);
        ASSERT_EQ(decks->scheduled.size(), 1u);
        EXPECT_EQ(decks->scheduled.back(), std::make_pair(1, mixOutAt));
        ASSERT_EQ(decks->moves.size(), 1u);
        EXPECT_EQ(decks->moves.back().start, mixOutAt);
        EXPECT_EQ(decks->moves.back().length, 8 * kPlayerTestSecond);
        EXPECT_EQ(decks->moves.back().from, -1.0f);
        EXPECT_EQ(decks->moves.back().to, 1.0f);
        // The second track went in at its mix-in (4 s) at the mix-out.
        EXPECT_TRUE(decks->decks[1].playing);
        EXPECT_NEAR(static_cast<double>(decks->decks[1].time - 4 * kPlayerTestSecond),
            static_cast<double>(decks->now - mixOutAt), 1.0);
        // The first frame after the hold ends the fade and hands the
        // crossfader back to the mixer, on the incoming side.
        decks->frame();
        EXPECT_EQ(decks->movesEnded, 1);
        EXPECT_EQ(decks->crossfader.back(), 1.0f);
        EXPECT_EQ(player.onAirDeck(), 1);
        player.setEnabled(false);
        decks->scheduled.clear();
    }
}

TEST_F(CruiseModePlayerTest, SwitchedOffInAFadeTheIncomingDeckTakesOverAtOnce)
{
    queueTracks(3);
    player.setMixSeconds(8);
    player.setEnabled(true);
    ASSERT_TRUE(decks->runUntil("play 1"));
    decks->frames(60 * 3);
    decks->log.clear();

    player.setEnabled(false);
    EXPECT_EQ(decks->log, (std::vector<std::string> { "crossfader 1", "pause 0" }));
    EXPECT_TRUE(decks->decks[1].playing);
    EXPECT_EQ(player.stage(), CruiseModePlayer::Stage::kOff);
    EXPECT_EQ(lastState(), std::make_pair(false, 8));
    // Nothing more happens, and the third track stays queued.
    decks->frames(60 * 30);
    EXPECT_EQ(decks->log.size(), 2u);
    EXPECT_EQ(library->nowPlaying.size(), 1u);
}

TEST_F(CruiseModePlayerTest, SwitchedOnWhileADeckPlaysTheMixGoesOnFromThatDeck)
{
    queueTracks(2);
    library->tracks[5] = track(5, 120.0f, 60);
    decks->execute([] {
        Command load(kCmdLoadTrack);
        load.setParam(Command::kKeyDeckPosition, 1);
        load.setParam(CommandKey::kDatabaseIndex, 5);
        return load;
    }());
    decks->decks[1].playing = true;
    decks->decks[1].time = 10 * kPlayerTestSecond;
    decks->log.clear();

    player.setEnabled(true);
    EXPECT_EQ(player.onAirDeck(), 1);
    decks->frames(1);
    EXPECT_EQ(decks->log, (std::vector<std::string> { "load 0 10", "time 0 4", "sync 0 on" }));
    // The playing track's mix-out is the default: a quarter of its 60 s
    // before its end, on the bar (45 s to 46 s).
    ASSERT_TRUE(decks->runUntil("play 0"));
    EXPECT_NEAR(static_cast<double>(decks->decks[1].time) / kPlayerTestSecond, 46.0, 0.05);
}

TEST_F(CruiseModePlayerTest, WaitsForATrackWhenNowPlayingIsEmptyAndSkipsEntriesWithoutTrack)
{
    queueTracks(0);
    player.setEnabled(true); // "Now Playing" is empty: on, nothing loaded
    EXPECT_TRUE(player.isEnabled());
    EXPECT_EQ(player.stage(), CruiseModePlayer::Stage::kWaitingForTrack);
    EXPECT_EQ(lastQueueEmpty(), 1) << "the screens say that nothing is queued";
    EXPECT_EQ(recorder.count(kUIMsgTrackListsChanged), 0u);
    decks->frames(120);
    EXPECT_TRUE(decks->log.empty());

    // Queued later, behind an entry whose track is gone: the gone one leaves
    // the list, the next is loaded and played within a second.
    library->tracks[10] = track(10, 120.0f, 30);
    library->nowPlaying = { { 200, String("gone"), 99 }, { 201, String("b"), 10 } };
    decks->frames(61);
    EXPECT_EQ(decks->log, (std::vector<std::string> { "load 0 10", "crossfader -1", "sync 0 on", "play 0" }));
    EXPECT_TRUE(library->nowPlaying.empty());
    EXPECT_EQ(recorder.count(kUIMsgTrackListsChanged), 2u);
    EXPECT_EQ(recorder.count(kUIMsgNotifyWarning), 1u) << "the gone entry is told to the screens";
    EXPECT_EQ(lastQueueEmpty(), 0) << "a track came: the line goes";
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

    // A loud ending keeps the default mix-out (a quarter of its 48 s before
    // its end) and sends no mix-out.
    std::vector<daz::dsp::Transient> loud = drop;
    for (int bar = 20; bar < 24; ++bar)
        loud.push_back({ bar * 2.0, 1.0f, 0.0f });
    writeTransients(0x9ABC, loud);
    library->tracks[3] = track(0x9ABC, 120.0f, 48, { { 0, 3 * kPlayerTestSecond } });
    recorder.commands.clear();
    player.prepareTrackCues(1, 3, 8);
    EXPECT_EQ(deckAt(1).mixOut, 36 * kPlayerTestSecond);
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
        // Short: both points a quarter of its length inside it, on the bar
        // (2.5 s and 7.5 s), the mix-in not past the end.
        { "a 10 s track", track(0x24, 120.0f, 10), nullptr, 2 * kPlayerTestSecond, 8 * kPlayerTestSecond },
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

// A queued track whose file went after it was queued: refused on a deck that
// holds a track, or failing to decode on an empty one. The player goes on
// with the next track that plays, without a gap or a replay, and takes each
// entry off "Now Playing" once, in order; with none left it ends as at the
// end of the list.
TEST_F(CruiseModePlayerTest, AQueuedTrackWhoseFileIsGoneIsSkippedForTheNextThatPlays)
{
    struct Case {
        const char* what;
        int queued; // tracks 10.. of 30 s, mix-in at 4 s, mix-out at 20 s
        std::set<int32_t> gone;
        std::vector<int32_t> played;
    };
    const Case cases[] = {
        { "the second, onto the empty deck", 3, { 11 }, { 10, 12 } },
        { "the third, onto the deck of the finished first", 4, { 12 }, { 10, 11, 13 } },
        { "two in a row", 4, { 11, 12 }, { 10, 13 } },
        { "all that are left", 3, { 11, 12 }, { 10 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library->nowPlaying.clear();
        library->removed.clear();
        decks->decks.clear();
        decks->played.clear();
        decks->log.clear();
        queueTracks(c.queued);
        decks->checkFiles = true;
        decks->unreadable = c.gone;
        player.setMixSeconds(4);
        player.setEnabled(true);

        for (int second = 0; second < 60 * 4 && player.isEnabled(); ++second)
            decks->frames(60);
        EXPECT_FALSE(player.isEnabled()) << "the mode ends after the last track that plays";
        std::vector<int32_t> tracks;
        for (size_t i = 0; i < decks->played.size(); ++i) {
            tracks.push_back(decks->played[i].first);
            EXPECT_EQ(decks->played[i].second, i > 0) << "track " << decks->played[i].first << " came in a gap";
        }
        EXPECT_EQ(tracks, c.played);
        // Each one skipped is told to the screens by its title, once.
        std::vector<std::string> notices;
        for (const UIMessage& m : recorder.messages) {
            zo::vekit::String key;
            zo::vekit::String detail;
            bool on = false;
            if (m.getType() == kUIMsgNotifyWarning && m.getString("textstring", key)
                && key == String(CruiseModePlayer::kSkippedNotice) && m.getBool("enable", on) && on
                && m.getString("detail", detail))
                notices.push_back(detail.c_str());
        }
        recorder.messages.clear();
        ASSERT_EQ(notices.size(), c.gone.size());
        size_t at = 0;
        for (const int32_t gone : c.gone) {
            const std::string title = "\"Song " + std::to_string(gone) + "\" was skipped";
            EXPECT_EQ(notices[at++].rfind(title, 0), 0u) << notices[at - 1];
        }
        std::vector<int32_t> entries;
        for (int i = 0; i < c.queued; ++i)
            entries.push_back(100 + i);
        EXPECT_EQ(library->removed, entries);
        player.setEnabled(false);
    }
}

// Switched on over a deck that holds a finished track: a first track whose
// file is gone leaves that track alone; the next queued one starts the mix,
// and with none left the player waits as for an empty queue.
TEST_F(CruiseModePlayerTest, AGoneFirstTrackLeavesTheFinishedOneOnItsDeck)
{
    for (const bool nextQueued : { true, false }) {
        SCOPED_TRACE(nextQueued ? "another queued" : "nothing else queued");
        library->nowPlaying.clear();
        decks->decks.clear();
        decks->played.clear();
        queueTracks(nextQueued ? 2 : 1);
        library->tracks[5] = track(5, 120.0f, 30);
        decks->execute([] {
            Command load(kCmdLoadTrack);
            load.setParam(Command::kKeyDeckPosition, 0);
            load.setParam(CommandKey::kDatabaseIndex, 5);
            return load;
        }());
        decks->decks[0].time = 30 * kPlayerTestSecond; // played to its end
        decks->checkFiles = true;
        decks->unreadable = { 10 };
        decks->log.clear();

        player.setEnabled(true);
        decks->frames(2 * FakeDecks::kCheckFrames + 2);
        if (nextQueued) {
            EXPECT_EQ(decks->log,
                (std::vector<std::string> {
                    "load 0 10", "refused 0 10", "load 0 11", "crossfader -1", "sync 0 on", "play 0" }));
            EXPECT_EQ(decks->decks[0].track, 11);
            EXPECT_EQ(player.stage(), CruiseModePlayer::Stage::kOnAir);
        } else {
            EXPECT_EQ(decks->log, (std::vector<std::string> { "load 0 10", "refused 0 10" }));
            EXPECT_EQ(player.stage(), CruiseModePlayer::Stage::kWaitingForTrack);
            EXPECT_EQ(lastQueueEmpty(), 1);
        }
        EXPECT_EQ(decks->played.size(), nextQueued ? 1u : 0u);
        player.setEnabled(false);
    }
}

// A track the user puts on the waiting deck by hand is no failed load: it
// plays next, as before.
TEST_F(CruiseModePlayerTest, ATrackLoadedByHandOnTheWaitingDeckPlaysNext)
{
    queueTracks(3);
    library->tracks[5] = track(5, 120.0f, 30);
    player.setEnabled(true);
    decks->frames(2);
    ASSERT_EQ(decks->decks[1].track, 11);
    decks->execute([] {
        Command load(kCmdLoadTrack);
        load.setParam(Command::kKeyDeckPosition, 1);
        load.setParam(CommandKey::kDatabaseIndex, 5);
        return load;
    }());
    ASSERT_TRUE(decks->runUntil("play 1"));
    EXPECT_EQ(decks->decks[1].track, 5);
    EXPECT_EQ(library->nowPlaying.size(), 1u);
}

} // namespace
