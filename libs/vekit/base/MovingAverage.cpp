/*
 * Keeps the values in an array shifted on each push and sums it afresh, so rounding errors do not
 * build up.
 */
#include "vekit/base/MovingAverage.h"

MovingAverage::MovingAverage(uint32_t size)
    : m_size(size)
    , m_values(new float[size == 0 ? 1 : size]())
{
}

float MovingAverage::push(float v)
{
    if (m_size == 0) {
        return v;
    }
    if (m_count < static_cast<int32_t>(m_size)) {
        ++m_count;
    }
    for (uint32_t i = m_size - 1; i > 0; --i) {
        m_values[i] = m_values[i - 1];
    }
    m_values[0] = v;
    float sum = 0.0f;
    for (uint32_t i = 0; i < m_size; ++i) {
        sum += m_values[i];
    }
    // Slots not yet filled hold zero: with size 4, pushing 2 and then 4 gives 6 / 2 = 3.
    return sum / static_cast<float>(m_count);
}

void MovingAverage::reset()
{
    for (uint32_t i = 0; i < m_size; ++i) {
        m_values[i] = 0.0f;
    }
}
