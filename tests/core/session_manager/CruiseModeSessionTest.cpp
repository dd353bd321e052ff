#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/library/records/PlaylistData.h"
#include "core/session_manager/CruiseModePlayer.h"

namespace {

using namespace session_test;
using zo::kesk::CruiseModePlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kCruiseFirst = 0x1111;
constexpr uint64_t kCruiseSecond = 0x2222;
constexpr uint64_t kCruiseQueued = 0x3333;

Command cruiseModeCommand(bool on)
{
    Command command(kCmdSetCruiseMode);
    command.setParam(11, on);
    return command;
}

TEST(CruiseModeSessionTest, EveryLoadRegistersTheDeckSoTheCommandCanSwitchThePlayerOn)
{
    DeckHome home({ { kCruiseFirst, 120.0f }, { kCruiseSecond, 120.0f }, { kCruiseQueued, 120.0f } });
    SessionMgr& session = *home.session;
    CruiseModePlayer& player = session.cruisePlayer();
    auto nowPlaying = session.assetMgr().database()->getNowPlaying();
    nowPlaying->addTrackByPersistentID(kCruiseQueued, false, 1);

    // No deck loaded yet: the command leaves the player off.
    Command on = cruiseModeCommand(true);
    session.handleCommand(on);
    EXPECT_FALSE(player.isEnabled());

    home.load(0, home.idOf(kCruiseFirst));
    home.load(1, home.idOf(kCruiseSecond));
    ASSERT_EQ(player.decks().count(), 2u);
    EXPECT_EQ(player.decks().get(0)->position, 0);
    EXPECT_EQ(player.decks().get(0)->assetIndex, home.idOf(kCruiseFirst).resid);
    EXPECT_EQ(player.decks().get(0)->deckId, static_cast<int32_t>(session.getDeckIdAtPosition(0)));
    EXPECT_EQ(player.decks().get(1)->assetIndex, home.idOf(kCruiseSecond).resid);

    // On: the queued track goes onto the first deck and leaves "Now Playing".
    session.handleCommand(on);
    EXPECT_TRUE(player.isEnabled());
    EXPECT_EQ(session.getDeckSongId(0), home.idOf(kCruiseQueued).toUInt64());
    EXPECT_TRUE(nowPlaying->m_items.empty());
    EXPECT_EQ(player.decks().get(0)->assetIndex, home.idOf(kCruiseQueued).resid);

    // Off clears "Now Playing".
    nowPlaying->addTrackByPersistentID(kCruiseFirst, false, 1);
    Command off = cruiseModeCommand(false);
    session.handleCommand(off);
    EXPECT_FALSE(player.isEnabled());
    EXPECT_TRUE(nowPlaying->m_items.empty());
}

} // namespace
