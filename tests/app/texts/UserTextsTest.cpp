// Every text the application shows a person (its alerts, the dialogs and the
// texts of its layouts and desktop entry) speaks of what exists on this
// system: none names a service, store or product of the phone platform the
// design came from, whose stand-ins here are the music folder, the
// recordings folder, the JACK output and the sync folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/alerts/AppAlerts.h"
#include "app/recording_handover/RecordingHandOver.h"
#include "app/video_page/VideoPage.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// Names that send a reader of this system to something it does not have.
const char* const kForeignNames[] = { "iTunes", "App Store", "Audiobus", "Inter-App Audio", "iCloud", "iOS", "iPhone",
    "iPad", "iPod", "Settings app", "in Settings" };

struct ShownText {
    std::string where;
    std::string text;
};

class ShownAlerts : public zo::vekit::AlertService {
public:
    void raise(const zo::vekit::Alert& alert, Answer) override
    {
        const std::string where = "alert \"" + alert.title + "\"";
        texts.push_back({ where, alert.title });
        texts.push_back({ where, alert.message });
        for (const auto& button : alert.buttons)
            texts.push_back({ where + " button", button.label });
        ++count;
    }
    std::vector<ShownText> texts;
    size_t count = 0;
};

struct NoActions : zo::kesk::AlertActions {
    void handleRatePopup(bool) override { }
    void logoutSoundCloud() override { }
    void openAddress(const std::string&) override { }
};

std::vector<std::string> foreignNamesIn(const std::string& text)
{
    std::vector<std::string> found;
    for (const char* name : kForeignNames)
        if (text.find(name) != std::string::npos)
            found.push_back(name);
    return found;
}

void expectNoForeignNames(const std::vector<ShownText>& texts)
{
    for (const ShownText& shown : texts)
        for (const std::string& name : foreignNamesIn(shown.text))
            ADD_FAILURE() << shown.where << " names \"" << name << "\": " << shown.text;
}

fs::path sourceRoot()
{
    const char* root = std::getenv("TURNOVA_SOURCE_DIR");
    return root != nullptr ? fs::path(root) : fs::current_path();
}

std::string contents(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The list itself catches what it is meant to.
TEST(UserTexts, TheListCatchesThePlatformsNames)
{
    EXPECT_EQ(foreignNamesIn("Please go to iTunes on your Desktop to retrieve your Recording."),
        std::vector<std::string> { "iTunes" });
    EXPECT_EQ(foreignNamesIn("Share the love at the App Store!"), std::vector<std::string> { "App Store" });
    EXPECT_EQ(foreignNamesIn("Hardware incompatible with Audiobus / Inter-App Audio"),
        (std::vector<std::string> { "Audiobus", "Inter-App Audio" }));
    EXPECT_TRUE(foreignNamesIn("Inter-app audio active over JACK; the ratios of the mix").empty());
}

TEST(UserTexts, EveryAlertSpeaksOfThisSystem)
{
    testing_support::ScratchFolder folder;
    zo::vekit::UserDefaults defaults(folder / "userdefaults.xml");
    ShownAlerts shown;
    NoActions actions;
    // A store address, so that the rating offer is raised too.
    zo::kesk::AppAlerts alerts(shown, actions,
        { "https://store.example/turnova", "https://maker.example", "/home/dj/Music", "/home/dj/.turnovadj" },
        &defaults);
    alerts.showRateThisPopup();
    alerts.showLowMemoryRecordWarning();
    alerts.showRecordExitWarning();
    alerts.showSoundCloudLogoutWarning();
    alerts.showMediaPlayerAuthorizationNeeded();
    for (const char* model : { "Orrin", "Bellac", "Other" })
        alerts.showFirmwareNotice(model);
    alerts.showConnectionLost();
    alerts.showConnectionError("SoundCloud");
    alerts.unsupportedHardwareConnected(true, "Mixer");
    EXPECT_EQ(shown.count, 11u);

    // The video page's own text, raised with the network down.
    zo::kesk::VideoPage videoPage(alerts,
        { [](Command&) {}, [](const zo::vekit::UIMessage&) {}, [](const std::string&) { return true; },
            [] { return false; } });
    zo::vekit::UIMessage video(203);
    video.setString("stringTag", zo::vekit::String("https://videos.example/intro"));
    video.setBool("enable", true);
    videoPage.handleOpenVideo(video);
    EXPECT_EQ(shown.count, 12u);

    // "Open In" without a file and with no application to take it.
    zo::kesk::RecordingHandOver handOver(
        folder / "HandOver", "/home/dj/.turnovadj/Documents", shown, [](const std::string&) { return false; },
        [](const zo::vekit::UIMessage&) {});
    handOver.handle(zo::vekit::UIMessage(50));
    zo::vekit::UIMessage recording(50);
    recording.setString("textstring", zo::vekit::String(folder.write("Mix.wav", "RIFF").c_str()));
    handOver.handle(recording);
    EXPECT_EQ(shown.count, 14u);

    expectNoForeignNames(shown.texts);
}

// Dialogs, labels and buttons of every layout, and the desktop entry.
TEST(UserTexts, EveryResourceTextSpeaksOfThisSystem)
{
    const fs::path resources = sourceRoot() / "resources";
    ASSERT_TRUE(fs::is_directory(resources)) << resources;
    const std::regex shownAttribute(R"re(\b(text|title|label)="([^"]*)")re");
    const std::regex desktopLine(R"re(^(Name|GenericName|Comment)(\[[^\]]*\])?=(.*)$)re");
    std::vector<ShownText> texts;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(resources)) {
        const fs::path& file = entry.path();
        if (file.extension() == ".xml") {
            ++files;
            const std::string text = contents(file);
            for (auto it = std::sregex_iterator(text.begin(), text.end(), shownAttribute); it != std::sregex_iterator();
                 ++it)
                texts.push_back({ file.lexically_relative(resources).string(), (*it)[2].str() });
        } else if (file.extension() == ".desktop") {
            ++files;
            std::istringstream lines(contents(file));
            std::string line;
            std::smatch match;
            while (std::getline(lines, line))
                if (std::regex_match(line, match, desktopLine))
                    texts.push_back({ file.lexically_relative(resources).string(), match[3].str() });
        }
    }
    EXPECT_GT(files, 10u);
    EXPECT_GT(texts.size(), 20u) << "the walk reads the texts";
    expectNoForeignNames(texts);
}
