#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vexmoor::testing {

// One accepted TCP connection as a script sees it. Every wait ends when the
// server stops, so that a script that holds a client forever cannot hang the
// test's teardown.
class RawConnection {
public:
    RawConnection(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}

    // Writes all of `bytes`; false once the client has gone or the server stops.
    bool send(std::string_view bytes);
    // Blocks until the client closes the connection or the server stops.
    void hold_until_closed();
    // The request line and headers of the next request, blank line included;
    // nullopt when the client closes first. The request's body, if any, is
    // left unread.
    std::optional<std::string> read_head();

private:
    // False when the server stops before `events` happen on the socket.
    bool wait_for(short events);

    int fd_;
    int stop_fd_;
    std::string buffered_;
};

// What the server does with the connection after a script has answered.
enum class AfterReply { ReadNextRequest, Close };

// A TCP server on 127.0.0.1 and a free port that answers with whatever bytes
// its script writes: for the HTTP that a sound server never sends. Connections
// are served one after the other on one thread; for each request head read, the
// script runs with that head. The destructor stops the server and joins it.
class RawTcpServer {
public:
    using Script = std::function<AfterReply(RawConnection& connection, const std::string& head)>;

    explicit RawTcpServer(Script script);
    ~RawTcpServer();
    RawTcpServer(const RawTcpServer&) = delete;
    RawTcpServer& operator=(const RawTcpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(std::string_view path = "") const;

    // Every request head read so far, in order.
    std::vector<std::string> heads() const;
    // TCP connections accepted so far.
    std::size_t connections() const;

private:
    void serve();
    void serve_connection(int fd);

    Script script_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = -1;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::size_t connections_ = 0;
    std::thread thread_;
};

// The target of a request head's request line ("/path?query").
std::string request_target(const std::string& head);

}  // namespace vexmoor::testing
