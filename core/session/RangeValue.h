#pragma once

#include <cstdint>

// A bounded value for a controller display (the deck's tempo while its beat
// grid is edited): the value with its limits and a flags byte (1: the grid is
// locked). A plain record, copied whole with the controller state.
class RangeValue {
public:
    double getValue() const { return m_value; }
    double getMax() const { return m_max; }
    double getMin() const { return m_min; }
    uint8_t getFlags() const { return m_flags; }

    void setFlags(uint8_t flags) { m_flags = flags; }
    void setMin(double min) { m_min = min; }
    void setMax(double max) { m_max = max; }
    // Keeps the old value when the new one lies outside [min, max].
    void setValue(double value)
    {
        if (contains(value) != 0.0)
            m_value = value;
    }
    // 1.0 when min <= value <= max, else 0.0.
    double contains(double value) const { return (m_min <= value && value <= m_max) ? 1.0 : 0.0; }

private:
    double m_value = -1.0;
    double m_max = 0.0;
    double m_min = 0.0;
    uint8_t m_flags = 0;
};
