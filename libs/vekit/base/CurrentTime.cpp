#include "vekit/base/CurrentTime.h"

#include <ctime>

namespace zo::vekit {

double currentTime()
{
    struct timespec now { };
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec / 1000) / 1000000.0;
}

} // namespace zo::vekit
