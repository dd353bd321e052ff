#pragma once

#include <string>
#include <vector>

namespace turnova_fuzz {

// The target's seed inputs, made by the project's own writers where it has
// them; each target defines this beside LLVMFuzzerTestOneInput. The fuzz
// build writes them out as the first corpus (TURNOVA_FUZZ_WRITE_SEEDS), the
// test build runs them through the target.
std::vector<std::string> seeds();

} // namespace turnova_fuzz
