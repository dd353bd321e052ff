#pragma once

#include <functional>
#include <string>

namespace zo::kesk {

// The per-user socket through which a second start of the application hands
// its URL argument to the running instance. The socket lives in
// "$XDG_RUNTIME_DIR/turnovadj" (folder 0700, socket 0600), or in the
// application home when XDG_RUNTIME_DIR is unset or TURNOVADJ_HOME is set.
// The instance accepts only peers of its own user id and reads at most
// 8 KiB, within a short time limit. Main thread only.
class UrlForwarder {
public:
    using Receiver = std::function<void(const std::string& url)>;

    // The socket's path for this user and home; empty (with one log line)
    // when it does not fit a Unix socket address or its folder cannot be made
    // private.
    static std::string socketPath(const std::string& home);
    // The second start: true when a running instance took the URL.
    static bool forward(const std::string& path, const std::string& url);

    UrlForwarder() = default;
    ~UrlForwarder();
    UrlForwarder(const UrlForwarder&) = delete;
    UrlForwarder& operator=(const UrlForwarder&) = delete;

    // Becomes the listening instance (a stale socket file is replaced).
    // False with a log line when that fails; forwarding is then off.
    bool listen(const std::string& path);
    // Takes the waiting connections and hands each accepted URL to receive.
    void poll(const Receiver& receive);
    void close();
    bool isListening() const { return m_socket >= 0; }

private:
    int m_socket = -1;
    std::string m_path;
};

} // namespace zo::kesk
