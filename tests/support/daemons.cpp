/*
 * Starts system server programs for tests, waits until they listen and stops them. ServerProcess
 * runs a program as a ChildProcess with stdin from /dev/null and stdout and stderr in one file,
 * and signals its group on destruction. start_on_free_ports picks loopback ports and starts a
 * server on them through a caller's lambda. It then polls with connect until every port answers,
 * retrying on new ports up to three times. NginxTlsFront and TinyProxy write a configuration under
 * their temporary directory for each attempt, and read that directory's logs afterwards.
 */
#include "support/daemons.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexmoor::testing {

namespace {

using namespace std::chrono_literals;

// start_limit bounds how long a server may take to listen; stop_grace bounds how long SIGTERM gets
// before the child's destructor takes over.
constexpr auto start_limit = 10s;
constexpr auto stop_grace = 5s;

bool accepts_connections(int port) {
    // A successful connect means something listens on the port; the socket is closed at once
    // either way.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Waits until every port accepts connections. False when the program ends
// first or takes longer than the start limit.
bool wait_until_listening(ServerProcess& process, const std::vector<int>& ports) {
    const auto deadline = std::chrono::steady_clock::now() + start_limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked first, so a server that dies at start fails the wait at once instead of after
        // ten seconds.
        if (process.exited()) return false;
        bool all = true;
        // Short-circuits: once one port refuses, the remaining ports are not probed in this round.
        for (int port : ports) all = all && accepts_connections(port);
        if (all) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Empty lines are dropped, so a trailing newline adds no element.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Starts a server on fresh ports until one attempt listens: another process
// may take a free port between our look and the server's bind. `start` gets
// the ports and returns the process; `diagnostics` says why it failed.
template <typename Start, typename Diagnostics>
std::unique_ptr<ServerProcess> start_on_free_ports(std::vector<int>& ports, Start start,
                                                   Diagnostics diagnostics, std::string_view name) {
    constexpr int attempts = 3;
    std::string why;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Each attempt takes fresh ports, and after success the chosen ones stay in `ports` for
        // the caller.
        for (int& port : ports) port = free_loopback_port();
        auto process = start(ports);
        if (wait_until_listening(*process, ports)) return process;
        // The failed server is stopped before its logs are read, so the next attempt never
        // competes with it.
        process.reset();
        why = diagnostics();
    }
    // Only the last attempt's diagnostics are reported.
    throw std::runtime_error(std::string(name) + " did not start: " + why);
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    // stdout and stderr share this file, which is truncated on each start.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || null < 0) throw std::runtime_error("cannot open " + output.string());
    // Whether or not the child starts, this process closes both descriptors it opened; on failure
    // it rethrows afterwards.
    try {
        child_.emplace(argv, child_environment({}), std::nullopt, ChildProcess::Streams{null, out, out, -1});
    } catch (...) {
        ::close(out);
        ::close(null);
        throw;
    }
    ::close(out);
    ::close(null);
}

// A server gets the chance to stop its own workers; the child's destructor
// then kills whatever of the group is left and reaps it.
ServerProcess::~ServerProcess() {
    // A server that has already ended is left to the child's destructor.
    if (exited()) return;
    child_->signal_group(SIGTERM);
    // Polls every 10 ms. After the grace period this destructor returns, and the child's
    // destructor handles whatever remains.
    const auto deadline = std::chrono::steady_clock::now() + stop_grace;
    while (!exited() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
}

// Looks without reaping, so that the group's id stays taken until the
// child's destructor has signalled it.
bool ServerProcess::exited() const {
    siginfo_t info{};
    // With WNOHANG and no state change, waitid still returns 0 and si_pid stays 0 from the zeroed
    // info. The pid comparison therefore tells a finished child from a running one.
    return ::waitid(P_PID, static_cast<id_t>(child_->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child_->pid();
}

std::filesystem::path installed_program(std::string_view name) {
    std::vector<std::filesystem::path> directories;
    // PATH entries come first in their order, empty ones skipped, then the sbin directories; the
    // first executable candidate wins. For example, PATH "/usr/bin::/bin" searches /usr/bin, /bin,
    // /usr/local/sbin, /usr/sbin, /sbin.
    if (const char* path = std::getenv("PATH")) {
        std::istringstream in(path);
        for (std::string entry; std::getline(in, entry, ':');)
            if (!entry.empty()) directories.emplace_back(entry);
    }
    for (const char* extra : {"/usr/local/sbin", "/usr/sbin", "/sbin"}) directories.emplace_back(extra);
    for (const auto& directory : directories) {
        auto candidate = directory / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error(std::string(name) + " is not installed; scripts/install-deps.sh installs it");
}

int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 in the zeroed address lets bind pick a free port, which getsockname reads back.
    // Closing the socket frees the port again, so another process may take it before the server
    // binds; that is why start_on_free_ports retries.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

NginxTlsFront::NginxTlsFront(const TlsCertificate& certificate, int backend_port) {
    const auto nginx = installed_program("nginx");
    const auto& dir = dir_.path();
    // Run as root, nginx serves from workers of another user, who must be able
    // to reach the temporary files under this directory.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
    // Rewrites nginx.conf with each attempt's ports: ports[0] gets ssl with http2, ports[1] ssl
    // alone. The pid, lock, log and temporary paths all lie under the directory. The log format
    // writes the four fields that access_log returns.
    const auto write_config = [&](const std::vector<int>& ports) {
        const std::string d = dir.string();
        std::ostringstream config;
        config << "worker_processes 1;\n"
               << "pid " << d << "/nginx.pid;\n"
               << "lock_file " << d << "/nginx.lock;\n"
               << "error_log " << d << "/error.log notice;\n"
               << "events { worker_connections 64; }\n"
               << "http {\n"
               << "  log_format protocol '$server_protocol $request_method $request_uri $status';\n"
               << "  access_log " << d << "/access.log protocol;\n"
               << "  client_body_temp_path " << d << "/body;\n"
               << "  proxy_temp_path " << d << "/proxy;\n"
               << "  fastcgi_temp_path " << d << "/fastcgi;\n"
               << "  uwsgi_temp_path " << d << "/uwsgi;\n"
               << "  scgi_temp_path " << d << "/scgi;\n"
               << "  client_max_body_size 64m;\n"
               << "  server {\n"
               << "    listen 127.0.0.1:" << ports[0] << " ssl http2;\n"
               << "    listen 127.0.0.1:" << ports[1] << " ssl;\n"
               << "    ssl_certificate " << certificate.certificate.string() << ";\n"
               << "    ssl_certificate_key " << certificate.private_key.string() << ";\n"
               << "    location / {\n"
               << "      proxy_pass http://127.0.0.1:" << backend_port << ";\n"
               << "      proxy_http_version 1.1;\n"
               << "      proxy_set_header Connection \"\";\n"
               << "      proxy_redirect off;\n"
               << "    }\n"
               << "  }\n"
               << "}\n";
        // The returned path is passed to nginx with -c.
        return dir_.write("nginx.conf", config.str());
    };
    std::vector<int> ports(2);
    process_ = start_on_free_ports(
        ports,
        [&](const std::vector<int>& chosen) {
            const auto config = write_config(chosen);
            // -p sets the prefix and -e the error log, and "daemon off;" keeps nginx in the
            // foreground so the started process is nginx itself.
            return std::make_unique<ServerProcess>(
                std::vector<std::string>{nginx.string(), "-p", dir.string(), "-c", config.string(), "-e",
                                         (dir / "error.log").string(), "-g", "daemon off;"},
                dir / "output.log");
        },
        [&] { return read_file(dir / "output.log") + read_file(dir / "error.log"); }, "nginx");
    // start_on_free_ports left the listening ports in `ports`.
    http2_port_ = ports[0];
    http1_port_ = ports[1];
}

std::string NginxTlsFront::url(Listener listener, std::string_view path) const {
    const int port = listener == Listener::Http2 ? http2_port_ : http1_port_;
    return "https://127.0.0.1:" + std::to_string(port) + std::string(path);
}

std::vector<std::string> NginxTlsFront::access_log(std::size_t expected) const {
    // Rereads the whole log every 10 ms. At the deadline it returns what it has, possibly fewer
    // lines than expected; if enough lines are already there, it returns at once.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    auto lines = lines_of(read_file(dir_.path() / "access.log"));
    while (lines.size() < expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        lines = lines_of(read_file(dir_.path() / "access.log"));
    }
    return lines;
}

TinyProxy::TinyProxy() {
    const auto tinyproxy = installed_program("tinyproxy");
    const auto& dir = dir_.path();
    std::vector<int> ports(1);
    process_ = start_on_free_ports(
        ports,
        [&](const std::vector<int>& chosen) {
            // Without ConnectPort lines CONNECT may reach any port.
            const auto config =
                dir_.write("tinyproxy.conf", "Port " + std::to_string(chosen[0]) +
                                                 "\nListen 127.0.0.1\nTimeout 10\n"
                                                 "MaxClients 16\nAllow 127.0.0.1\n"
                                                 "LogLevel Connect\nLogFile \"" +
                                                 (dir / "tinyproxy.log").string() + "\"\nPidFile \"" +
                                                 (dir / "tinyproxy.pid").string() + "\"\n");
            // -d keeps tinyproxy in the foreground; the LogFile written above is the log that
            // requests() reads.
            return std::make_unique<ServerProcess>(
                std::vector<std::string>{tinyproxy.string(), "-d", "-c", config.string()},
                dir / "output.log");
        },
        [&] { return read_file(dir / "output.log") + read_file(dir / "tinyproxy.log"); }, "tinyproxy");
    port_ = ports[0];
}

std::string TinyProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> TinyProxy::requests() const {
    std::vector<std::string> found;
    const std::string marker = "): ";
    for (const auto& line : lines_of(read_file(dir_.path() / "tinyproxy.log"))) {
        if (line.find("Request (file descriptor") == std::string::npos) continue;
        const auto at = line.find(marker);
        if (at != std::string::npos) found.push_back(line.substr(at + marker.size()));
    }
    return found;
}

}  // namespace vexmoor::testing
