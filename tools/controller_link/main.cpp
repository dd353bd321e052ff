// turnova-controller-link: opens a session on one accessory socket, as the
// application does for a connected device, and prints every command that
// reaches the control bridge ("Command <id> {key: value, ...}") and every
// control event of the controllers, until the device goes or time is up.
// With --folder it instead discovers every device in an accessories folder
// as the application does, and also prints the connection reports.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/hardware/AccessorySession.h"
#include "core/hardware/ControllerCallback.h"
#include "core/hardware/DeviceConnectionMgr.h"
#include "core/hardware/FennelAccessory.h"
#include "core/hardware/FennelInOut.h"
#include "core/hardware/TactraBellacAccessory.h"
#include "core/hardware/TactraOrrinAccessory.h"
#include "core/hardware/TactraTamsinAccessory.h"
#include "core/session/ControlState.h"
#include "platform/accessory/AccessoryInfo.h"
#include "platform/accessory/FolderAccessoryWatcher.h"
#include "platform/accessory/SocketAccessoryStream.h"
#include "vekit/base/ControlBridge.h"

namespace {

const char* kUsage
    = "usage: turnova-controller-link --model two-deck|four-deck|mixer|audio-interface --socket PATH [--seconds N]\n"
      "  --socket   the accessory's socket; its side file (<stem>.info) gives the firmware revision\n"
      "       turnova-controller-link --folder PATH [--seconds N]\n"
      "  --folder   discovery mode: connects every device of the maker in the accessories folder,\n"
      "             prints each connection report (\"Command 134 {...}\", \"connection true|false ID\")\n"
      "             and each command the devices send, until time is up\n"
      "  --seconds  how long to run at most (default 10); the link also ends when the device goes\n"
      "Prints each command popped from the control bridge and, for the controllers, each control event.\n";

int fail(const std::string& why)
{
    std::fprintf(stderr, "turnova-controller-link: %s\n", why.c_str());
    return 1;
}

std::string describe(const Command& command)
{
    std::string text = "Command " + std::to_string(command.getType()) + " {";
    bool first = true;
    for (int i = 0; i < Command::kParamCount; ++i) {
        const CommandParam& slot = command.getSlot(i);
        if (slot.key == 0)
            continue;
        char value[48];
        switch (slot.type) {
        case kParamTypeFloat: {
            float f = 0.0f;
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
        std::printf("property %c%c%c%c %d\n", static_cast<char>(code >> 24), static_cast<char>(code >> 16),
            static_cast<char>(code >> 8), static_cast<char>(code), value);
    }

private:
    ZO::PADO2::Accessory& m_accessory;
    unsigned m_ticks = 0;
};

// Discovery mode: the manager over the folder's watcher, polled once per
// frame as the application's main loop does.
int runDiscovery(const std::string& folder, double seconds)
{
    zo::platform::accessory::FolderAccessoryWatcher watcher(folder);
    if (!watcher.isWatching())
        return fail("cannot watch the accessories folder " + folder);
    DeviceConnectionMgr manager;
    manager.setWatcher(&watcher);
    manager.setCommandHook([](const Command& command) { std::printf("%s\n", describe(command).c_str()); });
    manager.setConnectionHook(
        [](bool connected, uint32_t id) { std::printf("connection %s %u\n", connected ? "true" : "false", id); });
    manager.checkConnectedDevices();
    ControlBridge& bridge = ControlBridge::instance();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Command command;
    while (std::chrono::steady_clock::now() < deadline) {
        manager.pollAccessories();
        while (bridge.popCommand(command))
            std::printf("%s\n", describe(command).c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(16)); // about one frame
    }
    manager.shutdown();
    while (bridge.popCommand(command))
        std::printf("%s\n", describe(command).c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string model, socketPath, folder;
    double seconds = 10.0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return fail(arg == "--model" || arg == "--socket" || arg == "--seconds" || arg == "--folder"
                    ? arg + " needs a value"
                    : "unknown argument " + arg + " (see --help)");
        if (arg == "--model")
            model = argv[++i];
        else if (arg == "--socket")
            socketPath = argv[++i];
        else if (arg == "--folder")
            folder = argv[++i];
        else if (arg == "--seconds")
            seconds = std::atof(argv[++i]);
        else
            return fail("unknown argument " + arg + " (see --help)");
    }
    if (!folder.empty())
        return runDiscovery(folder, seconds);
    if (socketPath.empty())
        return fail("--socket or --folder is required");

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
        return fail("--model must be two-deck, four-deck, mixer or audio-interface");

    // Stands in for the session manager: the cue mix and monitor volume
    // start at 0.5 and take the values of the commands popped.
    ControlBridge& bridge = ControlBridge::instance();
    std::atomic<float> cueMix { 0.5f };
    std::atomic<float> monitorVolume { 0.5f };
    bridge.setStateListener([&](ControlState& state) {
        state.setCueMix(cueMix.load());
        state.setMonitorVolume(monitorVolume.load());
    });
    auto apply = [&](const Command& popped) {
        float value = 0.0f;
        if (popped.getType() == kCmdSetCueMix && popped.getParam(7, value))
            cueMix.store(value);
        else if (popped.getType() == kCmdSetMonitorVolume && popped.getParam(7, value))
            monitorVolume.store(value);
        std::printf("%s\n", describe(popped).c_str());
    };

    FennelInOut fennel(accessory.get(), bridge);
    EventPrinter printer(*accessory);
    if (model == "audio-interface")
        accessory->setListener(&fennel);
    else
        accessory->setListener(&printer);

    zo::platform::accessory::AccessoryInfo info;
    zo::platform::accessory::AccessoryInfo::readFor(socketPath, info);
    auto stream = zo::platform::accessory::SocketAccessoryStream::connect(socketPath);
    if (!stream)
        return fail("cannot connect to " + socketPath);

    ZO::PADO2::AccessorySession session(*accessory, info.firmwareRevision);
    std::atomic<bool> gone { false };
    session.setGoneHandler([&] { gone.store(true); });
    accessory->setSession(&session);
    if (!session.openSession(std::move(stream)))
        return fail("the session did not open");

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Command command;
    while (std::chrono::steady_clock::now() < deadline) {
        while (bridge.popCommand(command))
            apply(command);
        std::fflush(stdout);
        if (gone.load())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16)); // about one frame
    }
    session.closeSession();
    while (bridge.popCommand(command))
        apply(command);
    accessory->setSession(nullptr);
    accessory->clearListener();
    return 0;
}
