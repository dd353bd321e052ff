#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/library/records/AssetProperties.h"
#include "core/session_manager/tempo/BeatGridTools.h"
#include "tests/support/RecordingAnalytics.h"

namespace beat_grid_command_test {

using namespace session_test;
using zo::kesk::SessionMgr;

constexpr uint64_t kTrack = 0x9999;

TEST(BeatGridCommandTest, StepBeatQuantizeWalksTheFourChoicesAndWraps)
{
    DeckHome home({});
    SessionMgr& session = *home.session;
    struct Case {
        float from; // beats
        bool up;
        int64_t ticks;
        const char* text;
        int index;
    };
    const Case cases[] = {
        { 0.5f, true, 4096, "1", 2 }, { 4.0f, true, 1024, "1/4", 0 }, { 0.25f, false, 16384, "4", 3 },
        { 3.0f, true, 2048, "1/2", 1 }, // not a choice: counts as the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        session.preferences().setDefaultBeatQuantize(static_cast<int64_t>(c.from * 4096));
        home.update();
        Command step(kCmdStepBeatQuantize);
        step.setParam(CommandKey::kUp, c.up);
        session.handleCommand(step);
        EXPECT_EQ(session.defaultBeatQuantize(), c.ticks);
        EXPECT_FLOAT_EQ(session.settings()->getFloat("Default beat quantize", 0, -1.0f), c.ticks / 4096.0f);
        home.update();
        const std::vector<UIMessage> choice = home.messagesOf(202);
        ASSERT_EQ(choice.size(), 1u);
        String text;
        int index = -1;
        EXPECT_TRUE(choice[0].getString("textstring", text));
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_TRUE(choice[0].getInt("ivalue", index));
        EXPECT_EQ(index, c.index);
    }
}

TEST(BeatGridCommandTest, TheTempoDetectionRangeCommandSetsTheAnalysisRange)
{
    DeckHome home({});
    SessionMgr& session = *home.session;
    home.update();
    Command range(kCmdSetTempoDetectionRange);
    session.handleCommand(range); // the default 12068: 68..135 bpm
    home.update();
    ASSERT_EQ(home.messagesOf(146).size(), 1u);
    int value = 0;
    EXPECT_TRUE(home.messagesOf(146)[0].getInt("ivalue", value));
    EXPECT_EQ(value, 12068);
    EXPECT_EQ(session.settings()->getInt("Tempo Detection Range", 0), 12068);

    // A value giving no range is refused.
    range.setParam(CommandKey::kIntValue, 12000);
    session.handleCommand(range);
    home.update();
    EXPECT_TRUE(home.messagesOf(146).empty());
    EXPECT_EQ(session.settings()->getInt("Tempo Detection Range", 0), 12068);
}

TEST(BeatGridCommandTest, LockingTheGridStoresTheTrackLockAndFlagsTheDeck)
{
    DeckHome home({ { kTrack, 120.0f } });
    SessionMgr& session = *home.session;
    const AssetResID track = home.idOf(kTrack);
    home.load(0, track);
    home.update();
    testing_support::RecordingAnalytics analytics;

    Command lock(kCmdLockBeatgrid);
    lock.setParam(Command::kKeyDeckPosition, 0);
    lock.setParam(CommandKey::kEnable, true);
    lock.setParam(CommandKey::kResId, static_cast<unsigned>(track.resid));
    lock.setParam(CommandKey::kResType, static_cast<unsigned>(track.restype));
    session.handleCommand(lock);
    zo::kesk::AssetProperties properties(true);
    ASSERT_TRUE(session.assetMgr().getAssetProperties(track, properties));
    EXPECT_TRUE(properties.isLocked());
    EXPECT_TRUE(home.deckAt(0)->isGridLocked());
    ASSERT_EQ(analytics.names(), std::vector<std::string> { "Lock Beatgrid" });
    EXPECT_EQ(analytics.events[0].parameters.at("lock"), "true");

    // Reply `kCmdLockBeatgrid` toggles the pre-selected player's track.
    Command reply(kCmdLockBeatgrid);
    session.beatGrid().handleBeatGridReply(reply, 0, home.deckAt(0)->getPlayer());
    ASSERT_TRUE(session.assetMgr().getAssetProperties(track, properties));
    EXPECT_FALSE(properties.isLocked());
    EXPECT_FALSE(home.deckAt(0)->isGridLocked());
    session.beatGrid().handleBeatGridReply(reply, 0, nullptr); // no pre-selected player: nothing
    EXPECT_FALSE(home.deckAt(0)->isGridLocked());
}

} // namespace beat_grid_command_test
