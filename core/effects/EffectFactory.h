#pragma once

#include <cstdint>

namespace zo::kesk {

class EfxBase;

// Numeric effect types run from 1 to 29.
constexpr int32_t kFirstEffectType = 1;
constexpr int32_t kLastEffectType = 29;

// Builds the effect object of a numeric type on the main thread, or answers
// null: for types outside 1..29, for the types that have no effect (3, 4, 6,
// 7, 12, 27) and for types whose class is not part of this build yet. The
// caller owns the result.
EfxBase* createEffectOfType(int32_t type);

// True for the six types inside 1..29 that never have an effect.
bool isEffectlessType(int32_t type);

} // namespace zo::kesk
