/*
 * Puts a transient list into strictly ascending order of position.
 */
#include "core/analysis/Transient.h"

#include <algorithm>

namespace daz::dsp {

void sortTransients(std::vector<Transient>& transients)
{
    std::sort(transients.begin(), transients.end(),
        [](const Transient& a, const Transient& b) { return a.position < b.position; });
    // std::unique compares neighbours only, so the sort must come first. Positions must not be
    // NaN, which would break the ordering std::sort requires.
    transients.erase(std::unique(transients.begin(), transients.end(),
                         [](const Transient& a, const Transient& b) { return a.position == b.position; }),
        transients.end());
}

} // namespace daz::dsp
