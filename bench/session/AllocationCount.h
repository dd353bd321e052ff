#pragma once

#include <cstdint>

// How many times the benchmark binary's operator new has run so far (all
// threads): a benchmark reports the work it did in allocations as well as
// in time, which a loaded machine blurs.
uint64_t benchAllocationCount();
