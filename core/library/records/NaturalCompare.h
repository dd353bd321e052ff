#pragma once

#include <cstddef>

namespace zo::kesk {

// Natural-order "less than" of a[i..aEnd) and b[j..bEnd): digit runs compare
// as numbers (track2 before track10), a digit sorts before a non-digit, and
// other bytes compare as signed 8-bit values (so UTF-8 bytes sort before
// ASCII). Equal numbers (007 and 7) go on with the rest of each text up to
// its next line feed.
bool naturalCompare(const char* a, std::size_t i, std::size_t aEnd, const char* b, std::size_t j, std::size_t bEnd);

} // namespace zo::kesk
