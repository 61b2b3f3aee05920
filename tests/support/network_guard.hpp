#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexmoor::testing {

// A listener on 127.0.0.1 that every child uses as its HTTP and HTTPS proxy,
// so that a request for any host but a loopback one comes here instead of
// resolving a name or leaving the machine. It records each connection with
// the first line the client sent, answers 403 and never forwards anything.
class NetworkGuard {
public:
    NetworkGuard();  // throws std::runtime_error when it cannot listen
    ~NetworkGuard();
    NetworkGuard(const NetworkGuard&) = delete;
    NetworkGuard& operator=(const NetworkGuard&) = delete;

    // "http://127.0.0.1:PORT"
    std::string proxy_url() const;
    // The variables that point every proxy setting at the guard and keep
    // loopback hosts direct, as NAME=VALUE.
    std::vector<std::string> proxy_environment() const;

    // The request lines of the connections not handed out before, oldest
    // first; every connection its client completed before the call is among
    // them.
    std::vector<std::string> take_unreported();

private:
    struct Connection {
        std::string first_line;
        bool read = false;
        bool reported = false;
    };

    void serve();
    // Accepts one waiting connection and records it; -1 when none waits.
    int accept_one(std::size_t& index);
    void answer(int fd, std::size_t index);

    int listen_fd_ = -1;
    int wake_read_ = -1;
    int wake_write_ = -1;
    int port_ = -1;
    std::mutex mutex_;
    std::condition_variable all_read_;
    std::vector<Connection> connections_;
    std::thread thread_;
};

// The guard of this test process, started on first use.
NetworkGuard& network_guard();

// Fails the running test for each connection the guard recorded since the
// last report; `context` says what ran.
void report_network_guard_connections(const std::string& context);

}  // namespace vexmoor::testing
