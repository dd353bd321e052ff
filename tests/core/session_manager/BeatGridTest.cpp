#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/analysis/AnalysisArchives.h"
#include "core/session_manager/tempo/BeatGridTools.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace session_test;
using zo::kesk::BeatGridTools;
using zo::kesk::SessionMgr;

// A loaded deck whose track was analysed at 126 BPM with its downbeat at 0.1 s.
struct GridHome : DeckHome {
    GridHome()
        : DeckHome({ { 0x5151, 126.0f, true, 30 } })
    {
        track = idOf(0x5151);
        TrackAnalysisInfo info;
        EXPECT_TRUE(session->assetMgr().getAnalysisInfo(track, info));
        info.setAutoDownbeat(4410);
        session->assetMgr().setAnalysisInfo(info, 0);
        load(0, track);
        update();
        deckId = session->getDeckIdAtPosition(0);
        EXPECT_NE(deckId, 0u);
    }

    // Taps at the deck's position (seconds), as `kCmdQueryDeckTap` takes them.
    void tap(const std::vector<double>& times)
    {
        for (const double t : times) {
            deckAt(0)->getPlayer()->SetPosition(static_cast<int64_t>(t * 1e7));
            session->tempo().addDeckTap(deckId);
        }
    }

    TrackAnalysisInfo info()
    {
        TrackAnalysisInfo out;
        EXPECT_TRUE(session->assetMgr().getAnalysisInfo(track, out));
        return out;
    }

    AssetResID track;
    uint32_t deckId = 0;
};

std::vector<double> every(double first, double gap, int count)
{
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(first + gap * i);
    return out;
}

TEST(BeatGridTest, TapsFixTheGridInGroupsOfFourAndNeverFromAStoppedDeck)
{
    {
        GridHome h;
        h.tap(every(1.3, 0.5, 5));
        h.session->beatGrid().fixBeatGridFromTaps(h.deckId);
        EXPECT_FLOAT_EQ(h.info().getUserBPM(), 0.0f) << "five taps do nothing";
    }
    {
        // Without transients the taps alone count: 120 BPM, the anchor
        // moved by whole beats to within an eighth of a bar of the first tap.
        GridHome h;
        h.tap(every(1.3, 0.5, 8));
        h.session->beatGrid().fixBeatGridFromTaps(h.deckId);
        EXPECT_FLOAT_EQ(h.info().getUserBPM(), 120.0f);
        EXPECT_EQ(h.info().getUserDownbeat(), static_cast<int64_t>(1.5 * 44100));
    }
    {
        GridHome h;
        testing_support::LogCapture log;
        h.tap(every(2.0, 0.0, 8)); // a stopped deck: one position eight times
        ASSERT_EQ(h.session->tempo().tapCount(), 8u);
        h.session->beatGrid().fixBeatGridFromTaps(h.deckId);
        EXPECT_FLOAT_EQ(h.info().getUserBPM(), 0.0f);
        EXPECT_EQ(h.info().getUserDownbeat(), -1);
        EXPECT_EQ(log.count("not spread in time"), 1);
    }
}

TEST(BeatGridTest, TapsThatDisagreeWithTheRefinedTempoSetTheTappedOne)
{
    GridHome h;
    // Onsets at 160 BPM: taps at 120 BPM are 25 % away, so the taps win
    // with the anchor at the first tap modulo one bar.
    const std::string path = h.session->beatGrid().transientFilePath(h.track).toStdString();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<daz::dsp::Transient> onsets;
    for (int i = 0; i < 60; ++i)
        onsets.push_back({ 0.1 + i * 60.0 / 160.0, 1.0f, 0.0f });
    ASSERT_TRUE(daz::dsp::writeTransientArchive(onsets, path));
    h.tap(every(2.3, 0.5, 8));
    h.session->beatGrid().fixBeatGridFromTaps(h.deckId);
    const TrackAnalysisInfo info = h.info();
    EXPECT_NEAR(info.getUserBPM(), 120.0f, 1e-3f);
    EXPECT_NEAR(static_cast<double>(info.getUserDownbeat()), 0.3 * 44100, 1.0);
}

TEST(BeatGridTest, MovingTheGridFollowsTheFormulaAndResetReturnsToTheAnalysis)
{
    GridHome h;
    SessionMgr& session = *h.session;
    h.update();
    session.beatGrid().shiftBeatGrid(h.deckId, 10000000, false, true, 7, 7, 7); // one second later
    // (1e7 + 1e6) / 1e7 x 44100 + 0.5, truncated
    EXPECT_EQ(h.info().getUserDownbeat(), 48510);
    h.update();
    const auto grid = h.messagesOf(kUIMsgBeatgridChanged);
    ASSERT_EQ(grid.size(), 1u);
    bool animate = true;
    int64_t downbeat = 0;
    EXPECT_TRUE(grid[0].getBool("animate", animate));
    EXPECT_FALSE(animate); // quiet
    EXPECT_TRUE(grid[0].getInt64("downbeat", downbeat));
    EXPECT_EQ(downbeat, static_cast<int64_t>(48510 / 44100.0 * 1e7));
    EXPECT_FALSE(h.messagesOf(kUIMsgDecksChanged).empty());

    session.beatGrid().setTrackGrid(h.deckId, BeatGridTools::kKeepDownbeat, 128.0f);
    EXPECT_FLOAT_EQ(h.info().getUserBPM(), 128.0f);
    EXPECT_EQ(h.info().getUserDownbeat(), 48510);

    session.beatGrid().resetBeatGrid(h.deckId);
    EXPECT_EQ(h.info().getUserDownbeat(), -1);
    EXPECT_FLOAT_EQ(h.info().getBPM(), 126.0f);
}

TEST(BeatGridTest, MissingDecksAndTracksWithoutAnalysisAreLeftAlone)
{
    DeckHome h({ { 0x6161, 0.0f } }); // not analysed
    SessionMgr& session = *h.session;
    const AssetResID track = h.idOf(0x6161);
    h.load(0, track);
    h.update();
    const uint32_t deckId = session.getDeckIdAtPosition(0);
    session.beatGrid().setTrackGrid(deckId, 100, 128.0f);
    session.beatGrid().shiftBeatGrid(deckId, 1000, false, false, 0, 0, 0);
    session.beatGrid().setTrackGrid(deckId + 77, 100, 128.0f);
    session.beatGrid().fixBeatGridFromTaps(deckId + 77);
    TrackAnalysisInfo info;
    session.assetMgr().getAnalysisInfo(track, info);
    EXPECT_FLOAT_EQ(info.getUserBPM(), 0.0f);
    EXPECT_EQ(info.getUserDownbeat(), -1);
}

// Taps at those times (seconds), as the deck screen's window gives them.
void addTaps(GridHome& h, std::initializer_list<float> seconds)
{
    for (const float s : seconds)
        h.session->tempo().addTap(s);
}

struct EditCase {
    const char* name;
    std::function<void(GridHome&)> prepare;
    std::function<Command(uint32_t deckId)> make;
    bool reply; // a deck controller's reply rather than a command
    float bpm; // the track's tempo afterwards; 0: the analysed 126
    int64_t userDownbeat; // samples; -1: none
    size_t taps;
    int message; // a UI message the change posts; 0: none checked
};

TEST(BeatGridTest, EachGridCommandAndReplyChangesTheTrackGridOrTheTaps)
{
    const auto none = [](GridHome&) {};
    const auto onDeck = [](
                            int id, std::function<void(Command&)> fill = [](Command&) {}) {
        return [id, fill](uint32_t deckId) {
            Command command(id);
            command.setDeckId(static_cast<int>(deckId));
            fill(command);
            return command;
        };
    };
    const auto tempo = [](float bpm) { return [bpm](Command& c) { c.setParam(CommandKey::kTempo, bpm); }; };
    const auto window = [](int64_t offset, int64_t start, int64_t end) {
        return [=](Command& c) {
            c.setParam(CommandKey::kTouchOffset, offset);
            c.setParam(CommandKey::kWindowStart, start);
            c.setParam(CommandKey::kWindowEnd, end);
        };
    };
    const EditCase cases[] = {
        { "53 sets the tempo and keeps the downbeat", none, onDeck(kCmdFixBeatgridTempoA, tempo(128.0f)), false, 128.0f,
            -1, 0, kUIMsgDeckBpm },
        { "53 without a tempo", none, onDeck(kCmdFixBeatgridTempoA), false, 0.0f, -1, 0, 0 },
        { "54 sets the tempo of a deck that does not lead", none, onDeck(kCmdSetTrackBpm, tempo(130.0f)), false, 130.0f,
            -1, 0, kUIMsgDeckBpm },
        { "54 without a tempo", none, onDeck(kCmdSetTrackBpm), false, 0.0f, -1, 0, 0 },
        { "56 returns to the analysed grid",
            [](GridHome& h) { h.session->beatGrid().setTrackGrid(h.deckId, 48510, 128.0f); }, onDeck(kCmdFixBeatgrid),
            false, 126.0f, -1, 0, kUIMsgDecksChanged },
        { "57 taps at the deck's position", [](GridHome& h) { h.deckAt(0)->getPlayer()->SetPosition(20000000); },
            onDeck(kCmdQueryDeckTap), false, 0.0f, -1, 1, kUIMsgTapCount },
        { "58 fixes the grid from four taps",
            [](GridHome& h) {
                addTaps(h, { 1.3f, 1.8f, 2.3f, 2.8f });
            },
            onDeck(kCmdFixBeat), false, 120.0f, 66150, 4, 0 },
        { "58 with three taps",
            [](GridHome& h) {
                addTaps(h, { 1.3f, 1.8f, 2.3f });
            },
            onDeck(kCmdFixBeat), false, 0.0f, -1, 3, 0 },
        // The jog's alternate touch answers with reply `kCmdQueryDeckTap`.
        { "32 taps through the deck controller", [](GridHome& h) { h.deckAt(0)->getPlayer()->SetPosition(20000000); },
            onDeck(kCmdDeckJogTouchAlt), false, 0.0f, -1, 1, kUIMsgTapCount },

        { "reply 55 moves the grid by an offset near the beat", none,
            onDeck(kCmdReplyTapOrFixBeat, window(500000, 0, 20000000)), true, 0.0f, 6615, 0, kUIMsgBeatgridChanged },
        { "reply 55 with a flick beyond the beat taps four beats", [](GridHome& h) { addTaps(h, { 9.0f }); },
            onDeck(kCmdReplyTapOrFixBeat, window(2000000, 0, 20000000)), true, 120.0f, 0, 4, 0 },
        { "reply 55 moves the grid by whole beats", none,
            onDeck(kCmdReplyTapOrFixBeat, [](Command& c) { c.setParam(CommandKey::GridEdit::kBeat, 2); }), true, 0.0f,
            4410 + 2 * 21000, 0, kUIMsgBeatgridChanged },
        { "reply 55 without an offset or beats", none, onDeck(kCmdReplyTapOrFixBeat), true, 0.0f, -1, 0, 0 },
        { "reply 55 without a deck means the command's deck", none,
            [&](uint32_t) {
                Command reply(kCmdReplyTapOrFixBeat);
                window(500000, 0, 20000000)(reply);
                return reply;
            },
            true, 0.0f, 6615, 0, kUIMsgBeatgridChanged },
        { "reply 57 taps at the deck's position", [](GridHome& h) { h.deckAt(0)->getPlayer()->SetPosition(20000000); },
            onDeck(kCmdQueryDeckTap), true, 0.0f, -1, 1, kUIMsgTapCount },
        { "reply 63 taps four beats of the window and fixes the grid", [](GridHome& h) { addTaps(h, { 9.0f }); },
            onDeck(kCmdReplyTapFromTimes, window(0, 10000000, 30000000)), true, 120.0f, 44100, 4, 0 },
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        GridHome h;
        c.prepare(h);
        h.update();
        Command command = c.make(h.deckId);
        if (c.reply)
            h.session->beatGrid().handleBeatGridReply(command, h.deckId, nullptr);
        else
            h.session->handleCommand(command);
        const TrackAnalysisInfo info = h.info();
        EXPECT_FLOAT_EQ(info.getBPM(), c.bpm == 0.0f ? 126.0f : c.bpm);
        EXPECT_EQ(info.getUserDownbeat(), c.userDownbeat);
        EXPECT_EQ(h.session->tempo().tapCount(), c.taps);
        h.update();
        if (c.message != 0) {
            EXPECT_FALSE(h.messagesOf(c.message).empty()) << "UI " << c.message;
        }
    }
}

} // namespace
