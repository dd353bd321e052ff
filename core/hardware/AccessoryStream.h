#pragma once

#include <cstddef>
#include <cstdint>

namespace ZO::PADO2 {

// What one wait on an accessory's streams found.
struct StreamEvents {
    bool bytesAvailable = false;
    bool spaceAvailable = false;
    bool error = false;
};

// The byte streams of one connected accessory, as the platform layer
// provides them: an input and an output stream that open together, report
// bytes and space available, and read and write without blocking. Used by
// the session's input thread only (writes also from the threads that write
// LED reports, under the session's lock).
class AccessoryStream {
public:
    virtual ~AccessoryStream() = default;

    // Opens both streams; false when the device refuses.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Waits at most timeoutMs (without limit when negative) for input, an
    // error, (when wantSpace) room to write, or a wake().
    virtual StreamEvents waitForEvents(int timeoutMs, bool wantSpace) = 0;
    // Any thread: ends the wait in progress, or the next one, at once and
    // with no events. Streams that cannot be woken wait in bounded slices.
    virtual void wake() { }
    // Up to maxBytes into the buffer: the count, 0 when nothing is waiting,
    // -1 when the stream failed or the device is gone.
    virtual int read(uint8_t* into, size_t maxBytes) = 0;
    // The count the stream took (0 when it is full), -1 on an error.
    virtual int write(const uint8_t* bytes, size_t length) = 0;
};

} // namespace ZO::PADO2
