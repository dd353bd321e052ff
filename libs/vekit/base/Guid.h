#pragma once

#include "vekit/base/String.h"

namespace zo::vekit {

// A unique identifier held as its text; empty for a default-constructed id.
class Guid {
public:
    Guid() = default;
    explicit Guid(const String& text)
        : m_text(text)
    {
    }
    virtual ~Guid() = default;
    Guid(const Guid&) = default;
    Guid& operator=(const Guid&) = default;

    // A new random id: 36 characters, upper-case hexadecimal digits in groups
    // 8-4-4-4-12 joined by hyphens. Empty (with one log line) when the system
    // has no randomness to give.
    static Guid create();

    String toString() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool operator==(const Guid& other) const { return m_text == other.m_text; }
    bool operator!=(const Guid& other) const { return !(*this == other); }

private:
    String m_text;
};

} // namespace zo::vekit
