#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/shell/startup/AppStartup.h"
#include "tests/support/LoopbackWebSocketServer.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TiedChild.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/InstanceLock.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

using testing_support::ScratchFolder;

namespace {

const std::string kStart = "{ \"logStart\" : { \"name\" : \"console.log\" } }";
const std::string kEnd = "{ \"logEnd\" : { \"name\" : \"console.log\" } }";

// A home with feature toggle 7 on and the websocket log pointed at uri.
void prepareHome(const ScratchFolder& home, const std::string& uri)
{
    home.write("Documents/features.xml",
        "<?xml version=\"1.0\"?>\n<features>\n"
        "<feature id=\"enable_websocket_logging\" value=\"true\"/>\n</features>\n");
    home.write("Documents/.Private/settings.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<document><settings>"
        "<item name=\"WebSocketLogURI\" int=\"0\" float=\"0\" string=\""
            + uri + "\" type=\"0\" /></settings></document>\n");
    setenv("TURNOVADJ_HOME", home.path().c_str(), 1);
}

bool anyHolds(const std::vector<std::string>& messages, const std::string& needle)
{
    for (const std::string& message : messages) {
        if (message.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The program started with its standard output to output; its pid, or -1.
// It ends with this test's process.
pid_t spawnProgram(const std::string& output)
{
    return testing_support::startTiedChild({ TURNOVADJ_PROGRAM }, { output });
}

// Waits until a message holds needle; all messages so far.
// Waits up to 60 s: the program starts slowly under ThreadSanitizer.
std::vector<std::string> waitForText(LoopbackWebSocketServer& server, const std::string& needle)
{
    for (int i = 0; i < 3000; ++i) {
        const std::vector<std::string> messages = server.messages();
        if (anyHolds(messages, needle)) {
            return messages;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return server.messages();
}

// Start-up in a fresh home with toggle 7 on: the log session opens on the
// configured endpoint, the analytics client writes its private events file,
// and finish ends the session before it returns.
TEST(AppStartupTest, WiresTogglesWebsocketLogAndAnalytics)
{
    LoopbackWebSocketServer server;
    ScratchFolder home;
    prepareHome(home, server.uri());

    zo::kesk::AppStartup startup;
    ASSERT_TRUE(startup.start());
    EXPECT_TRUE(bool(zo::vekit::FeatureToggle(zo::kesk::kFeatureEnableWebsocketLogging)));
    // The session's settings store, as the application hands it over.
    zo::kesk::SettingsMgr settings(startup.folders());
    EXPECT_EQ(zo::kesk::AppStartup::webSocketUri(settings), server.uri());
    startup.addWebSocketLog(settings);
    zo::logger::Logger::instance().logf("home folder %s\n", startup.home().c_str());
    const std::vector<std::string> messages = waitForText(server, "home%20folder%20");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), kStart);
    EXPECT_TRUE(anyHolds(messages, "home%20folder%20")) << messages.size();

    const std::string events = home / "Documents/.Private/events.jsonl";
    struct stat info { };
    ASSERT_EQ(::stat(events.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    startup.finish();
    EXPECT_EQ(server.messages().back(), kEnd);
}

TEST(AppStartupTest, WebsocketUriDefaultsToTheLocalDeveloperPort)
{
    ScratchFolder home;
    auto folders = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(home.path()), zo::vekit::String(""));
    zo::kesk::SettingsMgr settings(folders);
    EXPECT_EQ(zo::kesk::AppStartup::webSocketUri(settings), "ws://127.0.0.1:8080");
}

int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// A damaged "features.xml" is read after the console log (standard error)
// starts, so start-up reports it, once per console.
TEST(AppStartupTest, ReportsADamagedFeaturesFile)
{
    ScratchFolder home;
    home.write("Documents/features.xml", "<features><feature id=\"robot\" value=\"1\"/></other>");
    setenv("TURNOVADJ_HOME", home.path().c_str(), 1);
    zo::logger::Logger::instance().stop();
    testing_support::OutputCapture output(stderr);
    {
        zo::kesk::AppStartup startup;
        ASSERT_TRUE(startup.start());
        EXPECT_FALSE(bool(zo::vekit::FeatureToggle(zo::kesk::kFeatureRobot)));
        startup.finish();
    }
    const std::string text = output.stop();
    // Each start-up in this process added a console of its own.
    const int consoles = occurrences(text, "Turnova DJ ");
    ASSERT_GE(consoles, 1) << text;
    EXPECT_EQ(occurrences(text,
                  "unable to load from feature toggle file: " + home.path()
                      + "/Documents/features.xml: Error reading end tag.\n"),
        consoles)
        << text;
}

// The program itself, interrupted as a user would: the session ends with
// "logEnd", the exit is prompt, and the process ends clean (status 0, which
// under the address sanitizer also means no leak).
TEST(AppStartupTest, ProgramEndsTheLogSessionWhenInterrupted)
{
    LoopbackWebSocketServer server;
    ScratchFolder home;
    prepareHome(home, server.uri());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The program opens its view: headless here.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);

    const pid_t child = spawnProgram(home / "output.txt");
    ASSERT_GT(child, 0);

    const std::vector<std::string> messages = waitForText(server, "first%20frame%20drawn");
    EXPECT_TRUE(anyHolds(messages, "first%20frame%20drawn"));
    const auto interrupted = std::chrono::steady_clock::now();
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Prompt: a shutdown stuck on a thread or a socket never ends; the bound
    // leaves room for the sanitizers' exit work on a loaded machine (28 s
    // with one busy process per core beside it, where an idle one takes 2).
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(90));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(server.messages().empty());
    EXPECT_EQ(server.messages().front(), kStart);
    EXPECT_EQ(server.messages().back(), kEnd);
}

} // namespace

namespace {

// A second claim on the same home is refused while the first is held (even
// from the same process: the lock is the open file's), and granted once the
// first is let go; a home where the file cannot be made claims nothing.
TEST(AppStartupTest, OneInstanceLockPerHome)
{
    ScratchFolder home;
    {
        const zo::kesk::InstanceLock first(home.path());
        EXPECT_FALSE(first.heldElsewhere());
        EXPECT_TRUE(zo::kesk::InstanceLock(home.path()).heldElsewhere());
    }
    EXPECT_FALSE(zo::kesk::InstanceLock(home.path()).heldElsewhere());
    EXPECT_FALSE(zo::kesk::InstanceLock(home / "missing").heldElsewhere());
}

// The program started while another instance holds its home, or a tool
// that writes it: it ends at once with one line saying who holds it and
// writes no file there (the folders it makes are the holder's anyway).
TEST(AppStartupTest, ASecondInstanceSaysWhyAndChangesNothing)
{
    const struct {
        const char* holder;
        std::string says;
    } holders[] = {
        { zo::kesk::InstanceLock::kApplicationName, "Turnova DJ is already running for this home folder" },
        { "turnova-library-tool",
            "turnova-library-tool (process " + std::to_string(::getpid()) + ") is writing to this home folder" },
    };
    for (const auto& holder : holders) {
        ScratchFolder home;
        home.write("Documents/.Private/settings.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<document><settings/></document>\n");
        setenv("TURNOVADJ_HOME", home.path().c_str(), 1);
        setenv("TURNOVADJ_HEADLESS", "1", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const zo::kesk::InstanceLock first(home.path(), holder.holder);
        ASSERT_FALSE(first.heldElsewhere());
        auto files = [&home] {
            std::set<std::string> out;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
                if (entry.is_regular_file())
                    out.insert(entry.path().string() + " " + std::to_string(entry.file_size()));
            return out;
        };
        const std::string output = home / "output.txt";
        std::ofstream(output).close();
        const std::set<std::string> before = files();

        const pid_t child = spawnProgram(output);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        unsetenv("TURNOVADJ_HEADLESS");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << holder.holder;
        std::ifstream in(output);
        const std::string printed((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(printed.find(holder.says), std::string::npos) << printed;
        std::set<std::string> after = files();
        std::erase_if(after, [&output](const std::string& f) { return f.rfind(output + " ", 0) == 0; });
        std::set<std::string> expected = before;
        std::erase_if(expected, [&output](const std::string& f) { return f.rfind(output + " ", 0) == 0; });
        EXPECT_EQ(after, expected) << holder.holder;
    }
}

} // namespace
