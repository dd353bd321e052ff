#pragma once

#include <cstdint>

namespace ZO::GP {

// A four-character code with its first character in the most significant byte.
constexpr uint32_t fourCharCode(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8)
        | uint32_t(uint8_t(text[3]));
}

} // namespace ZO::GP
