#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/hardware/FrameDamage.h"

namespace ZO::PADO2 {

// Splits what the input stream delivers into frames: 0x33 0xC3 0x00, a
// 16-bit little-endian length L (type byte plus payload), the type, L - 1
// payload bytes. A frame that a read cuts short is kept and completed by the
// next read; after a damaged header the decoder skips to the next
// 0x33 0xC3 0x00. Used by one thread at a time (the session's input thread).
class FrameDecoder {
public:
    // type, payload, payload length; false when the frame was refused.
    using ReportHandler = std::function<bool(uint8_t type, const uint8_t* payload, size_t length)>;

    // Nothing longer is taken for a frame; a longer length field is damage.
    static constexpr size_t kMaxFrameBytes = 4096;
    static constexpr size_t kHeaderBytes = 5;

    // Dispatches every complete frame of the kept bytes and this read, in
    // order. False when a dispatched frame was refused, or when a frame of at
    // least 7 bytes is still incomplete (its bytes wait for the next read);
    // a read that leaves fewer than 7 bytes over answers true. Frames
    // without payload are skipped.
    bool feed(const uint8_t* bytes, size_t length, const ReportHandler& onReport);

    // Forgets kept bytes and damage (a new connection starts clean).
    void reset()
    {
        m_pending.clear();
        m_damage.reset();
    }
    size_t pendingBytes() const { return m_pending.size(); }
    const FrameDamage& damage() const { return m_damage; }

private:
    bool decode(const uint8_t* bytes, size_t length, const ReportHandler& onReport, size_t& consumed);

    std::vector<uint8_t> m_pending;
    std::vector<uint8_t> m_joined;
    FrameDamage m_damage;
};

// The mixer's older framing: 0x33 0xC3, the type, then 29 payload bytes for
// type 0x01 and 32 for every other type. Cut frames are kept as above; a
// damaged header skips to the next 0x33 0xC3.
class LegacyFrameDecoder {
public:
    static constexpr size_t kInputPayloadBytes = 29;
    static constexpr size_t kOtherPayloadBytes = 32;

    // False when a frame was refused, the read held a damaged header or
    // a frame is still incomplete.
    bool feed(const uint8_t* bytes, size_t length, const FrameDecoder::ReportHandler& onReport);
    void reset()
    {
        m_pending.clear();
        m_damage.reset();
    }
    size_t pendingBytes() const { return m_pending.size(); }
    const FrameDamage& damage() const { return m_damage; }

private:
    std::vector<uint8_t> m_pending;
    std::vector<uint8_t> m_joined;
    FrameDamage m_damage;
};

} // namespace ZO::PADO2
