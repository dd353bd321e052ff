#pragma once

#include <cstdint>

// A fraction of two integers, e.g. a beat division.
class Fraction {
public:
    Fraction() = default;
    Fraction(int32_t numerator, int32_t denominator)
        : m_numerator(numerator)
        , m_denominator(denominator)
    {
    }

    void set(int32_t numerator, int32_t denominator)
    {
        m_numerator = numerator;
        m_denominator = denominator;
    }
    int32_t numerator() const { return m_numerator; }
    int32_t denominator() const { return m_denominator; }

    // numerator / denominator; false, with out untouched, for a zero denominator.
    bool toFloat(float& out) const
    {
        if (m_denominator == 0) {
            return false;
        }
        out = static_cast<float>(m_numerator) / static_cast<float>(m_denominator);
        return true;
    }

private:
    int32_t m_numerator = 0;
    int32_t m_denominator = 1;
};
