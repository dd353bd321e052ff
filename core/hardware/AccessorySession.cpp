/*
 * Runs one accessory on its own input thread and carries its bytes both ways. The thread opens the
 * stream, starts the accessory and then waits for events: input goes to the accessory's onData,
 * free output space drains the write queue, and ticks run in between when the model needs them.
 * Writers on other threads share the queue and its flags with this thread under m_writeMutex. A
 * session can be opened again only after closeSession has joined the old thread.
 */
#include "core/hardware/AccessorySession.h"

#include "core/hardware/Accessory.h"
#include "vekit/base/Logger.h"
#include "vekit/base/Stopwatch.h"

namespace ZO::PADO2 {

AccessorySession::AccessorySession(Accessory& accessory, std::string firmwareRevision, Clock clock)
    : m_accessory(accessory)
    , m_firmwareRevision(std::move(firmwareRevision))
    , m_clock(clock ? std::move(clock) : Clock([] { return Stopwatch::nowMilliseconds(); }))
{
}

AccessorySession::~AccessorySession()
{
    closeSession();
}

bool AccessorySession::openSession(std::unique_ptr<AccessoryStream> stream)
{
    if (!stream || m_thread.joinable())
        return false;
    m_stream = std::move(stream);
    m_cancelled.store(false);
    m_dropped = false;
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        m_writeIsPending = false;
    }
    // The thread starts last because it uses the stream and the flags set above as soon as it
    // runs.
    m_thread = std::thread([this] { inputThreadProc(); });
    return true;
}

// Must not run on the input thread, and so not directly from m_goneHandler, because a thread
// cannot join itself. The wake is needed since the thread may be waiting without a timeout, and
// the stream is released only after the join.
void AccessorySession::closeSession()
{
    if (m_thread.joinable()) {
        m_cancelled.store(true);
        m_stream->wake();
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_writeMutex);
    m_writeRequests.clear();
    m_frontIsPartial = false;
    m_writeIsPending = false;
    m_stream.reset();
}

void AccessorySession::inputThreadProc()
{
    if (!m_stream->open()) {
        zo::logger::Logger::instance().logf("PADO_EASessionController: the accessory's streams did not open\n");
        if (m_goneHandler)
            m_goneHandler();
        return;
    }
    // Set before start, because writeBytes drops everything while the flag is false and the start
    // sequence would be lost.
    m_streamOpen.store(true);
    m_accessory.start();
    // An accessory without ticks costs no wake-ups while the device is idle.
    const int timeout = m_accessory.needsTicks() ? kSliceMilliseconds : -1;
    bool gone = false;
    while (!m_cancelled.load() && !gone) {
        StreamEvents events = m_stream->waitForEvents(timeout, writeWanted());
        if (events.error)
            zo::logger::Logger::instance().logf("PADO_EASessionController: stream error\n");
        // An error also leads to a read: bytes that already arrived are still delivered, and a
        // negative count from the read is what ends the loop.
        if (events.bytesAvailable || events.error)
            gone = !onInputBytesAvailable();
        if (events.spaceAvailable && !gone)
            onOutputSpaceAvailable();
        double now = m_clock();
        if (timeout >= 0 && now - m_lastUIUpdateTime > kSliceMilliseconds) {
            m_accessory.onTick();
            m_lastUIUpdateTime = now;
        }
    }
    if (gone) {
        if (!m_dropped)
            zo::logger::Logger::instance().logf("PADO_EASessionController: the accessory is gone\n");
        if (m_goneHandler)
            m_goneHandler();
    }
    m_accessory.stop();
    {
        // Clearing the flag and closing under the lock means a writer either finishes before the
        // close or finds the flag false and drops its bytes.
        std::lock_guard<std::mutex> lock(m_writeMutex);
        m_streamOpen.store(false);
        m_stream->close();
    }
}

bool AccessorySession::onInputBytesAvailable()
{
    size_t total = 0;
    bool gone = false;
    // Reads until the stream has nothing more, fails or the buffer is full. What arrived before a
    // failure still reaches the accessory below.
    while (total < kInputBufferBytes) {
        int count = m_stream->read(m_inputBuffer + total, kInputBufferBytes - total);
        if (count < 0) {
            gone = true;
            break;
        }
        if (count == 0)
            break;
        total += static_cast<size_t>(count);
    }
    if (total > 0)
        m_accessory.onData(m_inputBuffer, total);
    const FrameDamage& damage = m_accessory.inputDamage();
    if (damage.overwhelmed()) {
        // Not a device: it would only flood the log and the input thread.
        zo::logger::Logger::instance().logf(
            "PADO_EASessionController: %zu damaged frames in a row, disconnecting\n", damage.inARow());
        m_dropped = true;
        return false;
    }
    return !gone;
}

bool AccessorySession::writeWanted()
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    return m_writeIsPending || !m_writeRequests.empty();
}

void AccessorySession::writeBytes(const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length == 0)
        return;
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (!m_streamOpen.load())
        return;
    if (m_writeIsPending || !m_writeRequests.empty()) {
        queueWrite(bytes, length);
        // The input thread may be waiting without asking for space.
        m_stream->wake();
        return;
    }
    // Stays set even when the stream takes everything, so the next write is queued until the
    // stream reports space. Writing directly only with nothing pending and an empty queue keeps
    // the bytes in order.
    m_writeIsPending = true;
    int taken = m_stream->write(bytes, length);
    if (taken < 0) {
        zo::logger::Logger::instance().logf("PADO_EASessionController: stream write error");
        m_writeIsPending = false;
        return;
    }
    if (static_cast<uint32_t>(taken) < length) {
        queueWrite(bytes + taken, length - static_cast<uint32_t>(taken));
        // If 4 of 10 bytes were taken, the other 6 wait at the front and are protected from being
        // dropped. If none were taken, the write is still whole and may be given up.
        m_frontIsPartial = taken > 0;
    }
}

// The caller holds m_writeMutex.
void AccessorySession::queueWrite(const uint8_t* bytes, size_t length)
{
    if (m_writeRequests.size() >= kMaxQueuedWrites) {
        // The device stopped reading: give up the oldest whole write, never
        // the rest of one already begun (that would break the framing).
        auto oldest = m_writeRequests.begin();
        if (m_frontIsPartial)
            ++oldest;
        if (oldest != m_writeRequests.end()) {
            m_writeRequests.erase(oldest);
            zo::logger::Logger::instance().logf("PADO_EASessionController: write queue full, oldest write dropped\n");
        }
    }
    m_writeRequests.emplace_back(bytes, bytes + length);
}

void AccessorySession::onOutputSpaceAvailable()
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_streamOpen.load() && !m_writeRequests.empty()) {
        std::vector<uint8_t>& oldest = m_writeRequests.front();
        int taken = m_stream->write(oldest.data(), oldest.size());
        if (taken < 0) {
            zo::logger::Logger::instance().logf("PADO_EASessionController: stream write error");
            m_writeRequests.pop_front();
            m_frontIsPartial = false;
        } else if (static_cast<size_t>(taken) == oldest.size()) {
            m_writeRequests.pop_front();
            m_frontIsPartial = false;
        } else {
            oldest.erase(oldest.begin(), oldest.begin() + taken);
            // A front entry that was already partly sent stays marked even if this attempt takes
            // nothing, since its beginning is with the device.
            m_frontIsPartial = m_frontIsPartial || taken > 0;
        }
    }
    // With the queue empty this allows direct writes again; otherwise writeWanted keeps asking for
    // space and the next event sends more.
    m_writeIsPending = !m_writeRequests.empty();
}

} // namespace ZO::PADO2
