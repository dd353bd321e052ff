#pragma once

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

// An accessory plugged into an accessories folder that only listens (enough
// to be connected to): its socket <stem>.sock and, unless sideFile is empty,
// the side file <stem>.info that names it.
class ListeningAccessory {
public:
    // The side file of a two-deck controller.
    static constexpr const char* kTwoDeckSideFile
        = "manufacturer=Corvane\nname=Test\nprotocol=com.corvane.turnovadj.tactraorrin\n";

    ListeningAccessory(const std::string& folder, const std::string& stem, const std::string& sideFile)
        : m_path(folder + "/" + stem + ".sock")
    {
        if (!sideFile.empty())
            std::ofstream(folder + "/" + stem + ".info", std::ios::binary) << sideFile;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(m_socket, 4), 0);
    }
    ~ListeningAccessory()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        ::close(m_socket);
        ::unlink(m_path.c_str());
    }
    ListeningAccessory(const ListeningAccessory&) = delete;
    ListeningAccessory& operator=(const ListeningAccessory&) = delete;

    // Takes the socket out of the folder, as pulling the plug does.
    void unplug() { ::unlink(m_path.c_str()); }

    // Waits at most `bound` until a program connects, and takes the
    // connection (kept open while the accessory lives); false when none came.
    bool waitForConnection(std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd request { m_socket, POLLIN, 0 };
            const int ready = ::poll(&request, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready != 1)
                return false;
            m_peer = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            return m_peer >= 0;
        }
    }

private:
    std::string m_path;
    int m_socket = -1;
    int m_peer = -1;
};

} // namespace testing_support
