/*
 * Checks what DeviceStatusReporter tells the core about battery, disk space, time, network and
 * launch count, and tries the platform functions that read the machine. A fake probe supplies the
 * readings and a recording core stores the reports by kind, so a test sets a reading, calls a
 * check and compares what arrived. The reporter keeps its first reading of the analysis toggle, so
 * that toggle has to be installed before the first battery check. The launch count is kept in a
 * settings file, here in a scratch folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>

#include "app/device_reports/DeviceStatusReporter.h"
#include "platform/device/SystemDeviceState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/CommandId.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UserDefaults.h"

using ::testing::ElementsAre;
using testing_support::LogCapture;
using testing_support::ScratchFolder;
using zo::kesk::DeviceProbe;
using zo::kesk::DeviceStatusReporter;

namespace {

// Each kind of report has its own record, so a test can check one kind without the others in
// between. The order between different kinds is not recorded.
class RecordingCore : public zo::kesk::DeviceStatusCore {
public:
    void postUIMessage(const zo::vekit::UIMessage& message) override { messages.push_back(message); }
    void onBatteryState(bool allowed) override { analysis.push_back(allowed); }
    void reportAvailableDiskSpace(int64_t mebibytes) override { diskSpace.push_back(mebibytes); }
    void reportStorageWriteError(int error) override { writeErrors.push_back(error); }
    void postUIMessage250() override { ++reachabilityPosts; }
    void handleCommand(Command& command) override { commands.push_back(command); }

    std::vector<zo::vekit::UIMessage> messages;
    std::vector<bool> analysis;
    std::vector<int64_t> diskSpace;
    std::vector<int> writeErrors;
    int reachabilityPosts = 0;
    std::vector<Command> commands;
};

// Answers from public fields, so a test can change a reading between two checks by the same
// reporter.
class FakeProbe : public DeviceProbe {
public:
    Battery battery() const override { return batteryState; }
    std::string shortTime() const override { return "9:41"; }
    std::variant<uint64_t, Failure> freeBytes(const std::string& path) const override
    {
        // Noted before the failure branch, so the path is known whether or not the query succeeds.
        queriedPath = path;
        if (failing)
            return Failure { "statvfs: No such file or directory", 2 };
        return free;
    }
    int writeError(const std::string&) const override { return writeFailure; }
    Battery batteryState;
    uint64_t free = 0;
    bool failing = false;
    int writeFailure = 0;
    mutable std::string queriedPath;
};

TEST(DeviceStatusReports, AnalysisAllowedByBatteryAndToggles)
{
    // The first rows pin the limits: on battery 0.21 passes and 0.2 does not; while charging 0.15
    // passes and 0.1 does not. The float suffix matters, because 0.2f is slightly greater than the
    // double 0.2, so comparing with a double limit would let the second row through.
    struct Case {
        float level;
        bool charging;
        // This toggle beats everything else: the last two rows have a full, charging battery and
        // are still refused, even with lowBattery set.
        bool disabled;
        // Lifts the level limit altogether, so that even the negative level passes.
        bool lowBattery;
        bool allowed;
    } cases[] = {
        { 0.21f, false, false, false, true },
        { 0.2f, false, false, false, false },
        { 0.15f, true, false, false, true },
        { 0.1f, true, false, false, false },
        { 0.15f, false, false, false, false },
        { 1.0f, true, false, false, true },
        { -1.0f, false, false, false, false },
        { -1.0f, false, false, true, true },
        { 0.05f, false, false, true, true },
        { 1.0f, true, true, false, false },
        { 1.0f, true, true, true, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceStatusReporter::analysisAllowed(c.level, c.charging, c.disabled, c.lowBattery), c.allowed)
            << c.level << " charging " << c.charging << " toggles " << c.disabled << c.lowBattery;
}

TEST(DeviceStatusReports, BatteryMessageCarriesLevelAndChargingAndTogglesAreReadOnce)
{
    zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles({ { 4, "disable_track_analysis" } }, { { 4, true } }));
    RecordingCore core;
    FakeProbe probe;
    // Half full is well above the 0.21 that the table allows on battery, so the two refusals below
    // can come from toggle 4 alone.
    probe.batteryState = { 0.5f, false };
    DeviceStatusReporter reporter(core, probe, "/docs", nullptr);
    reporter.checkBattery();
    zo::vekit::FeatureToggles::install(
        zo::vekit::FeatureToggles({ { 4, "disable_track_analysis" } }, { { 4, false } }));
    reporter.checkBattery(); // still the first reading of the toggle
    // Done before the checks, because a failing ASSERT leaves the test at once and would leave the
    // toggle installed for later tests.
    zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles({}));
    EXPECT_THAT(core.analysis, ElementsAre(false, false));
    ASSERT_EQ(core.messages.size(), 2u);
    EXPECT_EQ(core.messages[0].getType(), static_cast<uint32_t>(kUIMsgBattery));
    // Both variables start with the opposite of what is expected, so a getter that leaves them
    // untouched cannot pass.
    float level = 0;
    bool charging = true;
    EXPECT_TRUE(core.messages[0].getFloat("fvalue", level));
    EXPECT_TRUE(core.messages[0].getBool("enable", charging));
    EXPECT_FLOAT_EQ(level, 0.5f);
    EXPECT_FALSE(charging);
}

TEST(DeviceStatusReports, DiskSpaceInMebibytesOrOneLogLine)
{
    RecordingCore core;
    FakeProbe probe;
    // 5 << 30 bytes are 5 GiB, or 5 * 1024 = 5120 MiB. The ull suffix is needed because the value
    // does not fit in a 32-bit int.
    probe.free = 5ull << 30;
    DeviceStatusReporter reporter(core, probe, "/home/user/Documents", nullptr);
    reporter.checkAvailableDiskSpace();
    EXPECT_THAT(core.diskSpace, ElementsAre(5120));
    EXPECT_EQ(probe.queriedPath, "/home/user/Documents");

    LogCapture log;
    probe.failing = true;
    reporter.checkAvailableDiskSpace();
    // Still just the first report: a failed query sends the core no figure, not even zero. The
    // failure's text and code go to the log line instead.
    EXPECT_THAT(core.diskSpace, ElementsAre(5120));
    EXPECT_THAT(log.take(),
        ElementsAre("Error Obtaining System Memory Info: Domain = statvfs: No such file or directory, Code = 2"));
}

// Whether the documents folder can be written comes with each space report,
// before it: the core does not take a read-only home for a full one.
TEST(DeviceStatusReports, TheFolderWriteErrorComesWithTheSpace)
{
    RecordingCore core;
    FakeProbe probe;
    probe.free = 5ull << 30;
    DeviceStatusReporter reporter(core, probe, "/home/user/Documents", nullptr);
    reporter.checkAvailableDiskSpace();
    probe.writeFailure = EROFS;
    reporter.checkAvailableDiskSpace();
    // The 0 of a writable folder is reported too, not just errors.
    EXPECT_THAT(core.writeErrors, ElementsAre(0, EROFS));

    ScratchFolder folder;
    EXPECT_EQ(zo::platform::device::writeError(folder.path()), 0);
    // The path goes on below a regular file, so the lookup fails with ENOTDIR for any user,
    // whereas a permission error would not show up when running as root.
    EXPECT_EQ(zo::platform::device::writeError(folder.write("file", "x") + "/inside"), ENOTDIR);
}

TEST(DeviceStatusReports, ClockNetworkAndLaunchCount)
{
    ScratchFolder folder;
    zo::vekit::UserDefaults defaults(folder / "userdefaults.xml");
    RecordingCore core;
    FakeProbe probe;
    DeviceStatusReporter reporter(core, probe, "/docs", &defaults);

    reporter.checkTime();
    ASSERT_EQ(core.messages.size(), 1u);
    EXPECT_EQ(core.messages[0].getType(), static_cast<uint32_t>(kUIMsgClockText));

    reporter.onNetworkStatusChanged(1);
    EXPECT_EQ(core.reachabilityPosts, 1);

    reporter.postAppLaunchCountNotification();
    reporter.postAppLaunchCountNotification();
    // Read back through a new object, which proves that both increments reached the file.
    EXPECT_EQ(
        zo::vekit::UserDefaults(folder / "userdefaults.xml").getInteger(DeviceStatusReporter::kLaunchCountKey), 2);
    // The second command carries the count after its own increment, 2 and not 1.
    ASSERT_EQ(core.commands.size(), 2u);
    unsigned count = 0;
    EXPECT_EQ(core.commands[1].getType(), kCmdAppLaunchCount);
    EXPECT_TRUE(core.commands[1].getParam(CommandKey::kIntValue, count)); // stored as unsigned
    EXPECT_EQ(count, 2u);

    // Without settings the command is still sent, with 0. The variable still holds 2 from above,
    // so the 0 has to come from the command.
    DeviceStatusReporter withoutDefaults(core, probe, "/docs", nullptr);
    withoutDefaults.postAppLaunchCountNotification();
    EXPECT_TRUE(core.commands[2].getParam(CommandKey::kIntValue, count));
    EXPECT_EQ(count, 0u);
}

TEST(DeviceStatusReports, MachineReadings)
{
    // The format depends on the locale and the time zone, both settings of the whole process, so
    // both are fixed first; tzset makes the new TZ take effect.
    std::setlocale(LC_ALL, "C");
    // 1970-01-01 15:07 UTC in the C locale (24-hour, no AM/PM).
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(zo::platform::device::formatShortTime(15 * 3600 + 7 * 60), "15:07");

    ScratchFolder folder;
    uint64_t bytes = 0;
    std::string text;
    long code = 0;
    EXPECT_TRUE(zo::platform::device::freeBytes(folder.path(), bytes, text, code));
    EXPECT_GT(bytes, 0u);
    // A missing folder makes the call return false and fill in the error code and text.
    EXPECT_FALSE(zo::platform::device::freeBytes(folder / "missing", bytes, text, code));
    EXPECT_EQ(code, ENOENT);
    EXPECT_FALSE(text.empty());
}

} // namespace
