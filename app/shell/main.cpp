// Process entry of the application. Until the application shell exists it
// runs the furthest end-to-end path that is built: the logger with a console
// destination, started as the shell starts it on activation.
#include <cstdio>
#include <memory>

#include "vekit/base/ConsoleDestination.h"
#include "vekit/base/Logger.h"
#include "vekit/base/String.h"

int main()
{
    auto& logger = zo::logger::Logger::instance();
    logger.addDestination(std::make_unique<zo::logger::ConsoleDestination>(stdout));
    logger.start();
    logger.logf("%s\n", zo::vekit::String::format("Turnova DJ %s: foundation ready", TURNOVA_VERSION).c_str());
    logger.stop();
    return 0;
}
