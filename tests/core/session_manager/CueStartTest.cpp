#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session_manager/decks/CueActions.h"
#include "core/session_manager/decks/DeckController.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace cue_start_test {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kTrack = 0x6666;

// A stopped, unsynced deck A holding an analysed 120-BPM track.
struct CueDeck {
    CueDeck()
        : home({ { kTrack, 120.0f, true, 30 } })
        , session(*home.session)
    {
        home.load(0, home.idOf(kTrack));
        home.update();
    }
    DeckPlayer* player() { return home.deckAt(0)->getPlayer(); }
    uint32_t id() { return player()->GetDeckId(); }
    int64_t position()
    {
        int64_t time = 0;
        int64_t ticks = 0;
        player()->GetPosition(session.masterClock(), time, ticks);
        return time;
    }
    // What the deck controller's replies `kCmdReplyQuantizedStart` (cue press) and `kCmdReplyStopAt` (cue
    // release) run.
    void reply(int type)
    {
        if (type == kCmdReplyQuantizedStart)
            session.cueActions().quantizedCueStart(id(), false);
        else
            session.cueActions().stopAtCue(id());
    }

    DeckHome home;
    SessionMgr& session;
};

TEST(CueStartTest, TheFirstPressSetsTheCueOnTheDefaultQuantizeGrid)
{
    struct Case {
        float beats; // "Default beat quantize"
        int64_t cueTicks; // nearest line to 1.3 beats (5325 ticks)
    };
    for (const Case& c : { Case { 1.0f, 4096 }, Case { 0.5f, 6144 }, Case { 0.25f, 5120 } }) {
        SCOPED_TRACE(c.beats);
        CueDeck deck;
        deck.session.settings()->setFloat("Default beat quantize", 0, c.beats);
        ASSERT_FALSE(deck.player()->IsFloatingCueSet());
        deck.player()->SetPosition(deck.player()->TicksToTime(5325));
        deck.reply(kCmdReplyQuantizedStart);
        ASSERT_TRUE(deck.player()->IsFloatingCueSet());
        EXPECT_EQ(deck.player()->GetFloatingCue().m_position, deck.player()->TicksToTime(c.cueTicks));
        EXPECT_FALSE(deck.player()->IsPlaying());
        EXPECT_FALSE(deck.player()->IsMomentary());
        deck.home.update();
        const std::vector<UIMessage> refresh = deck.home.messagesOf(kUIMsgDeckRefresh);
        ASSERT_FALSE(refresh.empty());
        int deckId = 0;
        EXPECT_TRUE(refresh.back().getInt("deckid", deckId));
        EXPECT_EQ(static_cast<uint32_t>(deckId), deck.id());
    }
}

TEST(CueStartTest, AtTheCueAPressPlaysMomentarilyAndTheReleaseReturnsToTheCue)
{
    CueDeck deck;
    deck.session.settings()->setFloat("Default beat quantize", 0, 1.0f);
    const int64_t cue = deck.player()->TicksToTime(8192);
    deck.player()->SetPosition(cue);
    deck.reply(kCmdReplyQuantizedStart); // sets the cue here
    ASSERT_EQ(deck.player()->GetFloatingCue().m_position, cue);

    // Away from the cue a press only goes back to it.
    deck.player()->SetPosition(deck.player()->TicksToTime(20000));
    deck.reply(kCmdReplyQuantizedStart);
    EXPECT_FALSE(deck.player()->IsMomentary());
    EXPECT_EQ(deck.position(), cue);

    // At the cue it starts a momentary play from there.
    deck.reply(kCmdReplyQuantizedStart);
    EXPECT_TRUE(deck.player()->IsMomentary());
    EXPECT_EQ(deck.player()->GetFloatingCue().m_position, cue); // the cue stays
    for (int frame = 0; frame < 3; ++frame)
        deck.home.update();

    // The release stops it and goes back to where it began.
    deck.reply(kCmdReplyStopAt);
    EXPECT_FALSE(deck.player()->IsMomentary());
    EXPECT_FALSE(deck.player()->IsPlaying());
    EXPECT_EQ(deck.position(), cue);

    // A release without a momentary play changes nothing.
    deck.player()->SetPosition(deck.player()->TicksToTime(12288));
    deck.reply(kCmdReplyStopAt);
    EXPECT_EQ(deck.position(), deck.player()->TicksToTime(12288));
}

// Play during the cue preview hands the preview to the deck, which carries
// it on as normal play; only the slicer mode keeps the shadow running.
TEST(CueStartTest, PlayDuringThePreviewCarriesItOnWithTheShadowOnlyInSlicerMode)
{
    for (const int mode : { kDeckModeScratch, kDeckModeSlicer }) {
        SCOPED_TRACE(mode);
        CueDeck deck;
        deck.session.settings()->setFloat("Default beat quantize", 0, 1.0f);
        deck.player()->SetPosition(deck.player()->TicksToTime(8192));
        deck.reply(kCmdReplyQuantizedStart); // the cue
        deck.reply(kCmdReplyQuantizedStart); // the preview
        ASSERT_TRUE(deck.player()->IsMomentary());
        deck.home.deckAt(0)->setTouchMode(mode);
        Command play(kCmdPlay);
        play.setDeckId(static_cast<int>(deck.id()));
        deck.session.handleCommand(play);
        EXPECT_TRUE(deck.player()->IsPlaying());
        EXPECT_FALSE(deck.player()->IsMomentary());
        EXPECT_EQ(deck.player()->Shadow().IsActive(), mode == kDeckModeSlicer);
    }
}

TEST(CueStartTest, ForceMovesTheCueAndAnUnknownDeckIsIgnored)
{
    CueDeck deck;
    deck.session.settings()->setFloat("Default beat quantize", 0, 1.0f);
    deck.reply(kCmdReplyQuantizedStart);
    deck.player()->SetPosition(deck.player()->TicksToTime(16384));
    deck.session.cueActions().quantizedCueStart(deck.id(), true);
    EXPECT_EQ(deck.player()->GetFloatingCue().m_position, deck.player()->TicksToTime(16384));
    EXPECT_FALSE(deck.player()->IsMomentary());

    deck.session.cueActions().quantizedCueStart(deck.id() + 1000, true);
    deck.session.cueActions().stopAtCue(deck.id() + 1000);
    EXPECT_EQ(deck.player()->GetFloatingCue().m_position, deck.player()->TicksToTime(16384));
}

} // namespace cue_start_test
