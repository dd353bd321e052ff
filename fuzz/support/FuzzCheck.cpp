#include "fuzz/support/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace turnova_fuzz {

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace turnova_fuzz
