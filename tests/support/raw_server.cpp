/*
 * A loopback TCP server runs one background thread that accepts connections one at a time, reads
 * each request head and hands it to a script that writes raw bytes back. Every blocking wait polls
 * its socket together with the read end of a stop pipe. The destructor writes one byte to that
 * pipe, which ends the accept loop and any wait inside a connection, and then joins the thread.
 * Request heads and the connection count are recorded under a mutex, so the test thread can read
 * them while serving goes on.
 */
#include "support/raw_server.hpp"

#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexmoor::testing {

namespace {

// A request head larger than this is not what these tests send.
constexpr std::size_t max_head_bytes = 1 << 20;

}  // namespace

// The stop pipe is checked before the socket, so once stop is signalled every wait returns false
// even if the socket is also ready; EINTR retries, and any other poll error counts as a stop.
bool RawConnection::wait_for(short events) {
    while (true) {
        pollfd fds[2] = {{fd_, events, 0}, {stop_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!wait_for(POLLOUT)) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; a
        // short write just loops for the rest.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte send is treated as failure so the loop cannot spin without progress.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void RawConnection::hold_until_closed() {
    char buffer[4096];
    while (wait_for(POLLIN)) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Incoming bytes are discarded; only end-of-stream or a real error ends the hold.
        if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
}

// Bytes past the blank line stay in buffered_, so a pipelined request or a body begins the next
// call: from "GET / HTTP/1.1\r\n\r\nGET /b" the first 18 bytes are returned.
std::optional<std::string> RawConnection::read_head() {
    while (true) {
        const auto end = buffered_.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = buffered_.substr(0, end + 4);
            buffered_.erase(0, end + 4);
            return head;
        }
        // Gives up once more than max_head_bytes are buffered with no blank line.
        if (buffered_.size() > max_head_bytes || !wait_for(POLLIN)) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffered_.append(buffer, static_cast<std::size_t>(n));
    }
}

RawTcpServer::RawTcpServer(Script script) : script_(std::move(script)) {
    if (::pipe(stop_pipe_) != 0) throw std::runtime_error("pipe failed");
    // Port 0 lets the kernel pick a free port; getsockname then reads back the one chosen.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    port_ = ntohs(address.sin_port);
    // The thread starts last, after port_ is set and the socket listens.
    thread_ = std::thread([this] { serve(); });
}

RawTcpServer::~RawTcpServer() {
    (void)!::write(stop_pipe_[1], "x", 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

std::string RawTcpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawTcpServer::heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

std::size_t RawTcpServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void RawTcpServer::serve() {
    while (true) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop wins over a pending connection, which is then left unaccepted.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and the loop keeps listening.
        if (fd < 0) continue;
        {
            std::lock_guard lock(mutex_);
            // Counted before the script runs, so connections() includes one still being served.
            ++connections_;
        }
        serve_connection(fd);
        ::close(fd);
    }
}

void RawTcpServer::serve_connection(int fd) {
    RawConnection connection(fd, stop_pipe_[0]);
    while (auto head = connection.read_head()) {
        {
            std::lock_guard lock(mutex_);
            heads_.push_back(*head);
        }
        // ReadNextRequest loops to read another head on the same connection.
        if (script_(connection, *head) == AfterReply::Close) break;
    }
    // A close with unread bytes would reset the connection, and the client
    // could lose what was sent before; end our side and let the client close.
    ::shutdown(fd, SHUT_WR);
    connection.hold_until_closed();
}

// The text between the first and second spaces: "GET /a?b HTTP/1.1" gives "/a?b"; no space gives
// "", and no second space gives the rest of the head.
std::string request_target(const std::string& head) {
    const auto start = head.find(' ');
    if (start == std::string::npos) return "";
    const auto end = head.find(' ', start + 1);
    return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

}  // namespace vexmoor::testing
