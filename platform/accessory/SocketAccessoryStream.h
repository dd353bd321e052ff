#pragma once

#include <memory>
#include <string>

#include "core/hardware/AccessoryStream.h"

namespace zo::platform::accessory {

// An accessory's streams over one connected Unix-domain stream socket,
// non-blocking: poll() for the events, recv and send(MSG_NOSIGNAL) for the
// bytes, so a vanished peer never raises SIGPIPE. End of stream and a reset
// connection read as -1 (the device is gone). An eventfd polled beside the
// socket lets other threads end a wait.
class SocketAccessoryStream : public ZO::PADO2::AccessoryStream {
public:
    // Takes the socket (closed with the stream).
    explicit SocketAccessoryStream(int socket);
    ~SocketAccessoryStream() override;
    SocketAccessoryStream(const SocketAccessoryStream&) = delete;
    SocketAccessoryStream& operator=(const SocketAccessoryStream&) = delete;

    // Connects to the socket at path, without waiting for a device that does
    // not accept; null (and a log line) when it fails.
    static std::unique_ptr<SocketAccessoryStream> connect(const std::string& path);

    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    ZO::PADO2::StreamEvents waitForEvents(int timeoutMs, bool wantSpace) override;
    void wake() override;
    int read(uint8_t* into, size_t maxBytes) override;
    int write(const uint8_t* bytes, size_t length) override;

private:
    int m_socket = -1;
    int m_wakeFd = -1; // lives as long as the stream: wake() may follow close()
    bool m_open = false;
};

} // namespace zo::platform::accessory
