#pragma once

#include <cstddef>

namespace ZO::PADO2 {

// Damaged frames of one input stream. A burst of them is logged once, with
// its count and the bytes skipped, when an intact frame ends it; a stream
// that sends kMaxInARow damaged frames in a row is no device worth reading.
// Used by the input thread only.
class FrameDamage {
public:
    static constexpr size_t kMaxInARow = 256;

    void damaged(size_t skippedBytes);
    // An intact frame: ends the burst and logs it.
    void intact();
    bool overwhelmed() const { return m_inARow >= kMaxInARow; }
    size_t inARow() const { return m_inARow; }
    // A new connection starts clean.
    void reset();

private:
    size_t m_inARow = 0;
    size_t m_skippedBytes = 0;
};

} // namespace ZO::PADO2
