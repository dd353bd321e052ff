#pragma once

#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

// A two-deck controller plugged into an accessories folder: its socket,
// listening (enough to be connected to), and the side file that names it.
class PluggedController {
public:
    explicit PluggedController(const std::string& folder)
        : m_path(folder + "/orrin.sock")
    {
        std::ofstream(folder + "/orrin.info")
            << "manufacturer=Corvane\nname=Test\nprotocol=com.corvane.turnovadj.tactraorrin\n";
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(m_socket, 4), 0);
    }
    ~PluggedController()
    {
        ::close(m_socket);
        ::unlink(m_path.c_str());
    }
    PluggedController(const PluggedController&) = delete;
    PluggedController& operator=(const PluggedController&) = delete;

private:
    std::string m_path;
    int m_socket = -1;
};

} // namespace testing_support
