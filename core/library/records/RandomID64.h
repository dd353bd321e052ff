#pragma once

#include <cstdint>

namespace zo::kesk {

// A random 64-bit id: two consecutive outputs of one process-wide MT19937
// (seeded once from /dev/urandom), the first as the high half. Safe from
// several threads; throws when the random device cannot be opened (the next
// call tries again).
uint64_t generateRandomID64();

} // namespace zo::kesk
