#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::vekit {

// One named value of a UI message. A parameter can carry several values at
// once (text, two floats, an integer that also holds booleans, a 64-bit
// integer); each setter of UIMessage fills only its own field.
class UIMessageParam {
public:
    UIMessageParam() = default;
    explicit UIMessageParam(const String& name)
        : m_name(name)
    {
    }

    const String& getName() const { return m_name; }

    // The fields a setter has filled, so that a reader can tell a value that
    // was never set from a zero.
    enum Kind : uint8_t { kKindText = 1, kKindFloat = 2, kKindFloat2 = 4, kKindInt = 8, kKindInt64 = 16 };
    bool holds(Kind kind) const { return (m_kinds & kind) != 0; }

    String m_name;
    String m_text;
    float m_value = 0.0f;
    float m_value2 = 0.0f;
    int32_t m_intValue = 0;
    // Positions in 100-ns track units, ids.
    int64_t m_longValue = 0;
    uint8_t m_kinds = 0;
};

} // namespace zo::vekit
