#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/AudioFixtures.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TiedChild.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/InstanceLock.h"

namespace exit_paths_test {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

// The processes whose parent is this one (orphans of the program included:
// this process is their subreaper), zombies reaped on the way.
std::set<pid_t> children()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) { }
    std::set<pid_t> pids;
    std::istringstream list(readFile("/proc/self/task/" + std::to_string(getpid()) + "/children"));
    for (pid_t pid = 0; list >> pid;)
        pids.insert(pid);
    return pids;
}

std::set<pid_t> childrenOf(pid_t pid)
{
    std::set<pid_t> pids;
    std::istringstream list(readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    for (pid_t child = 0; list >> child;)
        pids.insert(child);
    return pids;
}

using testing_support::PrivateXServer;

// Asks the top-level windows titled title to close, as a window manager's
// close button does (WM_DELETE_WINDOW); true when one was asked. The X
// library is loaded for this only, not linked, once for the process: a test
// that looks for the window many times a second loaded and unloaded it
// thousands of times, after which no connection could be opened. One
// connection serves every look at a display and stays open, so the server
// never resets between looks (it does when its last client leaves, refusing
// connections meanwhile), and an error about a window that went between the
// listing and the look at its name is ignored instead of ending the test.
bool closeWindowsTitled(const std::string& display, const std::string& title)
{
    static void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    auto symbol = [](const char* name) { return dlsym(x11, name); };
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(symbol("XOpenDisplay"));
    auto defaultRoot = reinterpret_cast<Window (*)(Display*)>(symbol("XDefaultRootWindow"));
    auto queryTree = reinterpret_cast<Status (*)(Display*, Window, Window*, Window*, Window**, unsigned int*)>(
        symbol("XQueryTree"));
    auto fetchName = reinterpret_cast<Status (*)(Display*, Window, char**)>(symbol("XFetchName"));
    auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(symbol("XInternAtom"));
    auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(symbol("XSendEvent"));
    auto xFree = reinterpret_cast<int (*)(void*)>(symbol("XFree"));
    auto flush = reinterpret_cast<int (*)(Display*)>(symbol("XFlush"));
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    auto setErrorHandler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(symbol("XSetErrorHandler"));
    static const bool errorsIgnored = (setErrorHandler([](Display*, XErrorEvent*) { return 0; }), true);
    (void)errorsIgnored;
    static Display* connection = nullptr;
    static std::string connectedTo;
    if (connection == nullptr || connectedTo != display) {
        connection = openDisplay(display.c_str());
        connectedTo = display;
    }
    bool asked = false;
    if (connection != nullptr) {
        Window root = 0;
        Window parent = 0;
        Window* windows = nullptr;
        unsigned int count = 0;
        if (queryTree(connection, defaultRoot(connection), &root, &parent, &windows, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                char* name = nullptr;
                if (fetchName(connection, windows[i], &name) == 0 || name == nullptr)
                    continue;
                const bool titled = title == name;
                xFree(name);
                if (!titled)
                    continue;
                XEvent event {};
                event.xclient.type = ClientMessage;
                event.xclient.window = windows[i];
                event.xclient.message_type = internAtom(connection, "WM_PROTOCOLS", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(internAtom(connection, "WM_DELETE_WINDOW", False));
                event.xclient.data.l[1] = CurrentTime;
                asked = sendEvent(connection, windows[i], False, NoEventMask, &event) != 0 || asked;
            }
            if (windows != nullptr)
                xFree(windows);
        }
        flush(connection);
    }
    return asked;
}

// Destroys the top-level windows titled title, as another client can, over
// a connection of its own for this once (the application's connection keeps
// the server from resetting); true when one was destroyed.
bool destroyWindowsTitled(const std::string& display, const std::string& title)
{
    static void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    auto symbol = [](const char* name) { return dlsym(x11, name); };
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(symbol("XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(symbol("XCloseDisplay"));
    auto defaultRoot = reinterpret_cast<Window (*)(Display*)>(symbol("XDefaultRootWindow"));
    auto queryTree = reinterpret_cast<Status (*)(Display*, Window, Window*, Window*, Window**, unsigned int*)>(
        symbol("XQueryTree"));
    auto fetchName = reinterpret_cast<Status (*)(Display*, Window, char**)>(symbol("XFetchName"));
    auto destroyWindow = reinterpret_cast<int (*)(Display*, Window)>(symbol("XDestroyWindow"));
    auto xFree = reinterpret_cast<int (*)(void*)>(symbol("XFree"));
    auto sync = reinterpret_cast<int (*)(Display*, Bool)>(symbol("XSync"));
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    auto setErrorHandler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(symbol("XSetErrorHandler"));
    // A window that goes between the listing and the look at its name.
    setErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* connection = openDisplay(display.c_str());
    if (connection == nullptr)
        return false;
    bool destroyed = false;
    Window root = 0;
    Window parent = 0;
    Window* windows = nullptr;
    unsigned int count = 0;
    if (queryTree(connection, defaultRoot(connection), &root, &parent, &windows, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            if (fetchName(connection, windows[i], &name) == 0 || name == nullptr)
                continue;
            const bool titled = title == name;
            xFree(name);
            if (titled) {
                destroyWindow(connection, windows[i]);
                destroyed = true;
            }
        }
        if (windows != nullptr)
            xFree(windows);
    }
    sync(connection, False);
    closeDisplay(connection);
    return destroyed;
}

enum class Ending { kInterrupt, kTerminate, kWindowClosed, kDisplayLost };

struct ExitCase {
    const char* name;
    bool onDisplay;
    Ending ending;
    int status;
    const char* logLine;
};

// Starts the application with its standard output (the user's lines) and
// its standard error (the log) in OUTPUT, in the order written; 0 when it
// could not be started. It ends with this test's process.
pid_t startProgram(const std::string& output)
{
    const pid_t child = testing_support::startTiedChild({ TURNOVADJ_PROGRAM }, { output, "", true });
    return child > 0 ? child : 0;
}

// A fresh home for one start of the program, in a scratch folder: the
// program's home, the user's home (no music folder unless one is made) and
// the config folder point into it while it lives; then the user's home comes
// back and the others go.
class ScratchHome {
public:
    ScratchHome()
        : m_userHome(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "")
    {
        setenv("TURNOVADJ_HOME", home().c_str(), 1);
        setenv("HOME", m_scratch.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_scratch / "config").c_str(), 1);
    }
    ~ScratchHome()
    {
        setenv("HOME", m_userHome.c_str(), 1);
        unsetenv("TURNOVADJ_HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("LSAN_OPTIONS");
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    std::string home() const { return m_scratch / "home"; }
    // Where the program's output and log go.
    std::string output() const { return m_scratch / "output.txt"; }
    const testing_support::ScratchFolder& scratch() const { return m_scratch; }
    // SDL's D-Bus connection on a display lives as long as the process,
    // whose orderly end skips SDL_Quit.
    void suppressDBusLeaks() const
    {
        const std::string suppressions = m_scratch / "lsan-suppressions.txt";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    }

private:
    testing_support::ScratchFolder m_scratch;
    std::string m_userHome;
};

// Waits up to bound for child to end, looking every poll; one still running
// then is killed. Whether it ended by itself; its status either way.
bool endsWithin(pid_t child, int& status, std::chrono::milliseconds bound, std::chrono::milliseconds poll)
{
    const bool ended
        = testing_support::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, bound, poll);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return ended;
}

// Waits up to 4 minutes until the program's output holds text or it ended
// (ended says which, status then holds its status); whether either came.
bool outputHoldsOrEnded(pid_t child, const ScratchHome& home, const std::string& text, int& status, bool& ended,
    std::chrono::milliseconds poll)
{
    return testing_support::waitUntil(
        [&] {
            ended = waitpid(child, &status, WNOHANG) == child;
            return ended || readFile(home.output()).find(text) != std::string::npos;
        },
        std::chrono::minutes(4), poll);
}

} // namespace exit_paths_test

using namespace exit_paths_test;

// Each way the program ends, started on a fresh home with no music folder
// (the first start's alert is up: in the log without a display, in a box on
// one): the status is the expected one, no process of the program remains
// (a box's forked copy included), and the home's lock is free for the next
// start.
TEST(ExitPathsTest, EachEndLeavesNoProcessAndTheHomeFree)
{
    const ExitCase cases[] = {
        { "SIGINT without a display", false, Ending::kInterrupt, 0, "name=\"Graceful Shutdown\" int=\"1\"" },
        { "SIGTERM on a display", true, Ending::kTerminate, 0, "name=\"Graceful Shutdown\" int=\"1\"" },
        { "the window closed", true, Ending::kWindowClosed, 0, "name=\"Graceful Shutdown\" int=\"1\"" },
        { "the display lost", true, Ending::kDisplayLost, 1,
            "The connection to the display was lost; Turnova DJ ends" },
    };
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const ExitCase& exitCase : cases) {
        SCOPED_TRACE(exitCase.name);
        std::unique_ptr<PrivateXServer> xServer;
        if (exitCase.onDisplay) {
            if (!PrivateXServer::installed()) {
                std::cout << "skipped (Xvfb is not installed): " << exitCase.name << "\n";
                continue;
            }
            xServer = std::make_unique<PrivateXServer>();
            ASSERT_TRUE(xServer->ready());
            setenv("DISPLAY", xServer->display().c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
        } else {
            unsetenv("DISPLAY");
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
        // No music folder: the first start's alert says so.
        ScratchHome scratchHome;
        const std::string home = scratchHome.home();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        scratchHome.suppressDBusLeaks();

        const pid_t child = startProgram(scratchHome.output());
        ASSERT_NE(child, 0);

        // The session runs once the accessories folder is made (minutes on a
        // loaded machine under the sanitizers); on a display the alert's box
        // is a forked copy of the program, when the box is made that way.
        const bool started = testing_support::waitUntil(
            [&] { return exists(home + "/Accessories"); }, std::chrono::minutes(4), std::chrono::milliseconds(50));
        if (exitCase.onDisplay) {
            testing_support::waitUntil(
                [&] { return !childrenOf(child).empty(); }, std::chrono::seconds(20), std::chrono::milliseconds(50));
        }
        switch (exitCase.ending) {
        case Ending::kInterrupt:
            kill(child, SIGINT);
            break;
        case Ending::kTerminate:
            kill(child, SIGTERM);
            break;
        case Ending::kWindowClosed:
            EXPECT_TRUE(closeWindowsTitled(xServer->display(), "Turnova DJ")) << "no window titled Turnova DJ";
            break;
        case Ending::kDisplayLost:
            xServer->stop();
            break;
        }
        int status = 0;
        const bool ended = endsWithin(child, status, std::chrono::minutes(2), std::chrono::milliseconds(20));
        const std::string log = readFile(scratchHome.output());
        EXPECT_TRUE(started) << "the session never started: " << log;
        EXPECT_TRUE(ended) << "the program did not end: " << log;
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status << ": " << log;
        EXPECT_EQ(WEXITSTATUS(status), exitCase.status) << log;
        EXPECT_NE(log.find("Music folder"), std::string::npos) << "no alert: " << log;
        const std::string settings = readFile(home + "/Documents/.Private/settings.xml");
        const size_t why = (log + settings).find(exitCase.logLine);
        EXPECT_NE(why, std::string::npos) << log;
        // Saved by the main thread, or, when it was held in a frame's swap
        // at the moment, by the end watchdog.
        if (exitCase.ending == Ending::kDisplayLost) {
            EXPECT_NE(log.find("\nsession saved\n", why), std::string::npos) << log;
        }

        xServer.reset();
        const bool noneLeft = testing_support::waitUntil(
            [] { return children().empty(); }, std::chrono::seconds(10), std::chrono::milliseconds(20));
        EXPECT_TRUE(noneLeft) << "a process of the program outlived it";
        for (const pid_t left : children()) {
            kill(left, SIGKILL);
            waitpid(left, nullptr, 0);
        }
        EXPECT_FALSE(zo::kesk::InstanceLock(home).heldElsewhere()) << "the next start would be refused";
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
}

namespace exit_paths_test {

// Where a test's hold keeps the program's main thread for good.
enum class Hold { kNone, kInSwap, kBeforeDrawing };
// What ends the run.
enum class Blow { kServerKilled, kWindowDestroyed, kTerminate };

struct StuckCase {
    const char* name;
    Hold hold;
    Blow blow;
    // The line that says why the run ended.
    const char* why;
    // What the log or the settings hold once the session was saved; null
    // where it cannot be (the main thread holds it).
    const char* saved;
};

} // namespace exit_paths_test

// The display going away under the running program (its server killed, its
// window destroyed by another client), also while the main thread is held
// in a frame's swap for good (as Mesa's swap spins when the X server dies
// under it), and SIGTERM while the main thread is held in the swap or in the
// frame's drawing: each ends the run with status 1 and a line saying why,
// saves the session where the main thread's state can be had (in the swap it
// touches none), and frees the home. How long each end took after the blow
// is printed.
TEST(ExitPathsTest, TheDisplayGoneOrASignalEndsTheRunWhateverHoldsTheMainThread)
{
    if (!PrivateXServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const char* const lost = "The connection to the display was lost; Turnova DJ ends";
    const char* const destroyed = "The window was destroyed by another program; Turnova DJ ends";
    const char* const savedAlone = "the session is saved without it\nsession saved";
    const StuckCase cases[] = {
        { "the window destroyed by another client", Hold::kNone, Blow::kWindowDestroyed, destroyed,
            "name=\"Graceful Shutdown\" int=\"1\"" },
        { "the X server killed while a swap holds the main thread", Hold::kInSwap, Blow::kServerKilled, lost,
            savedAlone },
        { "the window destroyed while a swap holds the main thread", Hold::kInSwap, Blow::kWindowDestroyed, destroyed,
            savedAlone },
        { "SIGTERM while a swap holds the main thread", Hold::kInSwap, Blow::kTerminate,
            "it is held in the display's driver", savedAlone },
        { "SIGTERM while the main thread is held before drawing", Hold::kBeforeDrawing, Blow::kTerminate,
            "Turnova DJ ends without saving the session", nullptr },
    };
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_VIDEODRIVER");
    for (const StuckCase& stuckCase : cases) {
        SCOPED_TRACE(stuckCase.name);
        PrivateXServer xServer;
        ASSERT_TRUE(xServer.ready());
        setenv("DISPLAY", xServer.display().c_str(), 1);
        ScratchHome scratchHome;
        scratchHome.suppressDBusLeaks();
        const std::string hold = scratchHome.scratch() / "hold";
        setenv("TURNOVADJ_TEST_FRAME_HOLD", hold.c_str(), 1);
        const pid_t child = startProgram(scratchHome.output());
        ASSERT_NE(child, 0);

        int status = 0;
        bool ended = false;
        const bool drawn
            = outputHoldsOrEnded(child, scratchHome, "first frame drawn", status, ended, std::chrono::milliseconds(20));
        ASSERT_TRUE(drawn && !ended) << readFile(scratchHome.output());
        const bool started = testing_support::waitUntil([&] { return exists(scratchHome.home() + "/Accessories"); },
            std::chrono::minutes(4), std::chrono::milliseconds(20));
        ASSERT_TRUE(started) << readFile(scratchHome.output());
        if (stuckCase.hold != Hold::kNone) {
            std::ofstream(hold) << (stuckCase.hold == Hold::kInSwap ? "present" : "draw") << "\n";
            const bool held = testing_support::waitUntil(
                [&] { return exists(hold + ".held"); }, std::chrono::minutes(2), std::chrono::milliseconds(20));
            ASSERT_TRUE(held) << readFile(scratchHome.output());
        }
        const auto blowAt = std::chrono::steady_clock::now();
        switch (stuckCase.blow) {
        case Blow::kServerKilled:
            xServer.stop();
            break;
        case Blow::kWindowDestroyed:
            EXPECT_TRUE(destroyWindowsTitled(xServer.display(), "Turnova DJ")) << "no window titled Turnova DJ";
            break;
        case Blow::kTerminate:
            kill(child, SIGTERM);
            break;
        }
        ended = endsWithin(child, status, std::chrono::minutes(2), std::chrono::milliseconds(5));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - blowAt).count();
        std::cout << stuckCase.name << ": ended " << took << " s after\n";
        const std::string log = readFile(scratchHome.output());
        const std::string settings = readFile(scratchHome.home() + "/Documents/.Private/settings.xml");
        EXPECT_TRUE(ended) << "the program did not end: " << log;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << ": " << log;
        EXPECT_NE(log.find(stuckCase.why), std::string::npos) << log;
        if (stuckCase.saved != nullptr) {
            EXPECT_NE((log + settings).find(stuckCase.saved), std::string::npos) << log;
        }
        EXPECT_FALSE(zo::kesk::InstanceLock(scratchHome.home()).heldElsewhere()) << "the next start would be refused";
        unsetenv("TURNOVADJ_TEST_FRAME_HOLD");
    }
    unsetenv("DISPLAY");
    unsetenv("SDL_AUDIODRIVER");
}

namespace exit_paths_test {

// The moments of a start a close request comes at, each a step the start
// reaches (the log's lines, the session's folder), so that one of each
// phase is tried whatever the machine's speed.
struct StartMoment {
    const char* name;
    // What the program's output holds from that moment on; empty: as soon as
    // its window exists.
    const char* outputHolds;
};

constexpr StartMoment kStartMoments[] = {
    { "as soon as the window exists", "" },
    { "at the first frame", "first frame drawn" },
    { "once the library is read", "library loaded" },
    { "once the audio runs", "audio engine running" },
    { "once controllers are looked for", "looking for controllers" },
};

} // namespace exit_paths_test

// The window manager's close request (the title bar's close button) ends the
// run every time, whatever moment of the start it comes at, with the
// missing-folder alert up and without it: status 0, within a bound.
TEST(ExitPathsTest, TheCloseRequestEndsTheRunWheneverItComes)
{
    if (!PrivateXServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.ready());
    setenv("DISPLAY", xServer.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // TURNOVA_CLOSE_ROUNDS starts: each round the next start moment, with
    // and without the alert in turn, so ten rounds try every pair. The suite
    // runs a few from a round chosen at random (TURNOVA_CLOSE_FIRST_ROUND
    // repeats one): under the sanitizers on a loaded machine a start takes
    // up to a minute. The whole trial, 30 rounds, is run by hand.
    const char* roundsSetting = std::getenv("TURNOVA_CLOSE_ROUNDS");
    if (roundsSetting == nullptr)
        GTEST_SKIP() << "set TURNOVA_CLOSE_ROUNDS to run the close-request trial";
    const int rounds = std::max(1, std::atoi(roundsSetting));
    const char* firstSetting = std::getenv("TURNOVA_CLOSE_FIRST_ROUND");
    const int first = firstSetting != nullptr ? std::max(0, std::atoi(firstSetting))
                                              : static_cast<int>(std::random_device {}() % 10);
    std::cout << "close-request rounds " << first << " to " << first + rounds - 1 << "\n";
    int ignored = 0;
    for (int round = first; round < first + rounds; ++round) {
        const bool alert = round % 2 == 0;
        const StartMoment& moment = kStartMoments[round % std::size(kStartMoments)];
        SCOPED_TRACE(
            std::string("round ") + std::to_string(round) + (alert ? ", alert up, " : ", no alert, ") + moment.name);
        ScratchHome scratchHome;
        const std::string home = scratchHome.home();
        if (!alert) {
            scratchHome.scratch().write("Music/.keep", "");
            testing_support::makeWav((scratchHome.scratch() / "Music/tone.wav").c_str(), 2.0, 440.0);
        }
        scratchHome.suppressDBusLeaks();

        const pid_t child = startProgram(scratchHome.output());
        ASSERT_NE(child, 0);

        int status = 0;
        bool ended = false;
        const bool reached
            = outputHoldsOrEnded(child, scratchHome, moment.outputHolds, status, ended, std::chrono::milliseconds(10));
        // The request goes to the window once there is one. (Each look is a
        // connection of its own; the server resets whenever its last client
        // leaves, so looks before the program connects are spaced out.)
        bool asked = false;
        if (reached && !ended) {
            asked = testing_support::waitUntil([&] { return closeWindowsTitled(xServer.display(), "Turnova DJ"); },
                std::chrono::minutes(2), std::chrono::milliseconds(20));
        }
        if (!ended) {
            ended = endsWithin(child, status, std::chrono::minutes(1), std::chrono::milliseconds(10));
            ignored += ended ? 0 : 1;
        }
        const std::string log = readFile(scratchHome.output());
        EXPECT_TRUE(reached) << log;
        EXPECT_TRUE(asked) << "no window titled Turnova DJ: " << log;
        EXPECT_TRUE(ended) << "the close request was not acted on: " << log;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << log;
        EXPECT_EQ(log.find("Music Library Access") != std::string::npos, false) << "the alert is in the window";
        EXPECT_FALSE(zo::kesk::InstanceLock(home).heldElsewhere()) << "the next start would be refused";
    }
    EXPECT_EQ(ignored, 0) << "of " << rounds;
    unsetenv("DISPLAY");
    unsetenv("SDL_AUDIODRIVER");
}

// A start whose display does not answer (DISPLAY naming no server, as
// while an X server resets) ends with status 1 and says why, where SDL would
// have fallen back to its offscreen driver and run on with a window nobody
// sees, holding the home folder.
TEST(ExitPathsTest, AStartWhoseDisplayDoesNotAnswerEndsAndSaysWhy)
{
    std::string display;
    for (int number = 900 + getpid() % 90; display.empty() && number < 1000; ++number) {
        if (!exists("/tmp/.X11-unix/X" + std::to_string(number)))
            display = ":" + std::to_string(number);
    }
    ASSERT_FALSE(display.empty());
    ScratchHome scratchHome;
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const pid_t child = startProgram(scratchHome.output());
    ASSERT_NE(child, 0);
    int status = 0;
    const bool ended = endsWithin(child, status, std::chrono::minutes(2), std::chrono::milliseconds(20));
    const std::string log = readFile(scratchHome.output());
    EXPECT_TRUE(ended) << "the program ran on without a display: " << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << ": " << log;
    EXPECT_NE(log.find("GL view: no display answered (DISPLAY " + display + ")"), std::string::npos) << log;
    EXPECT_FALSE(zo::kesk::InstanceLock(scratchHome.home()).heldElsewhere()) << "the next start would be refused";
    unsetenv("DISPLAY");
    unsetenv("SDL_AUDIODRIVER");
}

// SIGINT or SIGTERM early in a start (from its first log line on, before
// the window, while the core starts) ends the run in order: status 0, no
// default action of the signal, the home free for the next start.
TEST(ExitPathsTest, AnEarlySignalEndsTheStartInOrder)
{
    struct Moment {
        const char* outputHolds;
        int signal;
    };
    // The first: as soon as the program wrote anything (its first line), the
    // moment up to which the handlers used to be missing.
    const Moment moments[] = {
        { "T", SIGTERM },
        { "home folder", SIGINT },
        { "CAppDelegate::Initialize", SIGTERM },
        { "first frame drawn", SIGINT },
    };
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.outputHolds);
        ScratchHome scratchHome;
        // The developer lines (the delegate's steps) go to standard error.
        const pid_t child = startProgram(scratchHome.output());
        ASSERT_NE(child, 0);

        int status = 0;
        bool ended = false;
        const bool reached
            = outputHoldsOrEnded(child, scratchHome, moment.outputHolds, status, ended, std::chrono::milliseconds(0));
        if (!ended) {
            kill(child, moment.signal);
            ended = endsWithin(child, status, std::chrono::minutes(2), std::chrono::milliseconds(10));
        }
        const std::string log = readFile(scratchHome.output());
        EXPECT_TRUE(reached) << log;
        EXPECT_TRUE(ended) << "the program did not end: " << log;
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ": "
                                       << log;
        EXPECT_EQ(WEXITSTATUS(status), 0) << log;
        EXPECT_FALSE(zo::kesk::InstanceLock(scratchHome.home()).heldElsewhere()) << "the next start would be refused";
    }
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
}
