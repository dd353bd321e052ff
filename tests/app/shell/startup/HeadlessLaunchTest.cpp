#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/ListeningAccessory.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TiedChild.h"
#include "vekit/graphics/PngDecoder.h"

namespace {

using testing_support::ListeningAccessory;

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isFolder(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Kills and reaps the child unless released.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    void release() { pid = 0; }
};

// Polls the condition every 50 ms until it holds or the bound has passed.
template <typename Condition> bool waitUntil(Condition condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The program without a display or a sound card, in a home that does not
// exist yet: the shell launches, the core starts on the first drawn frame
// (the engine runs), a second start hands its URL over, and a quit request
// ends it cleanly: status 0 (under the address sanitizer also no leak) and
// the settings marked as shut down gracefully. A controller plugged in
// while it runs is connected, and one drawn frame is read back.
TEST(HeadlessLaunchTest, LaunchesStartsTheCoreAndQuitsGracefully)
{
    testing_support::ScratchFolder scratch;
    const std::string home = scratch / "home";
    setenv("TURNOVADJ_HOME", home.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string framePicture = scratch / "frame.png";
    setenv("TURNOVADJ_FRAME_CAPTURE", framePicture.c_str(), 1);

    const std::string output = scratch / "output.txt";
    const std::string errors = scratch / "errors.txt";
    const pid_t child = testing_support::startTiedChild({ TURNOVADJ_PROGRAM }, { output, errors });
    ASSERT_GT(child, 0);
    // A check that gives up early leaves no program behind.
    ChildGuard running { child };

    // The console is written when the logger stops, so progress is read
    // from what the program makes: the controller is plugged in once the
    // program has made its accessories folder (a loaded machine under the
    // sanitizers takes far longer than an idle one to get there), and the
    // run goes on once the program has connected to it.
    const std::string accessories = home + "/Accessories";
    ASSERT_TRUE(waitUntil([&] { return isFolder(accessories); }, std::chrono::minutes(3)))
        << "no accessories folder after 3 minutes: " << readFile(errors);
    ListeningAccessory controller(accessories, "orrin", ListeningAccessory::kTwoDeckSideFile);
    EXPECT_TRUE(controller.waitForConnection(std::chrono::minutes(2))) << "the controller was never connected to";

    // A second start with a sign-in callback hands it over and ends.
    const std::string secondOutput = scratch / "second.txt";
    const pid_t second = testing_support::startTiedChild(
        { TURNOVADJ_PROGRAM, "turnovadj-soundcloud://callback?code=abc" }, { secondOutput });
    ASSERT_GT(second, 0);
    int secondStatus = 0;
    ASSERT_EQ(::waitpid(second, &secondStatus, 0), second);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
    EXPECT_NE(readFile(secondOutput).find("URL handed to the running instance"), std::string::npos)
        << readFile(secondOutput);

    // The frame is written at the 30th drawn frame, which a loaded machine
    // under the thread sanitizer may reach only well after the connection.
    zo::vekit::graphics::RgbaBitmap frame;
    waitUntil(
        [&] {
            return zo::vekit::graphics::PngDecoder::decodeFile(framePicture, 4096, frame)
                == zo::vekit::graphics::PngDecoder::Result::kDecoded;
        },
        std::chrono::minutes(3));

    running.release();
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    unsetenv("TURNOVADJ_HOME");
    unsetenv("TURNOVADJ_FRAME_CAPTURE");
    // Standard output is the user's: the lines they can act on. The log,
    // the developer's, is on standard error.
    const std::string userLines = readFile(output);
    const std::string log = readFile(errors);
    ASSERT_NE(userLines.find("audio engine running at 44100 Hz; close the window to stop\n"), std::string::npos)
        << userLines;
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    // This run's only lines for the user: the alerts (headless, so here:
    // the first start's missing music folder, the controller's firmware),
    // whose messages run over several lines, and how to stop the program.
    const std::string howToStop = "audio engine running at 44100 Hz; close the window to stop";
    EXPECT_NE(userLines.find("Alert (no display): Music Library Access: "), std::string::npos) << userLines;
    std::istringstream printed(userLines);
    bool inAlert = false;
    for (std::string line; std::getline(printed, line);) {
        if (line.rfind("Alert (no display): ", 0) == 0) {
            inAlert = true;
        } else if (line == howToStop) {
            inAlert = false;
        } else {
            EXPECT_TRUE(inAlert) << "a developer's line on standard output: " << line;
        }
    }
    for (const char* developerLine : { "Turnova DJ 0.", "home folder ", "first frame drawn", "library loaded",
             "Device Connection mgr shutdown called", "looking for controllers", "UI Stall", "CAppDelegate::" }) {
        EXPECT_EQ(userLines.find(developerLine), std::string::npos) << developerLine << " on standard output";
        if (std::string(developerLine) != "UI Stall") {
            EXPECT_NE(log.find(developerLine), std::string::npos) << developerLine << " missing from the log";
        }
    }

    // The core was built once (a developer's line).
    const std::size_t initialize = log.find("CAppDelegate::Initialize");
    ASSERT_NE(initialize, std::string::npos) << log;
    EXPECT_EQ(log.find("CAppDelegate::Initialize", initialize + 1), std::string::npos);

    // The controller in the home's accessories folder was found.
    EXPECT_NE(log.find("looking for controllers in " + home + "/Accessories"), std::string::npos);
    EXPECT_NE(log.find("didConnectDevice() successfull"), std::string::npos) << log;

    // The frame read back: the phone's window, the deck screen drawn over
    // the dark grey behind the frames.
    ASSERT_EQ(zo::vekit::graphics::PngDecoder::decodeFile(framePicture, 4096, frame),
        zo::vekit::graphics::PngDecoder::Result::kDecoded);
    EXPECT_EQ(frame.contentWidth, 1136);
    EXPECT_EQ(frame.contentHeight, 640);
    const auto pixel = [&frame](int x, int y) {
        const uint8_t* p = frame.pixels.data() + (static_cast<size_t>(y) * frame.width + x) * 4;
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    EXPECT_NE(pixel(600, 400), "16,16,17") << "no deck screen in the middle of the window";
    int otherPixels = 0;
    for (int y = 0; y < frame.contentHeight; ++y) {
        for (int x = 0; x < frame.contentWidth; ++x) {
            otherPixels += pixel(x, y) != "16,16,17" ? 1 : 0;
        }
    }
    EXPECT_GT(otherPixels, 0) << "only the clear colour was drawn";

    struct stat info { };
    ASSERT_EQ(::stat(home.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::string settings = readFile(home + "/Documents/.Private/settings.xml");
    EXPECT_NE(settings.find("name=\"Graceful Shutdown\" int=\"1\""), std::string::npos) << settings;
    // The installation's id: a lower-case UUID kept in the user defaults.
    const std::string defaults = readFile(home + "/userdefaults.xml");
    EXPECT_TRUE(std::regex_search(defaults, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << defaults;
}

} // namespace
