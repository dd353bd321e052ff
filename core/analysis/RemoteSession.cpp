/*
 * Downloads a URL with libcurl on a thread of its own and passes the bytes to a reader through a
 * ring buffer. The two sides share running byte totals that are not wrapped: the download advances
 * m_written, the reader advances m_read, and the difference is the fill. After start(), the reader
 * calls read() until it returns false; abort(), which the destructor also calls, stops the
 * download early. m_thread has no lock, so start(), read() and abort() must not overlap.
 */
#include "core/analysis/RemoteSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <strings.h>

#include <curl/curl.h>
#include <mutex>
#include <sched.h>
#include <thread>

#include "vekit/base/Logger.h"
#include "zolibs/gp/Thread.h"

namespace zo::kesk {

namespace {

constexpr auto kFullRingWait = std::chrono::milliseconds(10);
constexpr auto kAbortCheck = std::chrono::milliseconds(100);
constexpr long kMaxRedirects = 5;
constexpr long kConnectSeconds = 10;
// The stall window: under one byte a second for this long ends the stream.
constexpr long kStallSeconds = 20;

// curl_global_init is not thread-safe; the first session does it.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// Holds a plain reference to the session, so the thread has to be joined before the session's
// members go away.
class RemoteSession::TransferThread : public ZO::GP::Thread {
public:
    explicit TransferThread(RemoteSession& session)
        : m_session(session)
    {
    }
    void run() override { m_session.transfer(); }

private:
    RemoteSession& m_session;
};

RemoteSession::RemoteSession(Options options)
    : m_options(std::move(options))
{
}

RemoteSession::~RemoteSession()
{
    abort();
}

bool RemoteSession::start(const std::string& url)
{
    if (url.empty() || m_thread) {
        return false;
    }
    initialiseCurl();
    m_url = url;
    // The address and the ring must be in place before the thread starts, as transfer() uses both
    // without a lock.
    m_ring.assign(kRingBytes, 0);
    m_thread = std::make_unique<TransferThread>(*this);
    if (!m_thread->start("RemoteSession", SCHED_OTHER, 0)) {
        zo::logger::Logger::instance().log("Stream download thread could not be started\n");
        // Dropping the thread object lets a later start() try again and keeps abort() from waiting
        // for a finish that would not come.
        m_thread.reset();
        return false;
    }
    return true;
}

// On entry bytes is the room in destination, on return the count copied. True with 0 bytes means
// nothing has arrived yet, so the caller should try again; false means the download is over and
// the ring is drained, or that no thread was started.
bool RemoteSession::read(uint8_t* destination, int64_t& bytes)
{
    // The finished flag is read before the fill, so bytes written before the
    // download ended are still seen.
    const bool finished = isFinished();
    const uint64_t readTotal = m_read.load(std::memory_order_relaxed);
    const uint64_t fill = m_written.load(std::memory_order_acquire) - readTotal;
    // One call copies a single unbroken run. If the ring held 1000 bytes, a read total of 2990
    // with 50 bytes waiting would give 10 bytes now and 40 on the next call.
    const uint64_t toEnd = kRingBytes - readTotal % kRingBytes;
    const uint64_t available = std::min(fill, toEnd);
    if (available == 0 || bytes <= 0) {
        bytes = 0;
        return !finished && m_thread != nullptr;
    }
    const uint64_t count = std::min(available, static_cast<uint64_t>(bytes));
    std::memcpy(destination, m_ring.data() + readTotal % kRingBytes, count);
    // Released after the copy, so the download cannot overwrite these bytes while they are still
    // being read.
    m_read.store(readTotal + count, std::memory_order_release);
    bytes = static_cast<int64_t>(count);
    return true;
}

void RemoteSession::abort()
{
    if (!m_thread) {
        return;
    }
    // The flag must be set before the wait: it frees a download stuck on a full ring and makes the
    // progress callback cancel the transfer. transfer() sets m_finished on both of its ways out,
    // so the loop ends.
    m_abort.store(true, std::memory_order_release);
    while (!isFinished()) {
        std::this_thread::sleep_for(kAbortCheck);
    }
    m_thread->join();
    m_thread.reset();
}

void RemoteSession::transfer()
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        zo::logger::Logger::instance().log("Stream download could not be set up\n");
        m_finished.store(true, std::memory_order_release);
        return;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    // Keeps libcurl from using signals for timeouts, which is not thread-safe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, curl_version());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Only web addresses, also after a redirect: never file:// and the like.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leads from https down to http.
    const bool secure = m_url.size() >= 8 && ::strncasecmp(m_url.c_str(), "https://", 8) == 0;
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A stream has no overall limit; a stalled server ends it.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    if (!m_options.certificateAuthorityFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.certificateAuthorityFile.c_str());
    }
    // An error page is not audio: an HTTP failure ends the stream.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &RemoteSession::writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // libcurl leaves progress calls off by default; without this line an abort would go unnoticed
    // while no data arrives.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &RemoteSession::progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    const CURLcode result = curl_easy_perform(curl);
    // A requested abort also ends with an error code, which is no failure worth logging.
    if (result != CURLE_OK && !m_abort.load(std::memory_order_acquire)) {
        // The error text names no address.
        zo::logger::Logger::instance().logf("Stream download ended: %s\n", curl_easy_strerror(result));
    }
    curl_easy_cleanup(curl);
    m_finished.store(true, std::memory_order_release);
}

// Copies one block from libcurl into the ring, in pieces where it wraps. After an abort the rest
// is dropped, yet the full size is returned, because a smaller count would tell libcurl that the
// write failed.
std::size_t RemoteSession::onData(const char* data, std::size_t bytes)
{
    std::size_t done = 0;
    while (done < bytes && !m_abort.load(std::memory_order_acquire)) {
        const uint64_t writeTotal = m_written.load(std::memory_order_relaxed);
        // room guards unread bytes and run the end of the buffer. In a ring of 1000 bytes with
        // 1900 written and 1500 read, room is 600 and run 100, so 100 bytes go in first and up to
        // 500 after the wrap.
        const uint64_t room = kRingBytes - (writeTotal - m_read.load(std::memory_order_acquire));
        const uint64_t run = kRingBytes - writeTotal % kRingBytes;
        const uint64_t free = std::min(room, run);
        if (free == 0) {
            // Waiting inside the callback keeps libcurl from taking more from the socket, so a
            // slow reader slows the download and no bytes are lost.
            std::this_thread::sleep_for(kFullRingWait);
            continue;
        }
        const uint64_t count = std::min<uint64_t>(free, bytes - done);
        std::memcpy(m_ring.data() + writeTotal % kRingBytes, data + done, count);
        m_written.store(writeTotal + count, std::memory_order_release);
        done += count;
    }
    // An abort reaches libcurl through the progress callback.
    return bytes;
}

std::size_t RemoteSession::writeCallback(char* data, std::size_t size, std::size_t count, void* self)
{
    return static_cast<RemoteSession*>(self)->onData(data, size * count);
}

// A non-zero return makes libcurl give up the transfer, so curl_easy_perform() returns and
// transfer() can finish.
int RemoteSession::progressCallback(void* self, int64_t, int64_t, int64_t, int64_t)
{
    return static_cast<RemoteSession*>(self)->m_abort.load(std::memory_order_acquire) ? 1 : 0;
}

} // namespace zo::kesk
