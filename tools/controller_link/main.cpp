// turnova-controller-link: opens a session on one accessory socket, as the
// application does for a connected device, drives the model's adapter and
// prints every command that reaches the control bridge ("Command <id> {key:
// value, ...}") and every control event of the controllers, until the
// device goes or time is up. With --folder it instead discovers every
// device in an accessories folder as the application does, and also prints
// the connection reports. In both modes it publishes the controller state
// of a small script in the session manager's place, so the adapters light
// their LEDs from it.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ControlStateScript.h"
#include "core/hardware/AccessorySession.h"
#include "core/hardware/BellacInOut.h"
#include "core/hardware/ControllerCallback.h"
#include "core/hardware/DeviceConnectionMgr.h"
#include "core/hardware/FennelAccessory.h"
#include "core/hardware/FennelInOut.h"
#include "core/hardware/OrrinInOut.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "core/hardware/TactraTamsinAccessory.h"
#include "core/hardware/TamsinInOut.h"
#include "core/session/ControlState.h"
#include "platform/accessory/AccessoryInfo.h"
#include "platform/accessory/FolderAccessoryWatcher.h"
#include "platform/accessory/SocketAccessoryStream.h"
#include "tools/command_line/OptionErrors.h"
#include "tools/command_line/VersionOption.h"
#include "vekit/base/ControlBridge.h"

namespace {

const char* kUsage
    = "usage: turnova-controller-link --model two-deck|four-deck|mixer|audio-interface --socket PATH\n"
      "                               [--seconds N] [--state FILE] [--events]\n"
      "  --socket   the accessory's socket; its side file (<stem>.info) gives the firmware revision;\n"
      "             the model's adapter maps the controls to commands and lights the LEDs\n"
      "  --events   instead of the adapter: only print the control events, and light LED\n"
      "             (button mod LED count) at full while a button is held\n"
      "       turnova-controller-link --folder PATH [--seconds N] [--state FILE]\n"
      "  --folder   discovery mode: connects every device of the maker in the accessories folder,\n"
      "             prints each connection report (\"Command 134 {...}\", \"connection true|false ID\")\n"
      "             and each command the devices send, until time is up\n"
      "  --seconds  how long to run at most (default 10); the link also ends when the device goes\n"
      "  --state    a script of the controller state to publish, timed from the start\n"
      "Prints each command popped from the control bridge and, for the controllers, each control event.\n";

// Returns the exit status, so that callers can write "return fail(...)". The message goes to
// stderr and leaves stdout to the printed commands and events.
int fail(const std::string& why)
{
    std::fprintf(stderr, "turnova-controller-link: %s\n", why.c_str());
    return 1;
}

// Builds one line from the used slots in slot order. Type 134 with a float 0.5 under key 3 and a
// true bool under key 7 gives "Command 134 {3: 0.5, 7: true}"; with no used slot the braces stay
// empty.
std::string describe(const Command& command)
{
    std::string text = "Command " + std::to_string(command.getType()) + " {";
    bool first = true;
    for (int i = 0; i < Command::kParamCount; ++i) {
        const CommandParam& slot = command.getSlot(i);
        // Key 0 marks an unused slot. It is skipped rather than ending the loop, so used slots
        // after a gap are still printed.
        if (slot.key == 0)
            continue;
        // Large enough for the longest value, a signed 64-bit number of 20 characters and its
        // terminator.
        char value[48];
        switch (slot.type) {
        case kParamTypeFloat: {
            float f = 0.0f;
            // Floats and bools are fetched by key through getParam, while the integer kinds are
            // read straight from the slot.
            command.getParam(slot.key, f);
            std::snprintf(value, sizeof(value), "%.6g", static_cast<double>(f));
            break;
        }
        case kParamTypeBool: {
            bool b = false;
            command.getParam(slot.key, b);
            std::snprintf(value, sizeof(value), "%s", b ? "true" : "false");
            break;
        }
        case kParamTypeInt64:
            std::snprintf(value, sizeof(value), "%lld", static_cast<long long>(slot.value64));
            break;
        case kParamTypeUInt:
            std::snprintf(value, sizeof(value), "%u", slot.value);
            break;
        default:
            // Types not named above are shown as signed integers, so a stored 4294967295 prints as
            // -1.
            std::snprintf(value, sizeof(value), "%d", static_cast<int>(slot.value));
            break;
        }
        text += (first ? "" : ", ") + std::to_string(slot.key) + ": " + value;
        first = false;
    }
    return text + "}";
}

// Prints the controllers' events, for checking scripts by hand, and lights
// LED (button mod LED count) at full while a button is held, so that the
// device's LED log shows the way back.
class EventPrinter : public ZO::PADO2::ControllerCallback {
public:
    explicit EventPrinter(ZO::PADO2::Accessory& accessory)
        : m_accessory(accessory)
    {
    }
    bool onButton(uint32_t index, bool pressed) override
    {
        std::printf("button %u %s\n", index, pressed ? "down" : "up");
        // The test for zero keeps the modulo from dividing by zero when the device has no LEDs.
        // With 40 LEDs, button 45 lights LED 5, which it shares with button 5, so releasing either
        // one darkens it. This sets the level; sendLEDs is called from onUITick.
        if (m_accessory.ledCount() > 0)
            m_accessory.setLEDRaw(static_cast<uint32_t>(index % m_accessory.ledCount()), pressed ? 127 : 0);
        return true;
    }
    void onUITick() override
    {
        // At most one LED report every second tick.
        if (++m_ticks % 2 == 0)
            m_accessory.sendLEDs(false);
    }
    bool onAnalog(uint32_t index, float value) override
    {
        std::printf("analog %u %.4f\n", index, static_cast<double>(value));
        return true;
    }
    bool onEncoder(uint32_t index, int delta) override
    {
        std::printf("encoder %u %d\n", index, delta);
        return true;
    }
    bool onJog(uint32_t index, JogEvent& event) override
    {
        std::printf("jog %u %d\n", index, event.delta);
        return true;
    }
    void onPropertyChanged(uint32_t code, int value) override
    {
        // The code packs four characters, highest byte first: 0x41424344 prints as "ABCD".
        std::printf("property %c%c%c%c %d\n", static_cast<char>(code >> 24), static_cast<char>(code >> 16),
            static_cast<char>(code >> 8), static_cast<char>(code), value);
    }

private:
    // Not owned. main declares the accessory before the adapter that holds this reference, so the
    // accessory is destroyed after it.
    ZO::PADO2::Accessory& m_accessory;
    // Incremented before the test, so tick 1 sends nothing and tick 2 is the first to call
    // sendLEDs.
    unsigned m_ticks = 0;
};

// Prints the controllers' events, then hands each to the model's adapter.
class EventTee : public ZO::PADO2::ControllerCallback {
public:
    explicit EventTee(ZO::PADO2::ControllerCallback& adapter)
        : m_adapter(adapter)
    {
    }
    bool onButton(uint32_t index, bool pressed) override
    {
        std::printf("button %u %s\n", index, pressed ? "down" : "up");
        // The adapter's answer is passed back unchanged, so the caller sees the same result as
        // without the tee.
        return m_adapter.onButton(index, pressed);
    }
    bool onAnalog(uint32_t index, float value) override
    {
        std::printf("analog %u %.4f\n", index, static_cast<double>(value));
        return m_adapter.onAnalog(index, value);
    }
    bool onEncoder(uint32_t index, int delta) override
    {
        std::printf("encoder %u %d\n", index, delta);
        return m_adapter.onEncoder(index, delta);
    }
    bool onJog(uint32_t index, JogEvent& event) override
    {
        // Printed before the adapter receives the same modifiable event, so the output shows the
        // delta as it arrived.
        std::printf("jog %u %d\n", index, event.delta);
        return m_adapter.onJog(index, event);
    }
    // These four callbacks are passed on without a printed line. The accessory knows only the tee
    // as its listener, so a callback left out here would not reach the adapter.
    void onPropertyChanged(uint32_t code, int value) override { m_adapter.onPropertyChanged(code, value); }
    void onUITick() override { m_adapter.onUITick(); }
    void onDeviceEvent(bool connected) override { m_adapter.onDeviceEvent(connected); }
    void onFocusEvent(bool focused) override { m_adapter.onFocusEvent(focused); }

private:
    // Not owned; the adapter has to outlive the tee, which the order of declarations in main
    // provides.
    ZO::PADO2::ControllerCallback& m_adapter;
};

// Stands in for the session manager's published controller state: the
// adapters copy it on their input threads, the main loop changes it.
class StatePublisher {
public:
    // Script time starts at construction, not when a device connects. Time spent connecting or
    // waiting for the folder listing counts, and steps that fall due meanwhile are applied
    // together on the first frame.
    explicit StatePublisher(ControlBridge& bridge)
        : m_bridge(bridge)
        , m_start(std::chrono::steady_clock::now())
    {
        // The listener's argument is the destination: the published state is copied into it under
        // the lock. It is registered in the constructor's body, when the mutex and the state
        // already exist, so it can be called at once.
        bridge.setStateListener([this](ControlState& state) {
            std::lock_guard<std::mutex> lock(m_mutex);
            state = m_state;
        });
    }
    // The listener captures this, so it must be removed before the object goes; otherwise the
    // bridge would call into a destroyed publisher. The same capture is why copying is disabled.
    ~StatePublisher() { m_bridge.setStateListener(nullptr); }
    StatePublisher(const StatePublisher&) = delete;
    StatePublisher& operator=(const StatePublisher&) = delete;

    // Meant to run before the first advance. It takes no lock because it touches the script, not
    // the state that the listener copies.
    bool load(const std::string& path, std::string& error)
    {
        std::ifstream in(path);
        if (!in) {
            error = "cannot read the state script " + path;
            return false;
        }
        return m_script.parse(in, error);
    }
    // Once per frame: the script's changes that are due.
    void advance()
    {
        // The steady clock keeps the script's timing independent of changes to the system time.
        double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
        // Held over the whole batch, so a listener's copy contains either all of this frame's
        // script changes or none of them.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script.applyDue(elapsed, m_state);
    }
    template <typename Change> void change(Change change)
    {
        // The callable runs with the mutex held and must not call back into the publisher or
        // trigger the listener: a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        change(m_state);
    }

private:
    ControlBridge& m_bridge;
    std::chrono::steady_clock::time_point m_start;
    // Guards m_state between the main loop, which writes it, and the listener, which copies it.
    std::mutex m_mutex;
    ControlState m_state;
    ControlStateScript m_script;
};

// Discovery mode: the manager over the folder's watcher, polled once per
// frame as the application's main loop does.
int runDiscovery(const std::string& folder, double seconds, StatePublisher& publisher)
{
    // Declared before the manager, which is given a pointer to it, so the watcher is destroyed
    // last.
    zo::platform::accessory::FolderAccessoryWatcher watcher(folder);
    if (!watcher.isWatching())
        return fail("cannot watch the accessories folder " + folder);
    DeviceConnectionMgr manager;
    // Devices present at the start are connected before the first frame.
    if (!watcher.waitForFirstListing(std::chrono::seconds(5)))
        std::fprintf(stderr, "the accessories folder is still being listed\n");
    manager.setWatcher(&watcher);
    // Both hooks are set before checkConnectedDevices, so they are in place for devices that are
    // already there. Commands reach the output by two routes, this hook and the bridge's queue,
    // and both print in the same form.
    manager.setCommandHook([](const Command& command) { std::printf("%s\n", describe(command).c_str()); });
    manager.setConnectionHook(
        [](bool connected, uint32_t id) { std::printf("connection %s %u\n", connected ? "true" : "false", id); });
    manager.checkConnectedDevices();
    ControlBridge& bridge = ControlBridge::instance();
    // Taken after the wait for the first listing, so that wait does not use up the run time. With
    // zero or negative seconds the loop is skipped, but the shutdown and the final drain still
    // run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Command command;
    while (std::chrono::steady_clock::now() < deadline) {
        // The state is brought up to date before polling, so a device connected in this pass
        // starts from the changes already due.
        publisher.advance();
        manager.pollAccessories();
        while (bridge.popCommand(command))
            std::printf("%s\n", describe(command).c_str());
        // Output to a pipe or a file is normally block buffered; flushing each frame lets a reader
        // follow the lines as they come.
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(16)); // about one frame
    }
    // Shut down first and drain afterwards, so that commands still queued, or queued during the
    // shutdown, are printed.
    manager.shutdown();
    while (bridge.popCommand(command))
        std::printf("%s\n", describe(command).c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the option loop, which rejects words it does not list.
    if (command_line::answeredVersion(argc, argv))
        return 0;
    std::string model, socketPath, folder, statePath;
    double seconds = 10.0;
    bool eventsOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(ControlStateScript::kSyntax, stdout);
            command_line::printStandardOptions();
            return 0;
        }
        if (arg == "--events") {
            eventsOnly = true;
            continue;
        }
        const bool takesValue
            = arg == "--model" || arg == "--socket" || arg == "--seconds" || arg == "--folder" || arg == "--state";
        // The name is checked before the value, so an unknown last option is reported as unknown
        // and not as lacking a value.
        if (!takesValue)
            return command_line::unknownOption(argv[0], arg);
        // The next word is taken as the value whatever it looks like: "--socket --events" makes
        // "--events" the path. When an option is repeated, the last value wins.
        if (i + 1 >= argc)
            return command_line::missingValue(argv[0], arg);
        if (arg == "--model")
            model = argv[++i];
        else if (arg == "--socket")
            socketPath = argv[++i];
        else if (arg == "--folder")
            folder = argv[++i];
        else if (arg == "--seconds")
            seconds = std::atof(argv[++i]);
        else
            statePath = argv[++i];
    }
    ControlBridge& bridge = ControlBridge::instance();
    // Created before the adapters and the session, so the state listener is installed when they
    // start and is removed after they are destroyed.
    StatePublisher publisher(bridge);
    std::string error;
    // The script is parsed before a device is touched, so a mistake in it ends the run without
    // connecting.
    if (!statePath.empty() && !publisher.load(statePath, error))
        return fail(error);
    // A folder takes precedence: the model, the socket and --events are then not looked at.
    if (!folder.empty())
        return runDiscovery(folder, seconds, publisher);
    if (socketPath.empty())
        return command_line::optionError(argv[0], "--socket or --folder is required");

    // Declared ahead of the adapter, the tee and the session, which refer to it, so it is
    // destroyed after all three.
    std::unique_ptr<ZO::PADO2::Accessory> accessory;
    if (model == "audio-interface")
        accessory = std::make_unique<ZO::PADO2::Turnova::Fennel::Accessory>();
    else if (model == "two-deck")
        accessory = std::make_unique<ZO::PADO2::Turnova::TactraOrrin::Accessory>();
    else if (model == "four-deck")
        accessory = std::make_unique<ZO::PADO2::Turnova::TactraBellac::Accessory>();
    else if (model == "mixer")
        accessory = std::make_unique<ZO::PADO2::Turnova::TactraTamsin::Accessory>();
    else
        return command_line::optionError(argv[0], "--model must be two-deck, four-deck, mixer or audio-interface");

    // Stands in for the session manager: the cue mix and monitor volume
    // start at 0.5 and take the values of the commands popped.
    publisher.change([](ControlState& state) {
        // These are starting values only. Script steps are first applied in the loop below, so a
        // "cue-mix 0.2" at the top of the script replaces the 0.5.
        state.setCueMix(0.5f);
        state.setMonitorVolume(0.5f);
    });
    // Closes the circle for two settings: a command from the adapter changes the published state,
    // which the adapter can then copy back. If the command lacks the value parameter the state
    // stays as it was, and the command is printed all the same. Discovery mode prints its commands
    // without this step.
    auto apply = [&](const Command& popped) {
        float value = 0.0f;
        if (popped.getType() == kCmdSetCueMix && popped.getParam(CommandKey::kValue, value))
            publisher.change([value](ControlState& state) { state.setCueMix(value); });
        else if (popped.getType() == kCmdSetMonitorVolume && popped.getParam(CommandKey::kValue, value))
            publisher.change([value](ControlState& state) { state.setMonitorVolume(value); });
        std::printf("%s\n", describe(popped).c_str());
    };

    // The model's adapter, as the device connection manager creates it
    // (none when only the events are wanted: it would announce features).
    std::unique_ptr<ZO::PADO2::ControllerCallback> adapter;
    // Tested before eventsOnly, so the audio interface gets its own adapter even with --events.
    if (model == "audio-interface")
        adapter = std::make_unique<FennelInOut>(accessory.get(), bridge);
    else if (eventsOnly)
        adapter = std::make_unique<EventPrinter>(*accessory);
    else if (model == "two-deck")
        adapter = std::make_unique<OrrinInOut>(accessory.get(), bridge);
    else if (model == "four-deck")
        adapter = std::make_unique<BellacInOut>(accessory.get(), bridge);
    else
        adapter = std::make_unique<TamsinInOut>(accessory.get(), bridge);
    EventTee tee(*adapter);
    // EventPrinter already prints the events, so putting the tee in front of it would print them
    // twice. The audio interface is connected directly as well, and its events are not printed.
    if (model == "audio-interface" || eventsOnly)
        accessory->setListener(adapter.get());
    else
        accessory->setListener(&tee);

    zo::platform::accessory::AccessoryInfo info;
    // Read ahead of the session, whose constructor takes the firmware revision.
    zo::platform::accessory::AccessoryInfo::readFor(socketPath, info);
    auto stream = zo::platform::accessory::SocketAccessoryStream::connect(socketPath);
    if (!stream)
        return fail("cannot connect to " + socketPath);

    ZO::PADO2::AccessorySession session(*accessory, info.firmwareRevision);
    // Atomic, so the handler may run on another thread than the loop that polls the flag.
    std::atomic<bool> gone { false };
    // The handler just raises the flag and leaves the closing to the main loop. It is installed
    // before openSession, so a device that leaves right after opening is noticed too.
    session.setGoneHandler([&] { gone.store(true); });
    accessory->setSession(&session);
    // The stream is handed over to the session here, and the local pointer is empty afterwards.
    if (!session.openSession(std::move(stream)))
        return fail("the session did not open");

    // Counted from the opened session, while the script's clock has been running since the
    // publisher was created.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Command command;
    while (std::chrono::steady_clock::now() < deadline) {
        // Script changes come before popped commands, so if both set the cue mix in one frame, the
        // command's value stays.
        publisher.advance();
        while (bridge.popCommand(command))
            apply(command);
        std::fflush(stdout);
        // Checked once a frame, so a departure is noticed after about 16 ms at most, plus the
        // frame's own work.
        if (gone.load())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16)); // about one frame
    }
    // The session is closed before the last drain, so commands queued up to that point, or by the
    // closing itself, are still applied and printed.
    session.closeSession();
    while (bridge.popCommand(command))
        apply(command);
    // The accessory outlives the session, the tee and the adapter. Clearing both links here leaves
    // it without pointers to objects that are destroyed before it.
    accessory->setSession(nullptr);
    accessory->clearListener();
    return 0;
}
