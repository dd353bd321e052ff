#include <cmath>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/processing/SongLibProcess.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;
using zo::kesk::SettingsMgr;

TEST(SessionConstructionTest, StartsNothingAndTakesTheHotCueDefaultFromTheScreen)
{
    for (bool tablet : { false, true }) {
        ScreenIdiom idiom(tablet);
        SessionMgr session;
        EXPECT_EQ(session.defaultHotCueCount(), tablet ? 8u : 4u);
        EXPECT_EQ(session.deckSettings().hotCueCount, 8);
        EXPECT_EQ(session.songLibMgr(), nullptr);
        EXPECT_EQ(session.settings(), nullptr);
        EXPECT_EQ(session.getCollectionSyncState(), 0);
        EXPECT_EQ(session.controllerFeatures().getBits(), 0u);
        EXPECT_FALSE(session.engine().IsDeviceRunning());
        EXPECT_FALSE(ZO::GP::isInitialised());
    }
}

TEST(SessionSettingsTest, FirstLaunchStartsTheRuntimeAndStoresTheDefaults)
{
    SessionHome home;
    home.make();
    home.initialize();

    EXPECT_TRUE(ZO::GP::isInitialised());
    EXPECT_EQ(ZO::GP::getApplicationCode(), 0x5A6F2447u); // "Zo$G"
    EXPECT_STREQ(ZO::GP::getApplicationName(), "KESK");
    EXPECT_NE(home.session->songLibMgr(), nullptr);
    EXPECT_EQ(home.session->defaultBeatQuantize(), 2048);

    // What the next launch finds in the file.
    home.session.reset();
    SettingsMgr stored(home.folders);
    EXPECT_EQ(stored.getFloat("Default beat quantize", 0, -1.0f), 0.5f);
    EXPECT_EQ(stored.getString("Turnova Larkin", "", 0).toStdString(), "10");
    EXPECT_EQ(stored.getString("Turnova Vesper", "", 0).toStdString(), "10");
    EXPECT_EQ(stored.getString("Turnova Larkin", "", 1).toStdString(), "12");
    EXPECT_EQ(stored.getString("Turnova Vesper", "", 1).toStdString(), "12");
    EXPECT_EQ(stored.getInt("Load block", -1), 0);
    EXPECT_EQ(stored.getInt("Show Missing Tracks", -1), 1);
    EXPECT_EQ(stored.getInt("HotCueDrawerState0", -1), 0);
    EXPECT_EQ(stored.getInt("HotCueDrawerState1", -1), 0);
}

TEST(SessionSettingsTest, StoredValuesAndInvalidOnes)
{
    struct Case {
        const char* name;
        std::function<void(SettingsMgr&)> fill;
        std::function<void(SessionMgr&)> check;
        bool logsReset;
    };
    const Case cases[] = {
        { "quantize 0.3", [](SettingsMgr& s) { s.setFloat("Default beat quantize", 0, 0.3f); },
            [](SessionMgr& m) {
                EXPECT_EQ(m.defaultBeatQuantize(), 1228);
                EXPECT_EQ(m.deckSettings().defaultBeatQuantize, 1228);
                EXPECT_EQ(m.settings()->getFloat("Default beat quantize", 0, 0.0f), 1228.0f / 4096.0f);
            },
            false },
        { "tempo range 12080", [](SettingsMgr& s) { s.setInt("Tempo Detection Range", 12080); },
            [](SessionMgr& m) {
                EXPECT_EQ(m.songProcessor().getMinTempo(), 80.0f);
                EXPECT_EQ(m.songProcessor().getMaxTempo(), 159.0f);
            },
            false },
        { "default tempo range", [](SettingsMgr&) {},
            [](SessionMgr& m) {
                EXPECT_EQ(m.songProcessor().getMinTempo(), 68.0f);
                EXPECT_EQ(m.songProcessor().getMaxTempo(), 135.0f);
            },
            false },
        { "tempo range min >= max", [](SettingsMgr& s) { s.setInt("Tempo Detection Range", 12000); },
            [](SessionMgr& m) { EXPECT_EQ(m.songProcessor().getMinTempo(), 68.0f); }, true },
        { "hot cues 9", [](SettingsMgr& s) { s.setInt("Number of hot cues", 9); },
            [](SessionMgr& m) { EXPECT_EQ(m.deckSettings().hotCueCount, static_cast<int>(m.defaultHotCueCount())); },
            true },
        { "hot cues 0", [](SettingsMgr& s) { s.setInt("Number of hot cues", 0); },
            [](SessionMgr& m) { EXPECT_EQ(m.deckSettings().hotCueCount, static_cast<int>(m.defaultHotCueCount())); },
            true },
        { "hot cues 6", [](SettingsMgr& s) { s.setInt("Number of hot cues", 6); },
            [](SessionMgr& m) { EXPECT_EQ(m.deckSettings().hotCueCount, 6); }, false },
        { "loop size 0", [](SettingsMgr& s) { s.setInt("Default loop size", 0); },
            [](SessionMgr& m) { EXPECT_EQ(m.defaultLoopSize(), 4u); }, true },
        { "loop size 8", [](SettingsMgr& s) { s.setInt("Default loop size", 8); },
            [](SessionMgr& m) { EXPECT_EQ(m.defaultLoopSize(), 8u); }, false },
        { "quantize -1", [](SettingsMgr& s) { s.setFloat("Default beat quantize", 0, -1.0f); },
            [](SessionMgr& m) { EXPECT_EQ(m.defaultBeatQuantize(), 2048); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        SessionHome home;
        home.store(c.fill);
        SessionMgr& session = home.make();
        home.initialize();
        c.check(session);
        EXPECT_EQ((log.count("using the default") > 0), c.logsReset);
    }
}

TEST(SessionSettingsTest, TheHotCueDefaultFollowsTheScreen)
{
    for (bool tablet : { false, true }) {
        ScreenIdiom idiom(tablet);
        SessionHome home;
        SessionMgr& session = home.make();
        home.initialize();
        EXPECT_EQ(session.deckSettings().hotCueCount, tablet ? 8 : 4);
        home.update();
        bool found = false;
        for (const UIMessage& m : home.delivered) {
            int count = 0;
            if (m.getType() == 150 && m.getInt("ivalue", count)) {
                EXPECT_EQ(count, tablet ? 8 : 4);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST(SessionMessagesTest, FirstUpdatesDeliverTheSettingsThenStartSession)
{
    SessionHome home;
    home.make();
    home.initialize();
    const std::vector<uint32_t> first = home.update();
    // The Drift notice and availability and the Mixcloud notice (182, 224,
    // 182) come with the settings; the slicer-quantize command the settings
    // read sends answers with 148, the echo command with 282. The automatic
    // player's state (141) comes last, from its start.
    const std::vector<uint32_t> expected
        = { 118, 144, 147, 148, 150, 136, 222, 146, 137, 138, 248, 254, 182, 224, 182, 251, 148, 282, 141 };
    EXPECT_EQ(first, expected);
    std::vector<UIMessage> settingsMessages = home.delivered;
    float quant = 0.0f;
    EXPECT_TRUE(settingsMessages[0].getFloat("quant", quant));
    EXPECT_EQ(quant, 0.5f);
    int value = 0;
    EXPECT_TRUE(settingsMessages[1].getInt("beats", value));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(settingsMessages[7].getInt("ivalue", value));
    EXPECT_EQ(value, 12068);
    EXPECT_TRUE(settingsMessages[10].getInt("enable", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(settingsMessages[10].getInt("error", value));
    EXPECT_EQ(value, 0);

    EXPECT_EQ(home.update(), std::vector<uint32_t> { 14 });
    EXPECT_TRUE(home.update().empty());
}

TEST(SessionMessagesTest, AStoredMixcloudTokenIsPostedAndNeverLogged)
{
    testing_support::LogCapture log;
    SessionHome home;
    home.store([](SettingsMgr& s) { s.setString("mixcloudaccesstoken", "secret-token-42", 0); });
    home.make();
    home.initialize();
    home.update();
    bool posted = false;
    for (const UIMessage& m : home.delivered) {
        String token;
        if (m.getType() == 255 && m.getString("mixcloudaccesstoken", token))
            posted = token.toStdString() == "secret-token-42";
    }
    EXPECT_TRUE(posted);
    EXPECT_FALSE((log.count("secret-token-42") > 0));
}

} // namespace
