#pragma once

#include <bit>
#include <cstdint>

namespace daz::dsp {

// The analysis code's log10 approximation for y > 0, in f32: with
// y = 2^e * (1 + m) read from the exponent and mantissa fields,
// log10 y ~ 0.30103 * (e + m * (1.34625 - 0.346247 * m)). Onset, timbre and
// key results depend on these exact values, not on the library logarithm.
inline float fastLog10(float y)
{
    const uint32_t bits = std::bit_cast<uint32_t>(y);
    const float e = static_cast<float>(static_cast<int>((bits >> 23) & 0xffu) - 127);
    const float m = static_cast<float>(bits & 0x7fffffu) * (1.0f / 8388608.0f);
    return 0.30103f * (e + m * (1.34625f - 0.346247f * m));
}

} // namespace daz::dsp
