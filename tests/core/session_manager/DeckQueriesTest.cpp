/*
 * Checks the read-only questions a session answers about its decks, asked either by place in the
 * deck list or by deck id. Each case loads one track, compares the answers with what the player
 * itself reports, and repeats the question with an index or id that matches no deck. Output
 * arguments are filled with marker values first, so a failed query that still wrote to them would
 * show.
 */
#include <gtest/gtest.h>

#include "LoadedDeckHome.h"
#include "core/session_manager/decks/DeckQueries.h"

namespace {

using namespace session_test;
using zo::kesk::ClipData;
using zo::kesk::DeckInfo;
using zo::kesk::SessionMgr;

TEST(DeckQueriesTest, DeckInfoWalksTheDeckListAndStopsPastItsEnd)
{
    LoadedDeckHome h(0x7272);
    SessionMgr& session = *h.session;
    ASSERT_GE(session.deckControllers().count(), 1u);
    DeckInfo first;
    ASSERT_TRUE(session.deckQueries().getDeckInfo(0, first));
    EXPECT_EQ(first.deckId, h.deckId);
    EXPECT_EQ(first.position, 0);
    EXPECT_EQ(first.asset, h.idOf(0x7272));

    // Valid indexes end at count - 1, so count itself is the first one past the end; with one deck
    // that is index 1.
    const int count = static_cast<int>(session.deckControllers().count());
    DeckInfo untouched;
    untouched.deckId = 99;
    EXPECT_FALSE(session.deckQueries().getDeckInfo(count, untouched));
    EXPECT_FALSE(session.deckQueries().getDeckInfo(-1, untouched));
    EXPECT_EQ(untouched.deckId, 99u);
}

TEST(DeckQueriesTest, ClipsLoopAndPlayPositionOfADeckByIdAndNothingForAnUnknownId)
{
    LoadedDeckHome h(0x7272);
    SessionMgr& session = *h.session;

    std::vector<ClipData> clips;
    EXPECT_TRUE(session.deckQueries().getDeckClipData(h.deckId, clips));
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips.front().asset, h.idOf(0x7272));
    std::vector<ClipData> none;
    EXPECT_FALSE(session.deckQueries().getDeckClipData(h.deckId + 77, none));
    EXPECT_TRUE(none.empty());

    // Loop times come in 100-ns units, not in the player's ticks.
    const int64_t inTicks = 4096 * 4;
    const int64_t outTicks = 4096 * 8;
    h.player->SetLoopRegion(true, inTicks, outTicks);
    EXPECT_TRUE(session.deckQueries().isDeckLoopActive(h.deckId));
    EXPECT_FALSE(session.deckQueries().isDeckLoopActive(h.deckId + 77));
    int64_t loopIn = -1;
    int64_t loopOut = -1;
    session.deckQueries().getDeckLoopTimes(h.deckId, loopIn, loopOut);
    EXPECT_EQ(loopIn, h.player->TicksToTime(inTicks));
    EXPECT_EQ(loopOut, h.player->TicksToTime(outTicks));
    // Were ticks and times equal here, the two checks above would also pass for a query that
    // returned raw ticks.
    ASSERT_NE(loopOut, outTicks);
    int64_t keptIn = -1;
    int64_t keptOut = -1;
    session.deckQueries().getDeckLoopTimes(h.deckId + 77, keptIn, keptOut);
    EXPECT_EQ(keptIn, -1);
    EXPECT_EQ(keptOut, -1);

    DeckPlayPosition expected {};
    // The player is asked directly with the same master clock, so the query has to match it in the
    // whole structure.
    h.player->GetPlayPosition(session.masterClock(), expected);
    DeckPlayPosition position {};
    session.deckQueries().getDeckPlayPosition(h.deckId, position);
    EXPECT_TRUE(expected == position);
    DeckPlayPosition missing {};
    missing.m_nearEnd = 7;
    session.deckQueries().getDeckPlayPosition(h.deckId + 77, missing);
    EXPECT_EQ(missing.m_nearEnd, 7);
}

} // namespace
