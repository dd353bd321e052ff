#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "tests/support/WaitUntil.h"

namespace testing_support {

// A private Xvfb for one test, on a display number after this process, up
// until the test ends or stops it. ready() once its socket is there.
class PrivateXServer {
public:
    PrivateXServer()
        : m_display(":" + std::to_string(200 + getpid() % 700))
    {
        const std::string socket = "/tmp/.X11-unix/X" + m_display.substr(1);
        m_pid = fork();
        if (m_pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execl("/usr/bin/Xvfb", "Xvfb", m_display.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        struct stat info { };
        m_ready = waitUntil(
            [&] { return ::stat(socket.c_str(), &info) == 0; }, kGenerousWait, std::chrono::milliseconds(20));
    }
    ~PrivateXServer() { stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    bool ready() const { return m_ready; }
    const std::string& display() const { return m_display; }
    static bool installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }

private:
    std::string m_display;
    pid_t m_pid = -1;
    bool m_ready = false;
};

} // namespace testing_support
