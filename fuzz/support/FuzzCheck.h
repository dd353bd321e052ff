#pragma once

namespace turnova_fuzz {

// Stops the run with what failed when a property of the reader does not
// hold; the fuzzer keeps the input as a crash.
void check(bool holds, const char* what);

} // namespace turnova_fuzz
