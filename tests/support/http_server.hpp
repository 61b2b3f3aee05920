#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/process.hpp"
#include "support/tls.hpp"

namespace vexmoor::testing {

// One request as the server received it, recorded before its handler ran.
struct RecordedRequest {
    std::string method;
    std::string target;        // as on the request line: path and query, or the absolute URL sent to a proxy
    std::string path;          // the target's path, percent-decoded
    httplib::Headers headers;  // every header line; keys compare without regard to case
    std::string body;
    int remote_port = -1;  // tells the client's connections apart
};

// Answers with `body` as application/json.
inline void reply_json(httplib::Response& response, std::string_view body, int status = 200) {
    response.status = status;
    response.set_content(std::string(body), "application/json");
}

// A cpp-httplib server on 127.0.0.1 and a free port, serving on a background
// thread. Register routes, then start(); the destructor stops the server and
// waits for its threads. Handlers run on the server's threads.
class HttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    HttpServer();                                            // plain HTTP
    explicit HttpServer(const TlsCertificate& certificate);  // HTTPS with that certificate
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // `method` is "GET" (which also answers HEAD), "POST", "PUT", "PATCH",
    // "DELETE", "OPTIONS", or "*" for all of them; `pattern` is a regular
    // expression that must match the whole path. Only before start().
    HttpServer& route(std::string_view method, const std::string& pattern, Handler handler);

    // Binds and starts serving; throws std::runtime_error when it cannot.
    HttpServer& start();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (or https) followed by `path`.
    std::string url(std::string_view path = "") const;

    // TCP connections accepted so far.
    std::size_t connections() const { return connections_.load(); }
    // Every request so far, in the order they arrived.
    std::vector<RecordedRequest> requests() const;

private:
    void record(const httplib::Request& request);

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = -1;
    std::thread thread_;
    std::atomic<std::size_t> connections_{0};
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// auth.yaml for the fixture API's login: user demo, the password taken from
// DEMO_PASSWORD in the project's .env. Tests add the fields they need after it.
inline const std::string fixture_login_yaml = R"(type: bearer_token
login:
  endpoint: /auth/login
  body:
    username: demo
    password: "{{env.DEMO_PASSWORD}}"
  token_path: data.token
)";

// The standalone fixture API, vexmoor_fixture_server, as a child process.
// The constructor starts it with `arguments` (e.g. {"--password", "p"}) and
// returns once it announced its port; throws std::runtime_error when it does
// not within ten seconds. The destructor stops it.
class FixtureServerProcess {
public:
    explicit FixtureServerProcess(const std::vector<std::string>& arguments = {});
    ~FixtureServerProcess();
    FixtureServerProcess(const FixtureServerProcess&) = delete;
    FixtureServerProcess& operator=(const FixtureServerProcess&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(std::string_view path = "") const;

    // Sends SIGTERM and waits: the exit status, or -1 when a signal ended it.
    // Later calls give the same status.
    int stop();

private:
    std::unique_ptr<ChildProcess> child_;
    int stdout_fd_ = -1;
    int port_ = -1;
    std::optional<int> status_;
};

}  // namespace vexmoor::testing
