#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/hardware/AccessoryLink.h"
#include "core/hardware/AccessoryStream.h"

namespace ZO::PADO2 {

class Accessory;

// Carries the bytes between one connected accessory and its accessory
// object: an input thread waits on the streams in slices of 5 ms, hands
// every read to the accessory's onData, ticks the accessory at most every
// 5 ms, and sends the writes that the output stream cannot take at once in
// order as space becomes available. An accessory that needs no ticks is
// waited on without a time limit; closing and writes queued by other
// threads wake the wait. One session per connection.
class AccessorySession : public AccessoryLink {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<double()>;
    using GoneHandler = std::function<void()>;

    static constexpr size_t kInputBufferBytes = 4096;
    static constexpr int kSliceMilliseconds = 5;
    // Writes waiting for a device that stopped reading; beyond this the
    // oldest whole waiting write (an LED report, in practice) is dropped.
    static constexpr size_t kMaxQueuedWrites = 32;

    // firmwareRevision: the accessory's revision text ("" when it has none).
    // clock: for tests; by default the monotonic clock of Stopwatch.
    AccessorySession(Accessory& accessory, std::string firmwareRevision, Clock clock = Clock());
    // Closes the session.
    ~AccessorySession() override;
    AccessorySession(const AccessorySession&) = delete;
    AccessorySession& operator=(const AccessorySession&) = delete;

    // Starts the input thread over the stream; false for no stream or while a
    // session is open.
    bool openSession(std::unique_ptr<AccessoryStream> stream);
    // Ends the input thread, which stops the accessory and closes the
    // streams, and returns once it has; then drops every waiting write.
    void closeSession();
    bool isRunning() const { return m_thread.joinable(); }

    // Called once on the input thread when the device is gone (end of
    // stream, connection reset); the thread then stops the accessory, closes
    // the streams and ends.
    void setGoneHandler(GoneHandler handler) { m_goneHandler = std::move(handler); }

    // Any thread. Bytes are dropped while the output stream is not open.
    void writeBytes(const uint8_t* bytes, uint32_t length) override;

    const std::string& firmwareRevision() const override { return m_firmwareRevision; }

private:
    void inputThreadProc();
    // False when the device is gone.
    bool onInputBytesAvailable();
    void onOutputSpaceAvailable();
    bool writeWanted();
    void queueWrite(const uint8_t* bytes, size_t length);

    Accessory& m_accessory;
    std::string m_firmwareRevision;
    Clock m_clock;
    GoneHandler m_goneHandler;
    // Input thread: the session ended the stream for its damaged frames.
    bool m_dropped = false;
    std::unique_ptr<AccessoryStream> m_stream;
    std::thread m_thread;
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_streamOpen { false };
    double m_lastUIUpdateTime = 0.0; // ms; input thread only
    uint8_t m_inputBuffer[kInputBufferBytes] {};

    // The output side: writes come from the input thread and from threads
    // that send LED reports.
    std::mutex m_writeMutex;
    bool m_writeIsPending = false;
    std::deque<std::vector<uint8_t>> m_writeRequests;
    bool m_frontIsPartial = false; // the oldest entry is the rest of a cut write
};

} // namespace ZO::PADO2
