/*
 * Checks how a session on an offline audio device detects the device, chooses its output pairs and
 * stores settings under its name. The session tests describe a device in a config, start a
 * DeviceSession on it, trigger a detection and run update. They then read the messages of that
 * last update, the engine's output pairs or the settings. One test parses route texts directly,
 * without a session.
 */
#include <gtest/gtest.h>

#include "OfflineDeviceSession.h"
#include "core/session_manager/mixer/AudioRouting.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "vekit/base/BackgroundFileWriter.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"

namespace {

using namespace session_test;
using zo::kesk::AudioRouting;
using zo::kesk::SessionMgr;
using zo::platform::audio::OfflineAudioDriver;
using zo::platform::audio::OfflineDeviceConfig;

// A started session on an offline device described by config.
struct DeviceSession : OfflineDeviceSession {
    using OfflineDeviceSession::OfflineDeviceSession;
    // Messages of refreshHardware(force) and the next update.
    std::vector<UIMessage> refresh(bool force, uint32_t type)
    {
        session->refreshHardware(force);
        update();
        return of(type);
    }
};

TEST(InterfaceDetectionTest, RouteTextsGiveOutputPairsAndNeverReadPastTheText)
{
    struct Case {
        const char* route;
        int master;
        int cue;
    };
    // The first character gives the master pair and the second the cue pair, so "10" is master 1
    // and cue 0. A missing character or one that is no digit counts as 0. The text is not read as
    // a number: "-3" gives master 0 from the minus sign and cue 3.
    for (const Case& c : { Case { "10", 1, 0 }, Case { "01", 0, 1 }, Case { "1", 1, 0 }, Case { "", 0, 0 },
             Case { "x5", 0, 5 }, Case { "-3", 0, 3 } }) {
        SCOPED_TRACE(c.route);
        EXPECT_EQ(AudioRouting::outputPairOf(String(c.route), 0), c.master);
        EXPECT_EQ(AudioRouting::outputPairOf(String(c.route), 1), c.cue);
    }
}

TEST(InterfaceDetectionTest, TheSpeakerIsNamedAndAnUnchangedDeviceIsNotDetectedAgain)
{
    OfflineDeviceConfig config;
    config.portType = 1;
    DeviceSession s(config);
    auto states = s.refresh(true, kUIMsgExtMixerMode);
    ASSERT_EQ(states.size(), 1u);
    String name;
    states[0].getString("textstring", name);
    EXPECT_EQ(name.toStdString(), "Speaker");
    EXPECT_TRUE(s.refresh(false, kUIMsgExtMixerMode).empty());
    // Forcing repeats the detection although the device is the same, whereas the unforced refresh
    // above posts nothing.
    EXPECT_EQ(s.refresh(true, kUIMsgExtMixerMode).size(), 1u);
}

TEST(InterfaceDetectionTest, TheTenChannelInterfaceRoutesMasterToItsSecondPairAndIsAnnouncedOnce)
{
    OfflineDeviceConfig config;
    config.name = "Turnova Vesper";
    config.outputChannels = 10;
    config.multiPort = true;
    config.portType.reset();
    DeviceSession s(config);
    SessionMgr& session = *s.session;
    s.refresh(true, kUIMsgExtMixerMode);
    int notices = 0;
    s.session->refreshHardware(true);
    // Messages last for one update only, so notices are added up over both updates.
    for (int i = 0; i < 2; ++i) {
        s.update();
        notices += static_cast<int>(s.of(kUIMsgVesperNotice).size());
    }
    EXPECT_LE(notices, 1);
    EXPECT_EQ(session.settings()->getInt("Vesper Notice", 0), 1);
    EXPECT_EQ(session.engine().GetMasterOutputPair(), 1);
    EXPECT_EQ(session.engine().GetCueOutputPair(), 0);
    const int tag = session.engine().IsExternalMixerMode() ? 1 : 0;
    // The route is stored under the device name as master digit, then cue digit: pairs 1 and 0
    // give "10". The tag keeps the external mixer mode's entry apart from the other mode's, so it
    // has to match the current mode.
    EXPECT_EQ(session.settings()->getString(String("Turnova Vesper"), String(""), tag).toStdString(), "10");
}

} // namespace

namespace {

TEST(InterfaceDetectionTest, ADeviceAnnouncedOnAnotherThreadIsDetectedAtTheNextUpdate)
{
    DeviceSession s(OfflineDeviceConfig {});
    auto* driver = static_cast<OfflineAudioDriver*>(s.session->engine().driver(0));
    ASSERT_NE(driver, nullptr);
    auto* device = driver->device();
    ASSERT_NE(device, nullptr);
    // Joining first means the route change is complete before update runs, so the result does not
    // depend on thread timing. No refreshHardware call is made here; update alone picks the change
    // up.
    std::thread([device] { device->changeRoute(0, 4); }).join();
    s.update();
    EXPECT_EQ(s.of(kUIMsgExtMixerMode).size(), 1u);
}

} // namespace

namespace {

// Device names come from the audio system: quotes, markup, control bytes
// and non-ASCII text are stored as settings names and read back intact.
TEST(InterfaceDetectionTest, ADeviceNameWithAnyBytesIsStoredAndReadBack)
{
    const std::string name = "Odd \"<&>' \x01\x1f\xc3\xbc name";
    OfflineDeviceConfig config;
    config.name = name;
    config.outputChannels = 4;
    config.multiPort = true;
    DeviceSession s(config);
    s.refresh(true, kUIMsgExtMixerMode);
    s.session->settings()->save();
    // The second detection has to find the stored items under the same name. If the name were
    // altered on the way, a new item would be added and the count below would exceed two.
    s.refresh(true, kUIMsgExtMixerMode); // looked up again after the save
    EXPECT_EQ(s.session->settings()->getInt(String(("NEW_" + name).c_str()), 0), 1);
    size_t items = 0;
    for (const auto* item : s.session->settings()->items())
        items += item->name.toStdString().find("Odd") != std::string::npos ? 1 : 0;
    EXPECT_EQ(items, 2u) << "one \"NEW_\" item and one route item";

    s.session->fileWriter()->flush(); // the settings are written on a thread of their own
    // A second settings manager on the same folders loads what was written, so these checks cover
    // the stored form and not just the values in memory. This needs the flush before it.
    zo::kesk::SettingsMgr reread(s.folders);
    EXPECT_EQ(reread.getInt(String(("NEW_" + name).c_str()), 0), 1);
    EXPECT_TRUE(reread.exists(String(name.c_str())));
}

} // namespace
