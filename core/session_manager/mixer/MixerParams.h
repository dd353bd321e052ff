#pragma once

#include <cmath>

#include "vekit/base/Command.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

// A mixer command's float: false when absent, and false with a log line
// when it is not a number (which would reach the engine's gains unchecked).
inline bool readMixerValue(const Command& command, int key, float& out, const char* what)
{
    if (!command.getParam(key, out))
        return false;
    if (std::isfinite(out))
        return true;
    zo::logger::Logger::instance().logf("Mixer: a %s that is not a number is ignored\n", what);
    return false;
}

} // namespace zo::kesk
