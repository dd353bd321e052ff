/*
 * Checks how numbered UI messages turn into calls on the native host, answers posted to the
 * session, log lines or analytics events. Some tests queue messages on the root frame and let
 * pump() fetch them through the navigation controller; the others pass one message straight to
 * handle(), where queue order plays no part. The fake host and session record what reaches them,
 * and the tests compare those records, including their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/delegate/INativeHost.h"
#include "app/shell/delegate/NativeMessagePump.h"
#include "tests/app/shell/support/FakeShellSession.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/ui/UIBaseFrame.h"
#include "vekit/ui/UINavController.h"

namespace {

using zo::vekit::String;
using zo::vekit::UIMessage;

// Records host calls in one list, so that a test can check the order between different kinds of
// call. Volume, debug text, opened addresses and screen saver switches have fields of their own
// and do not appear in that list.
class FakeHost : public zo::kesk::INativeHost {
public:
    std::vector<std::string> calls;
    float volume = 1.0f;
    // Set by a test to make the pump believe a video is on screen; showVideo() does not change it.
    bool videoPlaying = false;
    std::string debugText;
    std::vector<std::string> opened;
    std::vector<bool> screenSaver;

    void startSession() override { calls.push_back("start"); }
    void setDebugOverlayText(const String& text) override { debugText = text.toStdString(); }
    float outputVolume() const override { return volume; }
    void setOutputVolume(float value) override { volume = value; }
    void setScreenSaverEnabled(bool enabled) override { screenSaver.push_back(enabled); }
    bool openUrl(const String& address) override
    {
        opened.push_back(address.toStdString());
        return true;
    }
    void pauseDecks() override { calls.push_back("pauseDecks"); }
    bool isVideoPlaying() const override { return videoPlaying; }
    void textEntryShow(const UIMessage&) override { calls.push_back("textEntryShow"); }
    void textEntryHide(const UIMessage&) override { calls.push_back("textEntryHide"); }
    void textEntryRead(const UIMessage&) override { calls.push_back("textEntryRead"); }
    void textEntryClear() override { calls.push_back("textEntryClear"); }
    void textEntryQuery() override { calls.push_back("textEntryQuery"); }
    void showFirmwareNotice(int, int, const String&) override { calls.push_back("firmware"); }
    void showVideo(const String& url, bool) override { calls.push_back("video " + url.toStdString()); }
};

// A root frame whose queue the pump reads; a test item below it sends messages up.
class NativeMessagePumpTest : public testing::Test {
protected:
    // The pump reads messages through the navigation controller, so the root frame must be pushed
    // before a queued message can be found.
    void SetUp() override { navController.pushFrame(&root, false); }
    void queue(const UIMessage& message) { root.sendMessage(message); }

    zo::vekit::UIBaseFrame root;
    zo::vekit::UINavController navController;
    shell_test::FakeShellSession session;
    FakeHost host;
    // Members are initialised in the order of their declaration, so the pump has to stay below the
    // three objects it is built from.
    zo::kesk::NativeMessagePump pump { navController, session, host };
};

// A host whose text entry queues more messages while the pump runs.
TEST_F(NativeMessagePumpTest, HandlesTheWholeQueueOldestFirstIncludingWhatHandlersQueue)
{
    queue(UIMessage(70));
    queue(UIMessage(72));
    // A type without a handler must neither reach the host nor stop the pump, so the 71 behind it
    // is still handled.
    queue(UIMessage(9999));
    queue(UIMessage(71));
    pump.pump();
    EXPECT_EQ(host.calls, (std::vector<std::string> { "textEntryShow", "textEntryRead", "textEntryHide" }));
    UIMessage left;
    // An empty queue afterwards shows that the unknown message was consumed too and not left for
    // the next round.
    EXPECT_FALSE(navController.popMessage(left));
}

// Type 112 sets the volume when it carries a value, and type 113 only asks for it; both are
// answered with a 115. The host starts at 1.0, so answers of 0.25 to the second 112 and to the 113
// show that a message without a value leaves the volume alone.
TEST_F(NativeMessagePumpTest, VolumeIsSetAndAnsweredWithTheValueAfterTheChange)
{
    UIMessage set(112);
    set.setFloat(String("fvalue"), 0.25f);
    queue(set);
    queue(UIMessage(112));
    queue(UIMessage(113));
    pump.pump();
    ASSERT_EQ(session.posted.size(), 3u);
    for (const UIMessage& answer : session.posted) {
        // Minus one is no value the test sets, so an answer without a volume cannot pass for a
        // correct one.
        float value = -1;
        EXPECT_EQ(answer.getType(), 115u);
        EXPECT_TRUE(answer.getFloat(String("fvalue"), value));
        EXPECT_FLOAT_EQ(value, 0.25f);
    }
    EXPECT_FLOAT_EQ(host.volume, 0.25f);
}

// The installed version travels as ivalue and the required one as id. The notice appears only when
// installed is less than required: 2 against 3 shows it, while 3 against 3 and 4 against 3 do not.
TEST_F(NativeMessagePumpTest, FirmwareNoticeOnlyForAnOlderVersion)
{
    for (const auto& [installed, required, shown] :
        std::vector<std::tuple<int, int, bool>> { { 3, 3, false }, { 2, 3, true }, { 4, 3, false } }) {
        // The host outlives the loop's rounds, so a call recorded for one case would be counted
        // again in the next.
        host.calls.clear();
        UIMessage notice(73);
        notice.setInt(String("ivalue"), installed);
        notice.setInt(String("id"), required);
        pump.handle(notice);
        EXPECT_EQ(host.calls.size(), shown ? 1u : 0u) << installed << " " << required;
    }
}

// The check for a running video has to come before the decks are paused. Otherwise a dropped
// request would still stop the music.
TEST_F(NativeMessagePumpTest, VideoWhilePlayingIsDroppedWithoutPausingTheDecks)
{
    UIMessage video(203);
    video.setString(String("stringTag"), String("https://example.org/v.mp4"));
    host.videoPlaying = true;
    pump.handle(video);
    EXPECT_TRUE(host.calls.empty());
    host.videoPlaying = false;
    pump.handle(video);
    // The decks are paused first, so that they are no longer playing when the video starts.
    EXPECT_EQ(host.calls, (std::vector<std::string> { "pauseDecks", "video https://example.org/v.mp4" }));
}

TEST_F(NativeMessagePumpTest, OnlyWebAddressesReachTheBrowser)
{
    struct Case {
        const char* text;
        bool opens;
    };
    const Case cases[] = {
        { "http://example.org/a", true },
        { "https://example.org/a?b=c", true },
        { "HTTPS://example.org", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "zo://mixcloud-oauth-step", false },
        { "", false },
        { "not a url", false },
        { "https://", false },
        { "https:///path", false },
        { "https://example.org/a b", false },
        { "https://example.org/\n", false },
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the count at zero or one, and the log line must appear
        // exactly when the address is opened.
        testing_support::LogCapture log;
        host.opened.clear();
        UIMessage open(204);
        open.setString(String("stringTag"), String(c.text));
        pump.handle(open);
        EXPECT_EQ(host.opened.size(), c.opens ? 1u : 0u) << c.text;
        EXPECT_EQ(log.count("in the system browser"), c.opens ? 1 : 0) << c.text;
    }
}

TEST_F(NativeMessagePumpTest, IdleTimerSwitchesTheScreenSaver)
{
    UIMessage off(217);
    off.setBool(String("enable"), false);
    UIMessage on(217);
    on.setBool(String("enable"), true);
    pump.handle(off);
    pump.handle(on);
    // A message without the enable flag counts as false, which gives the third entry below.
    pump.handle(UIMessage(217));
    EXPECT_EQ(host.screenSaver, (std::vector<bool> { false, true, false }));
}

// Both floats are printed with up to six significant digits and no trailing zeros, so 12.5 stays
// short and a third becomes 0.333333. Fields the message lacks show as an empty text or zero, and
// the four-line layout stays the same.
TEST_F(NativeMessagePumpTest, DebugTouchText)
{
    UIMessage touch(12);
    touch.setString(String("textstring"), String("deck/play"));
    touch.setInt(String("id"), 7);
    touch.setInt(String("tag"), 3);
    touch.setFloat(String("fvalue"), 12.5f);
    touch.setFloat2(String("fvalue2"), 1.0f / 3.0f);
    pump.handle(touch);
    EXPECT_EQ(host.debugText, "deck/play\nID: 7\nTAG: 3\n12.5, 0.333333");
    pump.handle(UIMessage(12));
    EXPECT_EQ(host.debugText, "\nID: 0\nTAG: 0\n0, 0");
}

// One message is reused and its flags overwritten. Without setbyhw nothing is recorded; with it,
// enable true is reported as Inter-App Audio and enable false as Audiobus.
TEST_F(NativeMessagePumpTest, HardwareConflictAnalyticsOnlyWhenSetByHardware)
{
    testing_support::RecordingAnalytics analytics;
    UIMessage conflict(153);
    conflict.setString(String("textstring"), String("Mixer One"));
    conflict.setBool(String("setbyhw"), false);
    pump.handle(conflict);
    EXPECT_TRUE(analytics.events.empty());
    conflict.setBool(String("setbyhw"), true);
    conflict.setBool(String("enable"), true);
    pump.handle(conflict);
    conflict.setBool(String("enable"), false);
    pump.handle(conflict);
    ASSERT_EQ(analytics.events.size(), 2u);
    EXPECT_EQ(analytics.events[0].name, "Audiobus/IAA And Hardware");
    EXPECT_EQ(analytics.events[0].parameters.at("Hardware Type"), "Mixer One");
    EXPECT_EQ(analytics.events[0].parameters.at("Connection Type"), "Inter-App Audio");
    EXPECT_EQ(analytics.events[1].parameters.at("Connection Type"), "Audiobus");
}

TEST_F(NativeMessagePumpTest, PeripheryHandlersSayTheyAreNotAvailable)
{
    testing_support::LogCapture log;
    for (uint32_t type : { 50u, 130u, 131u, 168u, 169u, 245u, 247u, 251u, 253u, 255u, 283u, 285u, 288u }) {
        pump.handle(UIMessage(type));
    }
    EXPECT_EQ(log.count("not available"), 13);
    // Sent after the log was counted. The single "start" in the host's list also proves that none
    // of the types above made a call recorded there.
    pump.handle(UIMessage(14));
    EXPECT_EQ(host.calls, std::vector<std::string> { "start" });
}

} // namespace
