/*
 * Keeps one process-wide mutex, built on the first call.
 */
#include "core/dsp/FftPlannerLock.h"

namespace daz::dsp {

std::mutex& fftPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace daz::dsp
