/*
 * Sends open-video messages to a VideoPage and records what it does through its callbacks:
 * commands issued, messages posted, addresses opened and alerts raised. The page gets no real
 * browser or network, only lambdas that append to the fixture's lists, so each test reads its
 * result from those lists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/video_page/VideoPage.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/CommandId.h"

using ::testing::ElementsAre;
using testing_support::LogCapture;

namespace {

class RecordingAlertService : public zo::vekit::AlertService {
public:
    // Keeps the alert and drops the answer callback, so no alert is ever answered.
    void raise(const zo::vekit::Alert& alert, Answer) override { raised.push_back(alert); }
    std::vector<zo::vekit::Alert> raised;
};

class NoActions : public zo::kesk::AlertActions {
    void handleRatePopup(bool) override { }
    void logoutSoundCloud() override { }
    void openAddress(const std::string&) override { }
};

class Videos : public ::testing::Test {
protected:
    zo::vekit::UIMessage request(const std::string& address, bool enable)
    {
        zo::vekit::UIMessage message(203);
        message.setString("stringTag", zo::vekit::String(address));
        message.setBool("enable", enable);
        return message;
    }

    RecordingAlertService service;
    NoActions actions;
    // Built from the service and actions above and used by the page below, so the declaration
    // order matters: members are constructed from top to bottom.
    zo::kesk::AppAlerts alerts { service, actions, {}, nullptr };
    std::vector<int> commands;
    std::vector<uint32_t> posted;
    std::vector<std::string> opened;
    bool online = true;
    zo::kesk::VideoPage page { alerts,
        { [this](Command& c) { commands.push_back(c.getType()); },
            [this](const zo::vekit::UIMessage& m) { posted.push_back(m.getType()); },
            [this](const std::string& a) {
                opened.push_back(a);
                return true;
            },
            [this] { return online; } } };
    LogCapture log;
};

TEST_F(Videos, WebAddressesOpenInTheBrowserAfterPausingTheDecks)
{
    page.handleOpenVideo(request("https://videos.example/help", false));
    page.handleOpenVideo(request("file:///etc/passwd", false));
    page.handleOpenVideo(request("javascript:alert(1)", true));
    EXPECT_THAT(opened, ElementsAre("https://videos.example/help"));
    // Three requests pause the decks and post 231, yet only the https address is opened. The file
    // and javascript ones are dropped without an alert.
    EXPECT_THAT(commands, ElementsAre(kCmdPauseDecks, kCmdPauseDecks, kCmdPauseDecks));
    EXPECT_THAT(posted, ElementsAre(231u, 231u, 231u));
    EXPECT_FALSE(page.isVideoPlaying());
    EXPECT_TRUE(service.raised.empty());
}

TEST_F(Videos, OfflineAlertOnlyWhenAskedFor)
{
    online = false;
    page.handleOpenVideo(request("https://videos.example/help", false));
    EXPECT_TRUE(service.raised.empty());
    EXPECT_TRUE(posted.empty());
    // The first request, with enable false, leaves no trace in alerts or posts. The single 231
    // expected below therefore comes from this one.
    page.handleOpenVideo(request("https://videos.example/help", true));
    ASSERT_EQ(service.raised.size(), 1u);
    EXPECT_EQ(service.raised[0].tag, 4);
    EXPECT_EQ(service.raised[0].message, "You must be connected to the internet to view these videos.");
    EXPECT_THAT(posted, ElementsAre(231u));
    EXPECT_TRUE(opened.empty());
}

} // namespace
