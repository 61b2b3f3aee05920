/*
 * Runs a loopback listener on its own thread that accepts each connection, reads the request line,
 * answers with a fixed 403 and closes. Every accepted connection gets an entry in connections_
 * under mutex_; answer() fills that entry in and notifies all_read_. take_unreported() drains the
 * listen queue itself, waits up to settling_time for every entry to be read, then hands out the
 * entries not reported before. The destructor wakes the serving thread through a pipe before
 * joining it. network_guard() creates one shared guard on first use, and
 * report_network_guard_connections turns its entries into test failures.
 */
#include "support/network_guard.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vexmoor::testing {

namespace {

// A client that never sends a newline cannot make the buffer grow without bound; reading stops
// once 4096 bytes or more have arrived.
constexpr std::size_t longest_first_line = 4096;
// Per-connection limit on reading the request line.
constexpr auto reading_time = std::chrono::seconds(2);
// How long take_unreported() waits for the serving thread to finish connections it has already
// accepted.
constexpr auto settling_time = std::chrono::seconds(3);
constexpr std::string_view refusal =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 47\r\nConnection: close\r\n\r\n"
    "The test network guard forwards no connection.\n";
// Checks at compile time that the body after the blank line is exactly the 47 bytes that
// Content-Length announces.
static_assert(refusal.size() - refusal.find("\r\n\r\n") - 4 == 47);

// Set by network_guard(), so a report made when no guard was ever requested neither starts one nor
// reports anything.
std::atomic<bool> started{false};

// The guard's descriptors must not leak into the children it watches.
void set_close_on_exec(int fd) { (void)::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// A client that has already gone must not end this process with SIGPIPE.
void send_ignoring_a_closed_peer(int fd, std::string_view data) {
#ifdef MSG_NOSIGNAL
    (void)!::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
#else
    // Where MSG_NOSIGNAL does not exist, the socket option suppresses SIGPIPE instead.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
    (void)!::send(fd, data.data(), data.size(), 0);
#endif
}

// The request line, e.g. "CONNECT host:443 HTTP/1.1", read within a bound
// of size and time.
std::string read_first_line(int fd) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + reading_time;
    // Reading ends on a newline, at the size bound, at the deadline, on a poll timeout, or on end
    // of file or an error.
    while (received.find('\n') == std::string::npos && received.size() < longest_first_line) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
        std::array<char, 512> buffer{};
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        received.append(buffer.data(), static_cast<std::size_t>(n));
    }
    // "CONNECT host:443 HTTP/1.1\r\nHost: ..." gives "CONNECT host:443 HTTP/1.1".
    const auto line = received.substr(0, received.find_first_of("\r\n"));
    return line.empty() ? "(a connection that sent no request line)" : line;
}

}  // namespace

NetworkGuard::NetworkGuard() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ < 0) throw std::runtime_error("the network guard cannot open a socket");
    // Non-blocking, so that take_unreported() can empty the queue without
    // waiting while the serving thread races it for the same connection.
    set_close_on_exec(listen_fd_);
    if (::fcntl(listen_fd_, F_SETFL, ::fcntl(listen_fd_, F_GETFL) | O_NONBLOCK) != 0)
        throw std::runtime_error("the network guard cannot make its socket non-blocking");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only; the zeroed port lets the kernel choose one, which getsockname then reads
    // back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, SOMAXCONN) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("the network guard cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    int wake[2];
    // The pipe's only job is to wake serve() for shutdown.
    if (::pipe(wake) != 0) throw std::runtime_error("the network guard cannot make a pipe");
    wake_read_ = wake[0];
    wake_write_ = wake[1];
    set_close_on_exec(wake_read_);
    set_close_on_exec(wake_write_);
    // The thread starts last, once every descriptor it polls is ready.
    thread_ = std::thread([this] { serve(); });
}

NetworkGuard::~NetworkGuard() {
    (void)!::write(wake_write_, "x", 1);
    thread_.join();
    for (int fd : {listen_fd_, wake_read_, wake_write_}) ::close(fd);
}

std::string NetworkGuard::proxy_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> NetworkGuard::proxy_environment() const {
    std::vector<std::string> variables;
    // Both spellings are set, because programs read either one.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        variables.push_back(std::string(name) + "=" + proxy_url());
    for (const char* name : {"no_proxy", "NO_PROXY"})
        variables.push_back(std::string(name) + "=127.0.0.1,localhost,::1");
    return variables;
}

void NetworkGuard::serve() {
    while (true) {
        std::array<pollfd, 2> waiting{{{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}}};
        // Waits without a timeout; EINTR goes round the loop again, and any other poll error ends
        // the thread.
        if (::poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) return;
        // The wake pipe is checked before accepting, so shutdown wins even when connections are
        // waiting.
        if (waiting[1].revents != 0) return;
        std::size_t index = 0;
        // accept_one() returns -1 when take_unreported() took the connection first, because the
        // socket is non-blocking.
        if (const int fd = accept_one(index); fd >= 0) answer(fd, index);
    }
}

int NetworkGuard::accept_one(std::size_t& index) {
    // Accepting and recording under one lock: once take_unreported() found
    // the queue empty, every accepted connection has its entry.
    std::lock_guard lock(mutex_);
    // On the non-blocking socket this returns -1 at once when no connection waits.
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return -1;
    set_close_on_exec(fd);
    // The entry is addressed by index rather than by pointer, because connections_ may reallocate
    // as it grows.
    index = connections_.size();
    connections_.push_back({});
    return fd;
}

void NetworkGuard::answer(int fd, std::size_t index) {
    // Reading and replying happen outside the lock, so the up-to-two-second read never blocks
    // accept_one() or take_unreported().
    auto first_line = read_first_line(fd);
    send_ignoring_a_closed_peer(fd, refusal);
    ::close(fd);
    std::lock_guard lock(mutex_);
    connections_[index].first_line = std::move(first_line);
    connections_[index].read = true;
    // Wakes take_unreported(), which re-checks whether every entry has been read.
    all_read_.notify_all();
}

std::vector<std::string> NetworkGuard::take_unreported() {
    std::vector<std::pair<int, std::size_t>> waiting;
    std::size_t index = 0;
    // Drains the queue on the calling thread, so every connection a client completed before the
    // call gets an entry now; each is answered here, taking up to reading_time.
    for (int fd = accept_one(index); fd >= 0; fd = accept_one(index)) waiting.emplace_back(fd, index);
    for (const auto& [fd, accepted] : waiting) answer(fd, accepted);

    std::unique_lock lock(mutex_);
    // Waits for connections the serving thread accepted but is still reading; it gives up after
    // settling_time.
    all_read_.wait_for(lock, settling_time, [this] {
        for (const auto& connection : connections_)
            if (!connection.read) return false;
        return true;
    });
    std::vector<std::string> lines;
    for (auto& connection : connections_) {
        if (connection.reported) continue;
        connection.reported = true;
        // An unread entry is reported with a placeholder and marked reported, so its line is never
        // handed out later.
        lines.push_back(connection.read ? connection.first_line : "(a connection still being read)");
    }
    return lines;
}

NetworkGuard& network_guard() {
    // A function-local static: constructed once, on first call, and it lives until the process
    // exits.
    static NetworkGuard guard;
    // Set only after construction succeeded, since a throwing constructor skips this line.
    started = true;
    return guard;
}

void report_network_guard_connections(const std::string& context) {
    if (!started) return;
    for (const auto& line : network_guard().take_unreported())
        ADD_FAILURE() << context << " reached the network guard: " << line
                      << "\n(every host but 127.0.0.1, localhost and ::1 is out of bounds for the tests)";
}

}  // namespace vexmoor::testing
