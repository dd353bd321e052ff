/*
 * Follows accessories from a socket in a watched folder to the connection events the application
 * sees. A watcher lists the folder on its own thread and reads side files there; the manager picks
 * up the findings when the test thread polls, then reports each change as a command followed by a
 * hook call. Both are recorded as text in one list, so the tests can compare content and order.
 * Devices are either listening sockets made in the test or emulator processes that play the whole
 * start sequence. Since nothing is reported without polling, waiting for an event means pumping
 * the manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/hardware/DeviceConnectionMgr.h"
#include "core/session/ControlState.h"
#include "platform/accessory/FolderAccessoryWatcher.h"
#include "tests/support/ListeningAccessory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/ControlBridge.h"

// posix_spawn() takes the environment explicitly; this hands the test's own to the emulator.
extern char** environ;

using testing_support::ListeningAccessory;
using zo::platform::accessory::FolderAccessoryWatcher;

namespace {

// In the events below this protocol shows up as kind 3, and the mixer's as kind 1.
const std::string kTwoDeck = "com.corvane.turnovadj.tactraorrin";
const std::string kMixer = "com.corvane.turnovadj.tactratamsin";

// `kCmdControllerConnection` as text: "on fw=6 kind=3"; key 85 only when present.
std::string describeConnection(const Command& command)
{
    // An unexpected command still leaves an entry, so it shows up as a mismatch instead of going
    // unnoticed.
    if (command.getType() != kCmdControllerConnection)
        return "command " + std::to_string(command.getType());
    bool connected = false;
    unsigned firmware = 0;
    int kind = 0;
    command.getParam(CommandKey::kEnable, connected);
    command.getParam(CommandKey::Controller::kKind, kind);
    std::string text = connected ? "on" : "off";
    // The return value tells whether the key was present. This keeps a missing firmware, as in
    // "off kind=3", apart from firmware 0, as in "on fw=0 kind=1".
    if (command.getParam(CommandKey::Controller::kFirmware, firmware))
        text += " fw=" + std::to_string(firmware);
    return text + " kind=" + std::to_string(kind);
}

std::string sideFile(const std::string& manufacturer, const std::string& protocol, const std::string& revision)
{
    std::string text = "manufacturer=" + manufacturer + "\nname=Test\nprotocol=" + protocol + "\n";
    // An empty revision leaves out the whole line, so the reader meets a missing key and not an
    // empty value.
    if (!revision.empty())
        text += "firmwareRevision=" + revision + "\n";
    return text;
}

// Holds a manager, its watcher and the folder they work on. Members are destroyed in reverse
// order, so the manager goes before the watcher it was given by raw pointer, and the watcher
// before its folder. The log capture comes first so that it outlasts them all.
class DeviceDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        watchFolder();
        // The hooks write to a list that is destroyed before the manager, so TearDown shuts the
        // manager down while the list still exists.
        manager.setCommandHook([this](const Command& command) { events.push_back(describeConnection(command)); });
        manager.setConnectionHook([this](bool connected, uint32_t id) {
            events.push_back(std::string("hook ") + (connected ? "true " : "false ") + std::to_string(id));
        });
    }
    void TearDown() override { manager.shutdown(); }

    // A new watcher over the folder, installed once it listed the folder.
    void watchFolder()
    {
        // Detaches the old watcher first, because the assignment below destroys it while the
        // manager would still point to it.
        manager.setWatcher(nullptr);
        watcher = std::make_unique<FolderAccessoryWatcher>(folder.path());
        ASSERT_TRUE(watcher->isWatching());
        ASSERT_TRUE(watcher->waitForFirstListing(std::chrono::seconds(5)));
        manager.setWatcher(watcher.get());
    }

    // Runs the main thread's per-frame poll until done() or 5 s pass.
    bool pumpUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            manager.pollAccessories();
            // The condition is tested after each poll and before the deadline, so there is at
            // least one poll, and a result that arrives in the last round still counts.
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void pumpFor(std::chrono::milliseconds span)
    {
        auto until = std::chrono::steady_clock::now() + span;
        // Keeps polling for the given time, so that unwanted events get a chance to appear. The 5
        // s limit of pumpUntil() also bounds the span.
        pumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    }
    bool pumpUntilEvents(size_t count)
    {
        // The count is of the whole list since it was last cleared: one connection makes 2
        // entries, and its disconnection brings them to 4.
        return pumpUntil([&] { return events.size() >= count; });
    }

    testing_support::LogCapture logs;
    testing_support::ScratchFolder folder;
    std::unique_ptr<FolderAccessoryWatcher> watcher;
    DeviceConnectionMgr manager;
    std::vector<std::string> events;
};

TEST_F(DeviceDiscoveryTest, ASocketThatAppearsConnectsAndItsRemovalDisconnects)
{
    // Polls while the folder is still empty, so the device below comes as a later arrival and not
    // as one present at the start.
    manager.pollAccessories();
    ListeningAccessory device(folder.path(), "orrin", sideFile("Corvane", kTwoDeck, "1.0.6"));
    ASSERT_TRUE(pumpUntilEvents(2));
    // The last piece of revision 1.0.6 gives firmware 6, and the first device gets id 1.
    EXPECT_EQ(events, (std::vector<std::string> { "on fw=6 kind=3", "hook true 1" }));
    EXPECT_NE(manager.findAccessory(1), nullptr);
    EXPECT_EQ(manager.connectionCount(), 1u);

    device.unplug();
    ASSERT_TRUE(pumpUntilEvents(4));
    EXPECT_EQ(events[2], "off kind=3");
    EXPECT_EQ(events[3], "hook false 1");
    EXPECT_EQ(manager.findAccessory(1), nullptr);
    EXPECT_EQ(manager.connectionCount(), 0u);
    // Each line of the connection's life ends its line, or the next one
    // would run on after it.
    const std::vector<std::string> lines = logs.take();
    // The whole line is compared, so the spelling here has to follow the logged text exactly.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
        [](const std::string& line) { return line == "didConnectDevice() successfull\n"; }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
        [](const std::string& line) { return line == "didDisconnectDevice() successful\n"; }));
    for (const std::string& line : lines)
        EXPECT_TRUE(!line.empty() && line.back() == '\n') << line;
}

TEST_F(DeviceDiscoveryTest, ASideFileWrittenAfterItsSocketStillConnects)
{
    manager.pollAccessories();
    ListeningAccessory device(folder.path(), "late", "");
    // The socket alone must not produce a connection, and only continued polling can show that
    // none comes.
    pumpFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(events.empty());
    folder.write("late.info", sideFile("Corvane", kMixer, ""));
    ASSERT_TRUE(pumpUntilEvents(2));
    // No revision: firmware 0.
    EXPECT_EQ(events[0], "on fw=0 kind=1");
}

TEST_F(DeviceDiscoveryTest, WithoutAProtocolInTheSideFileTheSocketsNameIsTheProtocol)
{
    // The side file has no protocol line, so the name of the socket supplies it. Revision 3.0.2
    // gives firmware 2.
    ListeningAccessory device(folder.path(), kTwoDeck, "manufacturer=Corvane\nfirmwareRevision=3.0.2\n");
    ASSERT_TRUE(pumpUntilEvents(2));
    EXPECT_EQ(events, (std::vector<std::string> { "on fw=2 kind=3", "hook true 1" }));
}

TEST_F(DeviceDiscoveryTest, AccessoriesThatAreNotTheMakersControllersCreateNothing)
{
    manager.pollAccessories();
    ListeningAccessory other(folder.path(), "other", sideFile("Someone Else", kTwoDeck, "1.0.6"));
    ListeningAccessory unknown(folder.path(), "unknown", sideFile("Corvane", "com.corvane.turnovadj.toaster", "1.0.6"));
    ListeningAccessory noSide(folder.path(), "noside", "");
    // An ordinary file with the socket's suffix and a valid side file: the file type has to rule
    // it out, not the name or the description.
    folder.write("plain.sock", "not a socket");
    folder.write("plain.info", sideFile("Corvane", kTwoDeck, "1.0.6"));
    // Refused devices create no events to wait for, so the log line for the unknown protocol shows
    // that discovery has got that far.
    EXPECT_TRUE(pumpUntil([&] { return logs.count("couldn't create device... protocol unknown") > 0; }));
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(manager.connectionCount(), 0u);
    EXPECT_TRUE(logs.waitFor("has no usable side file"));
}

TEST_F(DeviceDiscoveryTest, DevicesPresentAtStartAreFoundOnceAndShutdownDisconnectsInIdOrder)
{
    ListeningAccessory first(folder.path(), "a", sideFile("Corvane", kTwoDeck, "2.1.9"));
    ListeningAccessory second(folder.path(), "b", sideFile("Corvane", kMixer, "abc"));
    // The watcher from SetUp listed an empty folder. A new one finds both devices in its first
    // listing.
    watchFolder();
    manager.checkConnectedDevices();
    manager.checkConnectedDevices(); // a second notice for the same ids
    manager.pollAccessories();
    // Firmware is 9 from 2.1.9 and 0 from "abc", which has no number. The repeated notice adds no
    // entries.
    EXPECT_EQ(events, (std::vector<std::string> { "on fw=9 kind=3", "hook true 1", "on fw=0 kind=1", "hook true 2" }));

    events.clear();
    // Shutdown reports the disconnections itself, without a poll. TearDown calls it again
    // afterwards, so a second call has to be acceptable.
    manager.shutdown();
    EXPECT_EQ(logs.count("Device Connection mgr shutdown called"), 1);
    EXPECT_EQ(events, (std::vector<std::string> { "off kind=3", "hook false 1", "off kind=1", "hook false 2" }));
    // The records stay until the manager goes; later notices report nothing twice.
    EXPECT_EQ(manager.connectionCount(), 2u);
    events.clear();
    first.unplug();
    second.unplug();
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(events.empty());
}

// A side file that takes its time (a slow or hung file system) holds only
// the discovery thread: the frame's poll goes on, and the device connects
// once the read ends.
TEST_F(DeviceDiscoveryTest, AStalledDiscoveryDoesNotHoldTheFramePoll)
{
    ListeningAccessory device(folder.path(), "orrin", sideFile("Corvane", kTwoDeck, "1.0.6"));
    // Shared with the discovery thread, which outlives this body.
    struct Stall {
        std::promise<void> entered;
        std::promise<void> release;
        // A shared future can be waited on through the shared record without being used up.
        std::shared_future<void> released = release.get_future().share();
        // Lets only the first read stall; setting the entered promise a second time would throw.
        std::atomic<bool> once { false };
    };
    auto stall = std::make_shared<Stall>();
    std::future<void> entered = stall->entered.get_future();
    manager.setWatcher(nullptr);
    // Built here and not through watchFolder(), which waits for the first listing: the stalled
    // read would hold that wait up.
    watcher = std::make_unique<FolderAccessoryWatcher>(
        folder.path(), [stall](const std::string& socketPath, zo::platform::accessory::AccessoryInfo& info) {
            if (!stall->once.exchange(true)) {
                stall->entered.set_value();
                // The time limit lets the discovery thread go on even if the test never releases
                // it.
                stall->released.wait_for(std::chrono::seconds(60));
            }
            return zo::platform::accessory::AccessoryInfo::readFor(socketPath, info);
        });
    manager.setWatcher(watcher.get());
    // Makes sure the read is already stalled, so that the frames below really run during the
    // stall.
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // The frames run on another thread so that a blocked poll can be reported after 10 s instead
    // of hanging the test.
    auto frames = std::async(std::launch::async, [&] {
        for (int frame = 0; frame < 20; ++frame) {
            manager.pollAccessories();
            manager.checkConnectedDevices();
        }
    });
    // Records the failure without returning. Leaving here would skip the release, and the
    // destructor of the async future would then wait for the blocked frames.
    if (frames.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        ADD_FAILURE() << "the frame's poll waited for the stalled discovery";
    stall->release.set_value();
    // Joins the frame thread before this thread reads the event list, which has no lock of its
    // own.
    frames.get();
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(pumpUntilEvents(2));
    EXPECT_EQ(events, (std::vector<std::string> { "on fw=6 kind=3", "hook true 1" }));
}

TEST(FirmwareNumberTest, TakesTheLastPieceOfTheRevision)
{
    const struct {
        const char* revision;
        uint32_t number;
    } cases[]
        = { { "1.0.6", 6 }, { "2.10.12", 12 }, { "7", 7 }, { "", 0 }, { "abc", 0 }, { "1..", 0 }, { "1.2.x3", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceConnectionMgr::firmwareNumberOf(c.revision), c.number) << c.revision;
}

// The emulator plays a device on a socket it creates in the folder.
class Emulator {
public:
    Emulator(const testing_support::ScratchFolder& folder, const std::string& model, const std::string& stem,
        int lingerMs, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = { CONTROLLER_EMULATOR, "--model", model, "--socket", folder / (stem + ".sock"),
            "--revision", "1.0.8", "--linger", std::to_string(lingerMs) };
        args.insert(args.end(), extra.begin(), extra.end());
        // The pointers are taken only after the last insertion, because a growing vector may move
        // its strings. args has to stay alive until the spawn call returns.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        // The argument list has no length, so a null pointer marks its end.
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&m_pid, CONTROLLER_EMULATOR, nullptr, nullptr, argv.data(), environ), 0);
    }
    ~Emulator()
    {
        // Skipped once wait() has collected the process: kill() with -1 would signal every process
        // this user may signal. Otherwise the emulator is stopped and collected, so no zombie
        // stays behind.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit status, or -1 when it did not end within the wait.
    int wait()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG makes the call return 0 while the emulator is still running, so the loop can
            // keep to its deadline.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // An emulator ended by a signal has no exit status and also gives -1, so it cannot
                // pass for a success.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
};

TEST_F(DeviceDiscoveryTest, TwoEmulatedDevicesEachFinishTheirStartAndLeaveOnEndOfStream)
{
    manager.pollAccessories();
    Emulator twoDeck(folder, "two-deck", "orrin", 400);
    Emulator mixer(folder, "mixer", "tamsin", 400);
    ASSERT_TRUE(pumpUntilEvents(4));
    std::vector<std::string> connected(events.begin(), events.begin() + 4);
    // The two devices may be found in either order, so the entries are sorted before comparing.
    // Revision 1.0.8 gives firmware 8 for both.
    std::sort(connected.begin(), connected.end());
    EXPECT_EQ(
        connected, (std::vector<std::string> { "hook true 1", "hook true 2", "on fw=8 kind=1", "on fw=8 kind=3" }));
    EXPECT_EQ(manager.connectionCount(), 2u);

    // Each emulator exits 0 only when its host finished the start sequence.
    EXPECT_EQ(twoDeck.wait(), 0);
    EXPECT_EQ(mixer.wait(), 0);
    // wait() does not poll the manager, so the disconnections are pumped in here: 4 entries from
    // connecting and 4 from leaving.
    ASSERT_TRUE(pumpUntilEvents(8));
    std::vector<std::string> gone(events.begin() + 4, events.end());
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (std::vector<std::string> { "hook false 1", "hook false 2", "off kind=1", "off kind=3" }));
    EXPECT_EQ(manager.connectionCount(), 0u);
}

TEST_F(DeviceDiscoveryTest, ThePublishedStateLightsTheTwoDeckControllersPlayLED)
{
    ControlBridge& bridge = ControlBridge::instance();
    // The bridge is a single shared object, so this listener stays in place until it is replaced
    // below. It marks deck 0 as playing each time the state is asked for.
    bridge.setStateListener([](ControlState& state) { state.setPlaying(0, true); });
    manager.pollAccessories();
    const std::string ledLog = folder / "leds.txt";
    {
        Emulator twoDeck(folder, "two-deck", "orrin", 300, { "--led-log", ledLog });
        ASSERT_TRUE(pumpUntilEvents(2));
        EXPECT_EQ(twoDeck.wait(), 0);
        // The disconnection ends the session's input thread, which reads the
        // listener.
        ASSERT_TRUE(pumpUntilEvents(4));
    }
    bridge.setStateListener([](ControlState&) {});
    Command drained;
    // Empties the shared command queue, so that no command from this session is left for a later
    // test.
    while (bridge.popCommand(drained)) { }
    std::ifstream in(ledLog);
    std::string line, lastLEDs;
    // Only the last LED line counts, since earlier ones may have been written before the playing
    // state arrived.
    while (std::getline(in, line))
        if (line.rfind("leds ", 0) == 0)
            lastLEDs = line;
    ASSERT_FALSE(lastLEDs.empty());
    // Deck A plays: full; deck B does not: the dim backlight.
    EXPECT_NE(lastLEDs.find(" 64=127 "), std::string::npos) << lastLEDs;
    // The leading space keeps a longer number ending in 68 from matching. With no space after the
    // value, the entry is found at the end of the line too.
    EXPECT_EQ(lastLEDs.find(" 68=127"), std::string::npos) << lastLEDs;
}

} // namespace
