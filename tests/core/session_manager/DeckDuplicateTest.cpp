/*
 * Checks the command that copies the deck at one position onto the other, sent through the session
 * as a controller would send it. A playing source must give a playing copy at the same track time,
 * aligned to the bar when sync is on; a stopped source gives a standing copy. An empty source must
 * leave the target alone. Source time and master tick are read before the command and compared
 * with the copy afterwards, which works only because the master clock stands still.
 */
#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "vekit/base/UIMessageType.h"

namespace deck_duplicate_test {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kLeft = 0x4141;
constexpr uint64_t kRight = 0x4242;
// Ticks in a bar: four beats of 4096.
constexpr int64_t kBar = 16384;

// Analysed 120 and 100 BPM tracks on decks A and B of a session whose
// master clock stands still, so that its tick is known.
struct DuplicateDecks {
    DuplicateDecks()
        : home({ { kLeft, 120.0f, true, 30 }, { kRight, 100.0f, true, 30 } })
        , session(*home.session)
    {
        home.load(0, home.idOf(kLeft));
        home.load(1, home.idOf(kRight));
        home.update();
    }
    // Looks the deck up anew on each call. After a duplication the same position gives the new
    // player, so a pointer fetched earlier for the target must not be used again.
    DeckPlayer* player(int position) { return home.deckAt(position)->getPlayer(); }
    void send(int type, int position, std::initializer_list<std::pair<int, bool>> flags = {})
    {
        Command command(type);
        command.setParam(Command::kKeyDeckPosition, position);
        for (const auto& [key, value] : flags)
            command.setParam(key, value);
        session.handleCommand(command);
    }
    // `kCmdDuplicateDeck`: the deck at the other position copied onto this one.
    void duplicateOnto(int target)
    {
        // The first update delivers what loading and earlier commands left behind, and the clear
        // drops it. Messages found after the second update therefore belong to the duplication.
        home.update();
        home.delivered.clear();
        send(kCmdDuplicateDeck, target);
        home.update();
    }

    // The home owns the session that the reference below is bound to, so it has to be declared
    // first.
    DeckHome home;
    SessionMgr& session;
};

TEST(DeckDuplicateTest, APlayingSourceIsCopiedPlayingFromItsTimeOnItsBarPhaseWhenSynced)
{
    for (const bool synced : { true, false }) {
        SCOPED_TRACE(synced);
        DuplicateDecks decks;
        DeckPlayer* source = decks.player(1);
        // Only the id is kept, since the player itself is replaced by the command.
        const uint32_t replaced = decks.player(0)->GetDeckId();
        if (synced)
            decks.send(kCmdSetSync, 1, { { CommandKey::kEnable, true } });
        // Tick 3 * 16384 + 5000 = 54152 lies 5000 ticks into a bar, so a copy that started on the
        // bar line would be noticed.
        source->SetPosition(source->TicksToTime(3 * kBar + 5000));
        decks.send(kCmdPlay, 1);
        ASSERT_TRUE(source->IsPlaying());
        int64_t time = 0;
        int64_t ticks = 0;
        source->GetPosition(decks.session.masterClock(), time, ticks);
        const int64_t masterTick = decks.session.getMasterTick();

        decks.duplicateOnto(0);
        // Still two decks: the copy takes the target's place and is not added beside it.
        ASSERT_EQ(decks.session.deckControllers().count(), 2u);
        DeckPlayer* copy = decks.player(0);
        EXPECT_NE(copy->GetDeckId(), replaced);
        EXPECT_NE(copy->GetDeckId(), source->GetDeckId());
        EXPECT_EQ(copy->GetAssetResID(), source->GetAssetResID());
        EXPECT_EQ(decks.home.deckAt(0)->getLoadedTrack(), decks.home.idOf(kRight));
        EXPECT_EQ(copy->IsSyncOn(), synced);
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_TRUE(copy->IsPlaying());
        EXPECT_EQ(copy->TicksToTime(copy->GetStartPosition()), time);
        if (synced) {
            // The nearest master tick with the copy's place in the bar.
            const int64_t offset = copy->GetStartTick() - copy->GetStartPosition();
            // In C++ the remainder of a negative number is negative or zero, so a bar is added
            // before the second remainder. An offset of -3000 becomes 13384, and any whole number
            // of bars becomes 0.
            EXPECT_EQ(((offset % kBar) + kBar) % kBar, 0);
            // The nearest matching tick is never more than half a bar, 8192 ticks, away. With a
            // place of 5000 in the bar and the master at 12000, tick 5000 is chosen (7000 away)
            // over 21384 (9384 away).
            EXPECT_LE(std::abs(copy->GetStartTick() - masterTick), kBar / 2);
        } else {
            EXPECT_EQ(copy->GetStartTick(), masterTick);
        }
        EXPECT_FALSE(decks.home.messagesOf(kUIMsgDecksChanged).empty());
        EXPECT_EQ(decks.home.messagesOf(kUIMsgCloseBrowser).size(), 1u);
    }
}

TEST(DeckDuplicateTest, AStoppedSourceIsCopiedStandingWhereItStands)
{
    DuplicateDecks decks;
    DeckPlayer* source = decks.player(0);
    // The 777 ticks past the bar line would be lost if the copy were rounded to a bar.
    source->SetPosition(source->TicksToTime(2 * kBar + 777));
    decks.duplicateOnto(1);
    DeckPlayer* copy = decks.player(1);
    EXPECT_EQ(copy->GetAssetResID(), source->GetAssetResID());
    EXPECT_FALSE(copy->IsPlaying());
    EXPECT_EQ(copy->GetPositionTime(), source->GetPositionTime());
    EXPECT_EQ(decks.home.messagesOf(kUIMsgCloseBrowser).size(), 1u);
}

TEST(DeckDuplicateTest, AnEmptySourceWithoutADeckAtTheTargetEndsTheCommandEarly)
{
    DeckHome lone({ { kLeft, 120.0f } });
    // Loading the null id gives the source position no track, and position 0 never had a deck.
    lone.session->loadTrack(1, AssetResID());
    lone.update();
    lone.delivered.clear();
    Command onto(kCmdDuplicateDeck);
    onto.setParam(Command::kKeyDeckPosition, 0);
    lone.session->handleCommand(onto);
    lone.update();
    EXPECT_EQ(lone.deckAt(0), nullptr);
    // With no track to copy and no deck to keep, the command ends before it reaches the message
    // that closes the browser.
    EXPECT_TRUE(lone.messagesOf(kUIMsgCloseBrowser).empty());
}

TEST(DeckDuplicateTest, AnEmptySourceLeavesTheTargetDeckAsItIs)
{
    DuplicateDecks decks;
    decks.session.loadTrack(1, AssetResID());
    DeckPlayer* target = decks.player(0);
    target->SetPosition(target->TicksToTime(kBar));
    const int64_t before = target->GetPositionTime();
    decks.duplicateOnto(0);
    // The same player object, and not just an equal one, shows that the target was never replaced.
    EXPECT_EQ(decks.player(0), target);
    EXPECT_EQ(target->GetPositionTime(), before);
    // Unlike the case without a target deck, the command runs to its end here, so the browser is
    // closed although nothing was copied.
    EXPECT_EQ(decks.home.messagesOf(kUIMsgCloseBrowser).size(), 1u);
}

} // namespace deck_duplicate_test
