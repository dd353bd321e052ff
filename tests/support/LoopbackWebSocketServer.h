#pragma once

// The server's library uses a fence the thread sanitizer cannot model; it
// runs only on the test's side of the socket. (GCC's warning; clang has none.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

// A websocket server on 127.0.0.1 that records every text message it gets,
// in order, one thread per connection. Port 0 picks a free port.
class LoopbackWebSocketServer {
public:
    using Stream = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
    // Called on the connection's thread after each message is recorded;
    // answering false closes the connection from the server's side.
    using Hook = std::function<bool(const std::string&)>;

    explicit LoopbackWebSocketServer(uint16_t port = 0)
        : m_acceptor(m_io)
    {
        const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.set_option(boost::asio::socket_base::reuse_address(true));
        m_acceptor.bind(endpoint);
        m_acceptor.listen();
        m_acceptor.non_blocking(true);
        m_port = m_acceptor.local_endpoint().port();
        m_acceptThread = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackWebSocketServer()
    {
        m_stopping = true;
        m_acceptThread.join();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int fd : m_sockets) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        for (std::thread& thread : m_connectionThreads) {
            thread.join();
        }
    }

    uint16_t port() const { return m_port; }
    std::string uri() const { return "ws://127.0.0.1:" + std::to_string(m_port); }

    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

    // Waits until count messages arrived (or the time is up); answers them all.
    std::vector<std::string> waitForMessages(
        std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_messages.size() >= count; });
        return m_messages;
    }

    // Waits until count connections have ended.
    bool waitForCloses(int count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_closed >= count; });
    }

    // While refusing, every connection is closed before its handshake.
    void setRefusing(bool refusing) { m_refusing = refusing; }

    void onMessage(Hook hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hook = std::move(hook);
    }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            boost::system::error_code error;
            boost::asio::ip::tcp::socket socket(m_io);
            m_acceptor.accept(socket, error);
            if (error) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (m_refusing) {
                socket.close(error); // the client's handshake fails
                continue;
            }
            socket.non_blocking(false);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sockets.push_back(socket.native_handle());
            m_connectionThreads.emplace_back(
                [this, s = std::make_shared<boost::asio::ip::tcp::socket>(std::move(socket))]() mutable {
                    serve(std::move(*s));
                });
        }
    }

    void serve(boost::asio::ip::tcp::socket socket)
    {
        Stream stream(std::move(socket));
        boost::system::error_code error;
        stream.accept(error);
        while (!error) {
            boost::beast::flat_buffer buffer;
            stream.read(buffer, error);
            if (error) {
                break;
            }
            Hook hook;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_messages.push_back(boost::beast::buffers_to_string(buffer.data()));
                hook = m_hook;
                m_changed.notify_all();
            }
            if (hook && !hook(m_messages.back())) {
                stream.close(boost::beast::websocket::close_code::going_away, error);
                break;
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_closed;
        m_changed.notify_all();
    }

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::atomic<bool> m_refusing { false };
    std::thread m_acceptThread;
    std::vector<std::thread> m_connectionThreads;
    std::vector<int> m_sockets;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages;
    Hook m_hook;
    int m_closed = 0;
};
