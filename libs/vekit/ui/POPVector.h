#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zo::vekit::POP {

// A short list of float components: the value an animation state moves,
// its history and its velocity. Copying copies the values.
class Vector {
public:
    Vector() = default;
    explicit Vector(uint32_t count)
        : m_values(count, 0.0f)
    {
    }
    Vector(std::initializer_list<float> values)
        : m_values(values)
    {
    }

    uint32_t count() const { return static_cast<uint32_t>(m_values.size()); }
    float& operator[](uint32_t index) { return m_values[index]; }
    float operator[](uint32_t index) const { return m_values[index]; }

    bool operator==(const Vector& other) const { return m_values == other.m_values; }
    bool operator!=(const Vector& other) const { return !(*this == other); }

private:
    std::vector<float> m_values;
};

} // namespace zo::vekit::POP
