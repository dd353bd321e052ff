#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/persistence/LifecycleHooks.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/DeviceClass.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

// The worker serves the switch on its own thread.
bool processingBecomes(SessionMgr& session, bool enabled)
{
    return testing_support::waitUntil([&] { return session.songProcessor().isProcessingEnabled() == enabled; });
}

struct DeviceClassScope {
    explicit DeviceClassScope(int deviceClass) { setDeviceClass(deviceClass); }
    ~DeviceClassScope() { setDeviceClass(0); }
};

TEST(BatteryStateTest, AFastDeviceFollowsTheBatteryAtOnce)
{
    DeviceClassScope fast(0);
    DeckHome h({}, static_cast<const SessionMgr*>(nullptr), true); // a started session: the worker runs
    SessionMgr& session = *h.session;
    session.notices().onBatteryState(false);
    EXPECT_TRUE(processingBecomes(session, false));
    EXPECT_TRUE(session.notices().batteryAllowsAnalysis()) << "only slow devices keep the battery's word";
    session.notices().onBatteryState(true);
    EXPECT_TRUE(processingBecomes(session, true));
}

TEST(BatteryStateTest, ASlowDevicePausesAtOnceButResumesOnlyInTheBackground)
{
    DeviceClassScope slow(2);
    DeckHome h({}, static_cast<const SessionMgr*>(nullptr), true); // a started session: the worker runs
    SessionMgr& session = *h.session;
    session.notices().onBatteryState(false);
    EXPECT_FALSE(session.notices().batteryAllowsAnalysis());
    EXPECT_TRUE(processingBecomes(session, false));

    // A low battery keeps analysis off in the background too.
    session.lifecycle().enterBackground();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(session.songProcessor().isProcessingEnabled());
    session.lifecycle().enterForeground();

    session.notices().onBatteryState(true);
    EXPECT_TRUE(session.notices().batteryAllowsAnalysis());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(session.songProcessor().isProcessingEnabled()) << "enabling waits for the background";
    session.lifecycle().enterBackground();
    EXPECT_TRUE(processingBecomes(session, true));
}

} // namespace
