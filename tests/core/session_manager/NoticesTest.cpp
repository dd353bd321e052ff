/*
 * Asks a session's notices to post and checks what the next update delivers. What is posted
 * depends on settings, controller features and network status, so each test arranges these first.
 * NoticeHome finds the newest message of a type and reads its "enable" flag.
 */
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/net/NetworkStatus.h"

namespace {

using namespace session_test;

struct NoticeHome : SessionHome {
    NoticeHome()
    {
        make();
        initialize();
        update();
        update();
    }
    // The pointer leads into delivered, so use it before the next update; null means no such
    // message came.
    const UIMessage* last(uint32_t type) const
    {
        const UIMessage* found = nullptr;
        for (const UIMessage& m : delivered)
            if (m.getType() == type)
                found = &m;
        return found;
    }
    // False also covers a missing message or key, so a test that needs the message itself must
    // check last() too.
    bool enabled(uint32_t type) const
    {
        bool enable = false;
        const UIMessage* m = last(type);
        return m && m->getBool("enable", enable) && enable;
    }
};

} // namespace

// A stored 0 still raises the Drift notice but does not announce Drift mode.
TEST(NoticesTest, DriftNoticeAndAvailability)
{
    NoticeHome home;
    home.session->settings()->setInt("newfeaturedriftmode", 0);
    home.session->notices().postDriftModeNotice();
    home.session->notices().postDriftModeAvailable();
    home.update();
    EXPECT_TRUE(home.enabled(kUIMsgWarningState));
    ASSERT_NE(home.last(kUIMsgDriftModeAvailable), nullptr);
    EXPECT_FALSE(home.enabled(kUIMsgDriftModeAvailable));
    // The setting is read at each posting, so the same session now announces the mode.
    home.session->settings()->setInt("newfeaturedriftmode", 1);
    home.session->notices().postDriftModeAvailable();
    home.update();
    EXPECT_TRUE(home.enabled(kUIMsgDriftModeAvailable));
}

// A controller that sets effects itself turns the effects hint off.
TEST(NoticesTest, EffectsHintFollowsTheController)
{
    NoticeHome home;
    home.session->notices().postEffectsDiscoveryHint();
    home.update();
    ASSERT_NE(home.last(kUIMsgEffectsDiscoveryHint), nullptr);
    home.session->setControllerFeatures(ControllerFeatures(1u << 1)); // effect controls
    home.session->notices().postEffectsDiscoveryHint();
    home.update();
    EXPECT_FALSE(home.enabled(kUIMsgEffectsDiscoveryHint));
}

// The SoundCloud introduction never shows on a first launch.
TEST(NoticesTest, NoSoundCloudIntroductionOnAFirstLaunch)
{
    NoticeHome home;
    // Set reachable so that a missing network cannot be what keeps the introduction away.
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kReachableViaWiFi);
    // With no stored value for how the last run ended, the session counts as a first launch.
    home.session->settings()->remove("Graceful Shutdown");
    home.session->notices().checkSoundCloudIntro();
    home.update();
    EXPECT_EQ(home.last(kUIMsgShowSoundCloudIntro), nullptr);
    // The status is static and outlives this session, so it is put back for later tests.
    zo::kesk::NetworkStatus::setStatus(zo::kesk::NetworkStatus::kNotReachable);
}
