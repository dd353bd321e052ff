#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zo::kesk {

// Downloads one http or https address on a thread of its own into a 1 MiB
// ring that one reader empties (SongLoaderStream). A full ring holds the
// download back in 10-ms steps. The address carries the user's token, so it
// is never logged. Server certificates and host names are verified; the
// address and its redirects may only use http and https.
class RemoteSession {
public:
    static constexpr uint64_t kRingBytes = 0x100000;

    struct Options {
        // A CA bundle in place of the system's trusted roots (tests).
        std::string certificateAuthorityFile;
    };

    explicit RemoteSession(Options options = {});
    // Aborts and waits for the download.
    ~RemoteSession();
    RemoteSession(const RemoteSession&) = delete;
    RemoteSession& operator=(const RemoteSession&) = delete;

    // Starts the download; false for an empty address or when no thread
    // could be made.
    bool start(const std::string& url);
    // Reader side: copies up to bytes bytes (never across the ring's end)
    // and sets bytes to the count. With nothing to read: false once the
    // download has finished, else true with 0.
    bool read(uint8_t* destination, int64_t& bytes);
    // Asks the download to end and waits, checking every 100 ms, until it
    // has; returns at once when it never started.
    void abort();
    bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
    // Downloaded bytes the reader has not taken yet; kRingBytes when the
    // ring is full and holds the download back.
    uint64_t bytesWaiting() const
    {
        return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
    }

private:
    class TransferThread;
    void transfer();
    std::size_t onData(const char* data, std::size_t bytes);
    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* self);
    // The byte counts are curl_off_t, a 64-bit integer.
    static int progressCallback(void* self, int64_t, int64_t, int64_t, int64_t);

    Options m_options;
    std::string m_url;
    std::vector<uint8_t> m_ring;
    // Byte totals since the start; each modulo the ring size is a position.
    // Each has one writer, which advances it after copying (release).
    std::atomic<uint64_t> m_written { 0 };
    std::atomic<uint64_t> m_read { 0 };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_abort { false };
    std::unique_ptr<TransferThread> m_thread;
};

} // namespace zo::kesk
