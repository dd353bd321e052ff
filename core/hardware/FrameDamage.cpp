/*
 * Counts consecutive damaged frames and their skipped bytes until an intact frame or a reset
 * clears both.
 */
#include "core/hardware/FrameDamage.h"

#include "vekit/base/Logger.h"

namespace ZO::PADO2 {

void FrameDamage::damaged(size_t skippedBytes)
{
    ++m_inARow;
    m_skippedBytes += skippedBytes;
}

void FrameDamage::intact()
{
    // Without this check every intact frame would write a log line.
    if (m_inARow > 0)
        zo::logger::Logger::instance().logf(
            "Accessory: damaged frames: %zu, %zu bytes skipped\n", m_inARow, m_skippedBytes);
    reset();
}

void FrameDamage::reset()
{
    m_inARow = 0;
    m_skippedBytes = 0;
}

} // namespace ZO::PADO2
