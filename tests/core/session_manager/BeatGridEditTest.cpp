#include <functional>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/tempo/BeatGridTools.h"
#include "core/session_manager/tempo/TempoControl.h"

namespace beat_grid_edit_test {

using namespace session_test;
using zo::kesk::SessionMgr;

constexpr uint64_t kEditTrack = 0x7171;

// A loaded, stopped deck whose track was analysed at 126 BPM with its
// downbeat at 0.1 s (4410 samples); one beat is 21000 samples.
struct EditHome : DeckHome {
    EditHome()
        : DeckHome({ { kEditTrack, 126.0f, true, 30 } })
    {
        track = idOf(kEditTrack);
        TrackAnalysisInfo analysis;
        EXPECT_TRUE(session->assetMgr().getAnalysisInfo(track, analysis));
        analysis.setAutoDownbeat(4410);
        session->assetMgr().setAnalysisInfo(analysis, 0);
        load(0, track);
        update();
        deckId = session->getDeckIdAtPosition(0);
        EXPECT_NE(deckId, 0u);
        update();
    }

    TrackAnalysisInfo info()
    {
        TrackAnalysisInfo out;
        EXPECT_TRUE(session->assetMgr().getAnalysisInfo(track, out));
        return out;
    }

    void tapAt(std::initializer_list<float> seconds)
    {
        for (const float s : seconds)
            session->tempo().addTap(s);
    }

    AssetResID track;
    uint32_t deckId = 0;
};

struct EditCase {
    const char* name;
    std::function<void(EditHome&)> prepare;
    std::function<Command(uint32_t deckId)> make;
    bool reply; // a deck controller's reply rather than a command
    float bpm; // the track's tempo afterwards; 0: the analysed 126
    int64_t userDownbeat; // samples; -1: none
    size_t taps;
    int message; // a UI message the change posts; 0: none checked
};

TEST(BeatGridEditTest, EachGridCommandAndReplyChangesTheTrackGridOrTheTaps)
{
    const auto none = [](EditHome&) {};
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
            [](EditHome& h) { h.session->beatGrid().setTrackGrid(h.deckId, 48510, 128.0f); }, onDeck(kCmdFixBeatgrid),
            false, 126.0f, -1, 0, kUIMsgDecksChanged },
        { "57 taps at the deck's position", [](EditHome& h) { h.deckAt(0)->getPlayer()->SetPosition(20000000); },
            onDeck(kCmdQueryDeckTap), false, 0.0f, -1, 1, kUIMsgTapCount },
        { "58 fixes the grid from four taps",
            [](EditHome& h) {
                h.tapAt({ 1.3f, 1.8f, 2.3f, 2.8f });
            },
            onDeck(kCmdFixBeat), false, 120.0f, 66150, 4, 0 },
        { "58 with three taps",
            [](EditHome& h) {
                h.tapAt({ 1.3f, 1.8f, 2.3f });
            },
            onDeck(kCmdFixBeat), false, 0.0f, -1, 3, 0 },
        // The jog's alternate touch answers with reply 57.
        { "32 taps through the deck controller", [](EditHome& h) { h.deckAt(0)->getPlayer()->SetPosition(20000000); },
            onDeck(kCmdDeckJogTouchAlt), false, 0.0f, -1, 1, kUIMsgTapCount },

        { "reply 55 moves the grid by an offset near the beat", none,
            onDeck(kCmdReplyTapOrFixBeat, window(500000, 0, 20000000)), true, 0.0f, 6615, 0, kUIMsgGridInfo },
        { "reply 55 with a flick beyond the beat taps four beats", [](EditHome& h) { h.tapAt({ 9.0f }); },
            onDeck(kCmdReplyTapOrFixBeat, window(2000000, 0, 20000000)), true, 120.0f, 0, 4, 0 },
        { "reply 55 moves the grid by whole beats", none,
            onDeck(kCmdReplyTapOrFixBeat, [](Command& c) { c.setParam(CommandKey::GridEdit::kBeat, 2); }), true, 0.0f,
            4410 + 2 * 21000, 0, kUIMsgGridInfo },
        { "reply 55 without an offset or beats", none, onDeck(kCmdReplyTapOrFixBeat), true, 0.0f, -1, 0, 0 },
        { "reply 55 without a deck means the command's deck", none,
            [&](uint32_t) {
                Command reply(kCmdReplyTapOrFixBeat);
                window(500000, 0, 20000000)(reply);
                return reply;
            },
            true, 0.0f, 6615, 0, kUIMsgGridInfo },
        { "reply 57 taps at the deck's position", [](EditHome& h) { h.deckAt(0)->getPlayer()->SetPosition(20000000); },
            onDeck(kCmdQueryDeckTap), true, 0.0f, -1, 1, kUIMsgTapCount },
        { "reply 63 taps four beats of the window and fixes the grid", [](EditHome& h) { h.tapAt({ 9.0f }); },
            onDeck(kCmdReplyTapFromTimes, window(0, 10000000, 30000000)), true, 120.0f, 44100, 4, 0 },
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditHome h;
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
        if (c.message != 0)
            EXPECT_FALSE(h.messagesOf(c.message).empty()) << "UI " << c.message;
    }
}

} // namespace beat_grid_edit_test
