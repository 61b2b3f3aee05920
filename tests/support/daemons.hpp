#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"
#include "support/support.hpp"
#include "support/tls.hpp"

namespace vexmoor::testing {

// A server program from the system, run in a process group of its own with
// its output in `output`. The destructor ends the whole group (SIGTERM, then
// SIGKILL after a grace period) and reaps it, also when the test failed, so
// that nothing it started outlives the test.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& argv, const std::filesystem::path& output);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // True once the program has ended.
    bool exited() const;
    pid_t pid() const { return child_->pid(); }

private:
    std::optional<ChildProcess> child_;
};

// The full path of an installed program, searched in PATH and the system's
// sbin directories. Throws std::runtime_error naming the program when it is
// missing: the tests that need it fail rather than skip.
std::filesystem::path installed_program(std::string_view name);

// A loopback port that nothing listens on right now.
int free_loopback_port();

// nginx from the system in front of a plain-HTTP server on 127.0.0.1 and
// `backend_port`: TLS with `certificate` on two loopback ports, one offering
// HTTP/2 and HTTP/1.1 through ALPN, the other HTTP/1.1 alone. It passes each
// request on unchanged and its answer back, redirects included.
class NginxTlsFront {
public:
    enum class Listener { Http2, Http1 };

    NginxTlsFront(const TlsCertificate& certificate, int backend_port);

    // "https://127.0.0.1:PORT" of that listener, followed by `path`.
    std::string url(Listener listener, std::string_view path = "") const;
    // One line per request answered, "PROTOCOL METHOD TARGET STATUS" (e.g.
    // "HTTP/2.0 GET /a 200"); waits up to five seconds for `expected` lines,
    // since nginx writes a line once the response is out.
    std::vector<std::string> access_log(std::size_t expected) const;

private:
    TempDir dir_;
    int http2_port_ = -1;
    int http1_port_ = -1;
    std::unique_ptr<ServerProcess> process_;
};

// tinyproxy from the system on a loopback port: a forward proxy that tunnels
// HTTPS through CONNECT.
class TinyProxy {
public:
    TinyProxy();

    // "http://127.0.0.1:PORT".
    std::string url() const;
    // The request lines it received ("CONNECT 127.0.0.1:4430 HTTP/1.1", ...).
    std::vector<std::string> requests() const;

private:
    TempDir dir_;
    int port_ = -1;
    std::unique_ptr<ServerProcess> process_;
};

}  // namespace vexmoor::testing
