/*
 * Polls a trigger file and, once its first word suits the place, marks the hold and never returns.
 */
#include "platform/ui/TestFrameHold.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace zo::platform::ui {

namespace {

const std::string& triggerPath()
{
    // Read once; later changes to the variable go unseen.
    static const std::string trigger = [] {
        const char* path = std::getenv(TestFrameHold::kEnvironmentVariable);
        return std::string(path != nullptr ? path : "");
    }();
    return trigger;
}

} // namespace

bool TestFrameHold::armed()
{
    const std::string& trigger = triggerPath();
    struct stat info { };
    return !trigger.empty() && ::stat(trigger.c_str(), &info) == 0;
}

void TestFrameHold::at(Place place)
{
    if (!armed())
        return;
    const std::string& trigger = triggerPath();
    std::string where;
    std::ifstream(trigger) >> where;
    // An empty file leaves where empty: kBeforeDrawing holds, kInPresent returns.
    if ((where == "present") != (place == Place::kInPresent))
        return;
    // The temporary stream closes here, writing the marker out before the endless loop.
    std::ofstream(trigger + ".held") << "held\n";
    for (;;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace zo::platform::ui
