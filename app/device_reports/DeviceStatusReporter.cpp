/*
 * Reads the machine's state from a DeviceProbe and passes it to a DeviceStatusCore as UI messages,
 * direct calls or a command. The reports do not depend on one another and can be called in any
 * order. What is kept between calls is the pair of toggles read by the first battery check, and
 * the launch count stored in UserDefaults.
 */
#include "app/device_reports/DeviceStatusReporter.h"

#include "vekit/base/CommandId.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/base/UserDefaults.h"

namespace zo::kesk {

namespace {
constexpr int kToggleDisableTrackAnalysis = 4;
constexpr int kToggleLowBatteryTrackAnalysis = 5;
} // namespace

DeviceStatusReporter::DeviceStatusReporter(DeviceStatusCore& core, const DeviceProbe& probe,
    std::string documentsFolder, zo::vekit::UserDefaults* userDefaults)
    : m_core(core)
    , m_probe(probe)
    , m_documentsFolder(std::move(documentsFolder))
    , m_userDefaults(userDefaults)
{
}

bool DeviceStatusReporter::analysisAllowed(float level, bool charging, bool analysisDisabled, bool lowBatteryAnalysis)
{
    // Disabling wins over everything, including the low battery permission, which otherwise
    // overrides the level test.
    if (analysisDisabled)
        return false;
    // Compared in double precision: a float 0.2 is just above 0.2, which is
    // not enough; only a level strictly above the threshold counts.
    const double threshold = charging ? 0.1 : 0.2;
    // On battery a level of exactly 0.2f passes the first test, being about 0.200000003, but fails
    // the second, as 0.2f is not above itself. A level of 0.15 is enough while charging and too
    // low otherwise; a negative, unknown level fails both tests.
    bool allowed = static_cast<double>(level) > threshold && level > static_cast<float>(threshold);
    return allowed || lowBatteryAnalysis;
}

void DeviceStatusReporter::checkBattery()
{
    // Tests whether the optional holds a value, not whether analysis is disabled. Both optionals
    // are filled together, which the dereferences below rely on; a toggle changed later is not
    // noticed.
    if (!m_analysisDisabled) {
        m_analysisDisabled = static_cast<bool>(zo::vekit::FeatureToggle(kToggleDisableTrackAnalysis));
        m_lowBatteryAnalysis = static_cast<bool>(zo::vekit::FeatureToggle(kToggleLowBatteryTrackAnalysis));
    }
    const DeviceProbe::Battery battery = m_probe.battery();
    zo::vekit::UIMessage message(kUIMsgBattery);
    message.set(UIKey::kFloatValue, battery.level);
    message.set(UIKey::kEnable, battery.charging);
    m_core.postUIMessage(message);
    m_core.onBatteryState(analysisAllowed(battery.level, battery.charging, *m_analysisDisabled, *m_lowBatteryAnalysis));
}

void DeviceStatusReporter::checkTime()
{
    zo::vekit::UIMessage message(kUIMsgClockText);
    message.set(UIKey::kText, zo::vekit::String(m_probe.shortTime()));
    m_core.postUIMessage(message);
}

void DeviceStatusReporter::checkAvailableDiskSpace()
{
    auto free = m_probe.freeBytes(m_documentsFolder);
    if (const auto* failure = std::get_if<DeviceProbe::Failure>(&free)) {
        // Without a reading the core gets neither a write error nor a size, so it is not told of a
        // full disk by mistake.
        zo::logger::Logger::instance().logf(
            "Error Obtaining System Memory Info: Domain = %s, Code = %ld", failure->domain.c_str(), failure->code);
        return;
    }
    // Told first: a folder that cannot be written is not one short of space.
    m_core.reportStorageWriteError(m_probe.writeError(m_documentsFolder));
    // Whole mebibytes, truncated to 32 bits as the core expects.
    m_core.reportAvailableDiskSpace(static_cast<uint32_t>(std::get<uint64_t>(free) >> 20));
}

void DeviceStatusReporter::onNetworkStatusChanged(int32_t)
{
    m_core.postUIMessage250();
}

void DeviceStatusReporter::postAppLaunchCountNotification()
{
    unsigned count = 0;
    // A missing key counts as 0, so the first call stores and sends 1. Without UserDefaults
    // nothing is stored and the command carries 0.
    if (m_userDefaults) {
        int64_t stored = m_userDefaults->getInteger(kLaunchCountKey).value_or(0);
        count = static_cast<unsigned>(stored + 1);
        m_userDefaults->setInteger(kLaunchCountKey, count);
    }
    Command command(kCmdAppLaunchCount);
    command.setParam(CommandKey::kIntValue, count);
    m_core.handleCommand(command);
}

} // namespace zo::kesk
