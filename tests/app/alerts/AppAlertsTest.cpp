#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/alerts/AppAlerts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/UserDefaults.h"

using ::testing::ElementsAre;
using testing_support::LogCapture;
using testing_support::ScratchFolder;
using zo::kesk::AppAlerts;
using zo::vekit::Alert;

namespace {

// The headless alert service: records alerts and answers them on request.
class RecordingAlertService : public zo::vekit::AlertService {
public:
    // The answer is stored, not called, so a test decides when a button is pressed and how often.
    void raise(const Alert& alert, Answer answer) override { raised.push_back({ alert, std::move(answer) }); }
    // Presses the button with this label on the alert raised last.
    void press(const std::string& label)
    {
        // Needs at least one raised alert, since back() has nothing to refer to in an empty list.
        // The alert stays in the list after a press, so one alert can be answered several times in
        // a row.
        auto& [alert, answer] = raised.back();
        // Labels must match exactly. The callback gets the button's id, not its label; an unknown
        // label or an alert raised without a callback ends in the test failure below.
        for (const auto& button : alert.buttons)
            if (button.label == label && answer)
                return answer(button.id);
        ADD_FAILURE() << "no button " << label;
    }
    std::vector<std::pair<Alert, Answer>> raised;
};

// Turns each call into one string, so a single ElementsAre checks which calls came, with what
// argument and in what order.
class RecordingActions : public zo::kesk::AlertActions {
public:
    void handleRatePopup(bool later) override { calls.push_back(later ? "rate later" : "rate never"); }
    void logoutSoundCloud() override { calls.push_back("logout"); }
    void openAddress(const std::string& address) override { calls.push_back("open " + address); }
    std::vector<std::string> calls;
};

// Keeps the order of the buttons, so comparing the result also pins their order in the alert.
std::vector<std::string> labels(const Alert& alert)
{
    std::vector<std::string> out;
    for (const auto& button : alert.buttons)
        out.push_back(button.label);
    return out;
}

// Members are constructed in declaration order: folder comes before the settings file inside it,
// and alerts comes last because it is built from the service, the actions and the defaults. Moving
// it up would hand it objects that do not exist yet.
class Alerts : public ::testing::Test {
protected:
    // The four strings are the store address, the maker's address, the music folder and the home
    // folder, in that order; the expected texts below repeat them.
    Alerts()
        : alerts(service, actions,
            { "https://store.example/app", "https://maker.example", "/home/dj/Music", "/home/dj/.turnovadj" },
            &defaults)
    {
    }
    // Without this, a toggle set by one test would still be on in the next.
    ~Alerts() override { zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles({})); }
    // Declares toggles 6 and 8 by id and name, then gives values by id. An id missing from values
    // is declared without a value of its own.
    void setToggles(std::map<int, bool> values)
    {
        zo::vekit::FeatureToggles::install(
            zo::vekit::FeatureToggles({ { 6, "suppress_ratings_dialog" }, { 8, "soundcloud" } }, values));
    }

    ScratchFolder folder;
    zo::vekit::UserDefaults defaults { folder / "userdefaults.xml" };
    RecordingAlertService service;
    RecordingActions actions;
    AppAlerts alerts;
};

// The hardware row uses a device name with printf conversions in it. They must come out unchanged,
// which fails if the name is ever used as part of a format string. The firmware row passes a model
// without its own text and so gets the general one.
TEST_F(Alerts, EveryAlertHasItsTextsButtonsAndTag)
{
    struct Row {
        std::function<void()> raise;
        const char* title;
        std::string message;
        std::vector<std::string> buttons;
        int tag;
    } rows[] = {
        { [&] { alerts.showRateThisPopup(); }, "Love TurnovaDJ?", "Share the love with a rating!",
            { "Rate Now!", "No Thanks", "Later" }, 2 },
        { [&] { alerts.showLowMemoryRecordWarning(); }, "Running low on disk space",
            "Turnova DJ will stop recording soon", { "OK" }, 1 },
        { [&] { alerts.showRecordExitWarning(); }, "No more disk space available",
            "Turnova DJ has stopped your recording", { "OK" }, 1 },
        { [&] { alerts.showSoundCloudLogoutWarning(); }, "Confirm Logout",
            "Are you sure you want to logout of SoundCloud?", { "Cancel", "Yes" }, 8 },
        { [&] { alerts.showMediaPlayerAuthorizationNeeded(); }, "Music Library Access",
            "Turnova DJ plays your music from the folder /home/dj/Music, which is missing or cannot be read. Create "
            "it, or quit Turnova DJ and choose another folder with the setting \"Music Folder\":\n\nturnova-config "
            "settings "
            "'/home/dj/.turnovadj' 'Music Folder=/path/to/your/music'\n\nthen start Turnova DJ again.",
            { "Dismiss" }, 10 },
        { [&] { alerts.showFirmwareNotice("Other"); }, "New Firmware Available",
            "A newer version firmware is available", { "OK" }, 3 },
        { [&] { alerts.showConnectionLost(); }, "Connection lost",
            "You have lost connection to the Internet, and the track cannot complete loading.", { "OK" }, 9 },
        { [&] { alerts.showVideoError("You must be connected to the internet to view these videos."); },
            "No Internet Connection", "You must be connected to the internet to view these videos.", { "OK" }, 4 },
        { [&] { alerts.showConnectionError("SoundCloud"); }, "Problem Connecting to SoundCloud",
            "There was a problem connecting to SoundCloud. Please check your internet connection and try again.",
            { "OK" }, 0 },
        { [&] { alerts.unsupportedHardwareConnected(true, "%s%n Mixer"); }, "Hardware incompatible with JACK output",
            "%s%n Mixer is incompatible with the JACK output. Please close the application that receives Turnova DJ's "
            "JACK output, or disconnect your %s%n Mixer to resume playback.",
            { "OK" }, 0 },
    };
    for (const Row& row : rows) {
        row.raise();
        // Stops the test before back() is used on an empty list, which can happen if the first row
        // raises nothing.
        ASSERT_FALSE(service.raised.empty()) << row.title;
        const Alert& alert = service.raised.back().first;
        EXPECT_EQ(alert.title, row.title);
        EXPECT_EQ(alert.message, row.message) << row.title;
        EXPECT_EQ(labels(alert), row.buttons) << row.title;
        EXPECT_EQ(alert.tag, row.tag) << row.title;
    }
    // The loop looks at the newest alert alone, so this total is what catches a row that raised
    // two.
    EXPECT_EQ(service.raised.size(), std::size(rows));
}

TEST_F(Alerts, RateButtons)
{
    // All three presses go to this one alert.
    alerts.showRateThisPopup();
    service.press("Later");
    service.press("No Thanks");
    service.press("Rate Now!");
    // "Rate Now!" accounts for the last two entries: it opens the store and then counts as "rate
    // never", the same call that "No Thanks" makes.
    EXPECT_THAT(actions.calls, ElementsAre("rate later", "rate never", "open https://store.example/app", "rate never"));
    // With toggle 6 on the offer is not raised, so the count stays at the one alert from above.
    setToggles({ { 6, true } });
    alerts.showRateThisPopup();
    EXPECT_EQ(service.raised.size(), 1u);
}

// Without a store address there is nowhere to rate: the offer is left out,
// with a line that names the setting.
TEST_F(Alerts, NoRatingOfferWithoutAStoreAddress)
{
    LogCapture log;
    AppAlerts noStore(
        service, actions, { "", "https://maker.example", "/home/dj/Music", "/home/dj/.turnovadj" }, &defaults);
    noStore.showRateThisPopup();
    EXPECT_TRUE(service.raised.empty());
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(log.count("\"Store URL\""), 1u);
}

// The music-folder text names the folder and gives a command the user can
// paste whatever the home folder's name, to be run once the application has
// quit (the tool refuses a home the application runs on, whose next save
// would undo the change); without a home it names the setting.
TEST(MusicFolderMessage, NamesTheFolderAndHowToChooseAnother)
{
    // The home has a quote and a space. Inside single quotes a shell cannot escape a quote, so the
    // text closes the quotes, adds \' and opens them again: o'neil becomes 'o'\''neil'. The space
    // needs no more than the quotes around it.
    const std::string quoted = AppAlerts::musicFolderMessage("/m", "/home/o'neil/dj home");
    EXPECT_NE(quoted.find("turnova-config settings '/home/o'\\''neil/dj home' 'Music Folder="), std::string::npos)
        << quoted;
    // With both arguments empty the path gives way to "your music folder" and the command is left
    // out, leaving the name of the setting.
    EXPECT_EQ(AppAlerts::musicFolderMessage("", ""),
        "Turnova DJ plays your music from your music folder, which is missing or cannot be read. Create it, or quit "
        "Turnova DJ and choose another folder with the setting \"Music Folder\", then start Turnova DJ again.");
}

TEST_F(Alerts, LogoutOnlyWithTheSoundCloudToggle)
{
    alerts.showSoundCloudLogoutWarning();
    service.press("Yes");
    service.press("Cancel");
    EXPECT_TRUE(actions.calls.empty());
    // The alert was raised while the toggle was off, yet the same alert logs out after this. The
    // toggle is therefore read when the button is pressed, not when the alert is shown. "Cancel"
    // goes first to show that the single "logout" comes from "Yes".
    setToggles({ { 8, true } });
    service.press("Cancel");
    service.press("Yes");
    EXPECT_THAT(actions.calls, ElementsAre("logout"));
}

TEST_F(Alerts, OnceOnlyAlerts)
{
    LogCapture log;
    alerts.showConnectionError("SoundCloud");
    // Another service name does not bring a second alert: the limit is on the alert as a whole,
    // not on each name.
    alerts.showConnectionError("Mix service");
    EXPECT_EQ(service.raised.size(), 1u);

    // Without a conflict nothing is raised, and the one permitted showing is not used up, as the
    // next call proves.
    alerts.unsupportedHardwareConnected(false, "Mixer");
    EXPECT_EQ(service.raised.size(), 1u);
    // Both calls write the log line, but just the first raises an alert.
    alerts.unsupportedHardwareConnected(true, "Mixer");
    alerts.unsupportedHardwareConnected(true, "Mixer");
    EXPECT_EQ(service.raised.size(), 2u);
    // Reads the file through a second UserDefaults, so the flag must already be on disk and not
    // just in the memory of the fixture's object.
    EXPECT_EQ(zo::vekit::UserDefaults(folder / "userdefaults.xml").getBool(AppAlerts::kHardwareNoticeShownKey), true);
    // Plays the part of a later start: a new AppAlerts without any memory of the first, which
    // finds the flag in the shared defaults. It still logs the conflict, which gives the third
    // line below.
    AppAlerts nextRun(service, actions, {}, &defaults);
    nextRun.unsupportedHardwareConnected(true, "Mixer");
    EXPECT_EQ(service.raised.size(), 2u); // once per installation
    // Only a conflict is worth a line; none at every hardware report without one.
    EXPECT_THAT(log.take(),
        ElementsAre("Mixer is incompatible with the JACK output\n", "Mixer is incompatible with the JACK output\n",
            "Mixer is incompatible with the JACK output\n"));
}

TEST_F(Alerts, FirmwareNoticeNamesTheUpdatePagesForKnownModels)
{
    const std::string text = AppAlerts::firmwareMessage("Bellac", "https://maker.example");
    EXPECT_EQ(text,
        "A new firmware is available for your Bellac. Using your desktop computer, go to:\n\n"
        "https://maker.example/\nturnova-firmware-update-mac\n\n- Or -\n\n"
        "https://maker.example/\nturnova-firmware-update-win\n\n"
        "Follow the instructions which will guide you through downloading and using the Firmware Updater.");
    EXPECT_NE(AppAlerts::firmwareMessage("Orrin", "https://m").find("your Orrin."), std::string::npos);
    // Model names are case-sensitive: "Orrin" gets the detailed text, "orrin" the general one.
    EXPECT_EQ(AppAlerts::firmwareMessage("orrin", "https://m"), "A newer version firmware is available");
}

} // namespace
