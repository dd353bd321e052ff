#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/TiedChild.h"
#include "tests/support/WaitUntil.h"

namespace testing_support {

// A private Xvfb for one test, on a display number after this process, up
// until the test ends or stops it. ready() once the server holds the
// display and takes connections: a killed server's socket file can still be
// there from an earlier run, so its presence alone says nothing.
class PrivateXServer {
public:
    PrivateXServer()
    {
        // A number an earlier server of another process still holds makes
        // the new one end at once: try a few others.
        for (int attempt = 0; attempt < 5 && !m_ready; ++attempt) {
            m_display = ":" + std::to_string(200 + (getpid() + attempt * 131) % 700);
            start();
        }
    }
    ~PrivateXServer() { stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Ends the server at once (a killed server answers no further request).
    // In the process that started it, also removes the files a killed
    // server leaves, so that no later run mistakes them for a live one.
    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        if (waitpid(m_pid, nullptr, 0) == m_pid) {
            unlink(socketPath().c_str());
            unlink(lockPath().c_str());
        }
        m_pid = -1;
    }
    bool ready() const { return m_ready; }
    const std::string& display() const { return m_display; }
    static bool installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }

private:
    void start()
    {
        m_pid = startTiedChild({ "/usr/bin/Xvfb", m_display, "-nolisten", "tcp", "-screen", "0", "1280x800x24" },
            { "/dev/null", "/dev/null" });
        if (m_pid <= 0) {
            m_pid = -1;
            return;
        }
        bool ended = false;
        m_ready = waitUntil(
                      [&] {
                          ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
                          return ended || (holdsTheLock() && takesConnections());
                      },
                      kGenerousWait, std::chrono::milliseconds(20))
            && !ended;
        if (ended)
            m_pid = -1;
    }

    std::string socketPath() const { return "/tmp/.X11-unix/X" + m_display.substr(1); }
    std::string lockPath() const { return "/tmp/.X" + m_display.substr(1) + "-lock"; }

    // The server writes its process id into the display's lock once the
    // number is its own; until then a connection may reach another's.
    bool holdsTheLock() const
    {
        std::FILE* lock = std::fopen(lockPath().c_str(), "re");
        if (lock == nullptr)
            return false;
        long owner = 0;
        const bool read = std::fscanf(lock, "%ld", &owner) == 1;
        std::fclose(lock);
        return read && owner == m_pid;
    }

    bool takesConnections() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = socketPath();
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        return connected;
    }

    std::string m_display;
    pid_t m_pid = -1;
    bool m_ready = false;
};

} // namespace testing_support
