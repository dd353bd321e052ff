// Every deck command reaches a part of a real deck that takes it, or is one
// the deck ignores by design; none is counted as a command without a handler.

#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "DirectDeck.h"
#include "core/session_manager/decks/DeckModeCommands.h"
#include "tests/support/LogCapture.h"

namespace {

using deck_test::DirectDeck;
using zo::kesk::DeckController;
using zo::kesk::DeckModeCommands;
using zo::kesk::SessionMgr;

// The session's route table, read from outside.
struct Routes : SessionMgr {
    using SessionMgr::CommandFamily;
    using SessionMgr::commandRoutes;
};

std::vector<int> deckCommandIds()
{
    std::vector<int> ids;
    for (const auto& route : Routes::commandRoutes())
        if (route.family == Routes::CommandFamily::kForward || route.family == Routes::CommandFamily::kBeatLoop)
            ids.push_back(route.id);
    return ids;
}

// Forwarded to the deck, yet no touch mode has a use for them: the loop
// buttons' releases, a finger's plain move and the platter's release.
const std::set<int> kUsedByNoMode = { kCmdLoopInRelease, kCmdLoopOutRelease, kCmdPlotTouchMove, kCmdJogPlatterRelease };

// Whether a real deck in the mode takes the command, sent with a pad and
// nothing else, the pads idle.
bool takenIn(DirectDeck& d, int mode, int id)
{
    DeckController& deck = *d.deck();
    deck.setTouchMode(mode);
    deck.setPadState(0, DeckController::kPadIdle);
    deck.setButtonState(0, DeckController::kPadIdle);
    Command command(id);
    command.setParam(CommandKey::kPad, 0);
    command.setDeckId(static_cast<int>(d.player()->GetDeckId()));
    Command reply;
    return deck.handleCommand(command, d.settings, reply);
}

TEST(DeckCommandTakenTest, EachModeTakesEveryCommandItListsAndEveryDeckCommandHasAMode)
{
    const std::vector<int> ids = deckCommandIds();
    ASSERT_EQ(ids.size(), 60u);
    std::map<int, std::set<int>> takingModes; // by a part, not by the list's leave to ignore
    for (int mode = 1; mode <= 12; ++mode) {
        DirectDeck d;
        for (int id : ids) {
            const bool listed = DeckModeCommands::modeTakes(mode, id);
            const bool taken = takenIn(d, mode, id);
            if (listed) {
                EXPECT_TRUE(taken) << "mode " << mode << " drops command " << id;
                takingModes[id].insert(mode);
            } else if (kUsedByNoMode.count(id)) {
                EXPECT_TRUE(taken) << "mode " << mode << " counts command " << id << " that no mode uses";
                EXPECT_TRUE(DeckModeCommands::noModeUses(id));
            } else {
                EXPECT_FALSE(DeckModeCommands::noModeUses(id)) << id;
                EXPECT_TRUE(taken) << "mode " << mode << " refuses command " << id << " that another mode takes";
            }
        }
    }
    for (int id : ids) {
        const bool deckItself = id == kCmdDeckSetTouchBeats || id == kCmdDeckJogTouchAlt;
        if (!deckItself && !kUsedByNoMode.count(id)) {
            EXPECT_FALSE(takingModes[id].empty()) << "no mode takes command " << id;
        }
    }
}

TEST(DeckCommandTakenTest, TheDeckItselfTakesTheTouchGridAndTheAlternateJogTouchInEveryMode)
{
    DirectDeck d;
    for (int mode = 1; mode <= 12; ++mode) {
        EXPECT_TRUE(takenIn(d, mode, kCmdDeckSetTouchBeats)) << mode;
        EXPECT_TRUE(takenIn(d, mode, kCmdDeckJogTouchAlt)) << mode;
    }
    d.deck()->setGridLocked(true); // no tap, still taken
    EXPECT_TRUE(takenIn(d, 1, kCmdDeckJogTouchAlt));
}

// The releases and the plain finger move arrive with every press and touch:
// they were once counted and logged as commands without a handler, so a DJ's
// log showed faults that were none.
TEST(DeckCommandTakenTest, CommandsNoModeUsesAndOtherModesCommandsAreNeitherCountedNorLogged)
{
    testing_support::LogCapture log;
    DirectDeck d;
    SessionMgr& session = d.session;
    auto send = [&](int id) {
        Command command(id);
        command.setParam(CommandKey::kDeckPosition, 0);
        session.handleCommand(command);
    };
    const unsigned before = session.unhandledCommands().count();
    for (int mode : { 1, 2, 5, 9 }) {
        d.deck()->setTouchMode(mode);
        for (int id : kUsedByNoMode) {
            send(id);
            EXPECT_FALSE(session.unhandledCommands().contains(id)) << "mode " << mode << ", command " << id;
        }
    }
    d.deck()->setTouchMode(1);
    EXPECT_EQ(session.unhandledCommands().count(), before);
    EXPECT_EQ(log.count("has no handler"), 0);

    // A swipe only the freeze modes take, a slicer pad outside the slicer and
    // a beat loop: ignored or done in the scratch mode, none counted.
    ASSERT_EQ(d.deck()->getTouchMode(), 1);
    for (int id : { kCmdPlotSwipe, kCmdSlicerPadDown, kCmdBeatLoop, kCmdLoopOut })
        send(id);
    EXPECT_EQ(session.unhandledCommands().count(), before);
    EXPECT_EQ(log.count("has no handler"), 0);
}

} // namespace
