/*
 * Runs an in-process cpp-httplib server for tests, and runs the fixture API as a child process.
 * HttpServer wraps each registered handler so that the request is recorded under a mutex before
 * the handler runs. It also swaps in a task queue that counts accepted connections. Routes are
 * registered first; start() then binds a loopback port and blocks until the listening thread is
 * running. FixtureServerProcess launches the fixture binary with its standard output on a pipe,
 * learns the port from the first line, and stop() terminates and reaps it only once.
 */
#include "support/http_server.hpp"

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/support.hpp"

namespace vexmoor::testing {

namespace {

// Threads in each CountingTaskQueue's pool, which run the queued connection tasks.
constexpr std::size_t worker_threads = 8;

// cpp-httplib hands every accepted connection to its task queue, which makes
// the queue the one place where connections can be counted.
class CountingTaskQueue : public httplib::TaskQueue {
public:
    explicit CountingTaskQueue(std::atomic<std::size_t>& counter)
        : counter_(counter), pool_(worker_threads) {}
    void enqueue(std::function<void()> task) override {
        // Counted before the task reaches the pool, so connections() already includes a connection
        // that is still waiting for a free thread.
        ++counter_;
        pool_.enqueue(std::move(task));
    }
    void shutdown() override { pool_.shutdown(); }

private:
    // The HttpServer's connections_: incremented from the listening thread and read from the test
    // thread, hence atomic.
    std::atomic<std::size_t>& counter_;
    httplib::ThreadPool pool_;
};

}  // namespace

HttpServer::HttpServer() : server_(std::make_unique<httplib::Server>()) {}

HttpServer::HttpServer(const TlsCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certificate.c_str(),
                                                   certificate.private_key.c_str())),
      tls_(true) {
    // is_valid() is false when the certificate or key cannot be loaded, so the failure surfaces
    // here rather than in start().
    if (!server_->is_valid()) throw std::runtime_error("cannot load the TLS certificate");
}

HttpServer::~HttpServer() {
    // stop() makes listen_after_bind() return, so the join below can finish; the thread is not
    // joinable when start() never created it.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

HttpServer& HttpServer::route(std::string_view method, const std::string& pattern, Handler handler) {
    // The wrapper records before calling the handler, so a request appears in requests() even when
    // its handler throws.
    Handler recording = [this, handler = std::move(handler)](const httplib::Request& request,
                                                             httplib::Response& response) {
        record(request);
        handler(request, response);
    };
    // The comparison is exact and case-sensitive: "*" registers the same wrapper for all six
    // methods, while a string such as "get" or "HEAD" registers nothing.
    const bool any = method == "*";
    if (any || method == "GET") server_->Get(pattern, recording);
    if (any || method == "POST") server_->Post(pattern, recording);
    if (any || method == "PUT") server_->Put(pattern, recording);
    if (any || method == "PATCH") server_->Patch(pattern, recording);
    if (any || method == "DELETE") server_->Delete(pattern, recording);
    if (any || method == "OPTIONS") server_->Options(pattern, recording);
    return *this;
}

HttpServer& HttpServer::start() {
    // Long keep-alive so that connection reuse is visible; short idle wait so
    // that stopping does not hang on a client that keeps its connection.
    server_->set_keep_alive_max_count(100000);
    server_->set_keep_alive_timeout(2);
    // Headers and body go out in separate writes; without this, Nagle and
    // delayed acknowledgements add 40 ms to every response.
    server_->set_tcp_nodelay(true);
    // cpp-httplib calls this factory when listening begins, so the counting queue is in place
    // before the first accept.
    server_->new_task_queue = [this] { return new CountingTaskQueue(connections_); };
    // On failure the returned port is not positive, which the next line turns into an exception.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    // listen_after_bind() blocks, serving until stop() is called.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond for up to ten seconds, so routes are reachable once start() returns.
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return *this;
}

std::string HttpServer::url(std::string_view path) const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller can inspect it while handlers keep
    // recording.
    return requests_;
}

void HttpServer::record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(
        {request.method, request.target, request.path, request.headers, request.body, request.remote_port});
}

FixtureServerProcess::FixtureServerProcess(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{fixture_server_binary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    // The child's standard input reads /dev/null.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(out[1], F_SETFD, FD_CLOEXEC);
    // The read end is kept for the port announcement; stop() closes it.
    stdout_fd_ = out[0];
    try {
        // Standard error stays this process's: the server's complaints show in the test's output.
        child_ = std::make_unique<ChildProcess>(argv, child_environment({}), std::nullopt,
                                                ChildProcess::Streams{null, out[1], -1, -1});
    } catch (...) {
        // No child exists here, so stop() cannot run; all three descriptors are closed by hand.
        for (int fd : {null, out[0], out[1]}) ::close(fd);
        throw;
    }
    ::close(null);
    ::close(out[1]);

    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The announcement may arrive over several reads, e.g. "listening on " and then "4312\n", so
    // the loop reads until a newline arrives.
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd fd{stdout_fd_, POLLIN, 0};
        char buffer[256];
        ssize_t n = 0;
        // The deadline passing, poll timing out or failing, or read hitting end of file or an
        // error all stop the child and report what it wrote so far.
        if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0 ||
            (n = ::read(stdout_fd_, buffer, sizeof buffer)) <= 0) {
            stop();
            throw std::runtime_error("the fixture server did not announce its port; it wrote: " + line);
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string prefix = "listening on ";
    if (!line.starts_with(prefix)) {
        stop();
        throw std::runtime_error("unexpected first line from the fixture server: " + line);
    }
    // std::stoi reads the leading digits and stops at the newline: "listening on 4312\n" gives
    // 4312. It throws when no digits follow the prefix.
    port_ = std::stoi(line.substr(prefix.size()));
}

FixtureServerProcess::~FixtureServerProcess() { stop(); }

std::string FixtureServerProcess::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int FixtureServerProcess::stop() {
    // status_ is set by the first call, so every later call, including the destructor's, returns
    // it without signalling again.
    if (status_) return *status_;
    // ChildProcess puts the child in its own session, so the whole group receives the signal.
    child_->signal_group(SIGTERM);
    // If the server has not ended within ten seconds, wait_at_most kills the group and fails the
    // running test.
    status_ = child_->wait_at_most(std::chrono::seconds(10), "the fixture server");
    ::close(stdout_fd_);
    return *status_;
}

}  // namespace vexmoor::testing
