#pragma once

#include <mutex>

namespace daz::dsp {

// FFTW's planner keeps global state and is not thread-safe: every plan in
// the process is made and destroyed under this one lock. Executing distinct
// plans needs none.
std::mutex& fftPlannerMutex();

} // namespace daz::dsp
