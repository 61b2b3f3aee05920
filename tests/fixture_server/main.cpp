// A small JSON API on 127.0.0.1 for the end-to-end tests and the demo.
//
//   vexmoor_fixture_server [--port N] [--username NAME] [--password TEXT]
//
// Binds 127.0.0.1 (port 0, the default, picks a free port), prints exactly one
// line "listening on PORT" to standard output, and serves until it receives
// SIGTERM or SIGINT. The signals are blocked in every thread and taken with
// sigwait() on the main thread, which then ends the process at once with exit
// status 0, even while clients hold keep-alive connections. Standard input is
// not read.
//
// Routes (JSON bodies unless noted; "token" means the header
// "Authorization: Bearer <token>" with a token that a login gave out):
//   POST /auth/login     {"username","password"} matching the credentials (demo and
//                        secret unless given) -> 200 {"token","expires_in":3600,
//                        "data":{"token","expires_in":3600}}, else 401 {"error":"invalid credentials"}
//   GET  /health         {"status":"ok","version":"1.0.0"}
//   GET  /users          token; {"users":[...],"total":N}, else 401 {"error":"unauthorized"}
//   GET  /users/{id}     token; the user, or 404 {"error":"not found"}
//   POST /users          token; 201 with the posted object plus a new "id"
//   GET  /items/{id}     {"id","name","price"}, made up from the id
//   GET  /slow?ms=N      waits N milliseconds (0 to 60000), then {"ok":true}
//   GET  /text           text/plain "hello"
//   GET  /status/{code}  that status with {"status":code} (no body for 204 and 304)
//   any  /echo           {"method","path","query","headers","body"} of the request; header
//                        names in lower case, repeated headers joined with ", "
// Every login gives out a fresh random token, so a client must log in to get one.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "platform/json.hpp"

namespace {

using vexmoor::platform::Json;

struct Options {
    int port = 0;
    std::string username = "demo";
    std::string password = "secret";
};

std::optional<int> parse_number(std::string_view text, int max) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = std::stoi(std::string(text));
    if (number > max) return std::nullopt;
    return number;
}

std::optional<Options> parse_arguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string_view value = argv[++i];
        if (name == "--port") {
            auto port = parse_number(value, 65535);
            if (!port) return std::nullopt;
            options.port = *port;
        } else if (name == "--username") {
            options.username = value;
        } else if (name == "--password") {
            options.password = value;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

std::string random_token() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string token;
    for (int i = 0; i < 32; ++i) token.push_back("0123456789abcdef"[digit(device)]);
    return token;
}

void reply(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(vexmoor::platform::json_text(body), "application/json");
}

std::optional<Json> json_body(const httplib::Request& request) {
    return vexmoor::platform::parse_json(request.body);
}

class Api {
public:
    explicit Api(Options options) : options_(std::move(options)) {
        users_ = Json::array({
            {{"id", 1}, {"name", "Ada"}, {"email", "ada@example.com"}},
            {{"id", 2}, {"name", "Grace"}, {"email", "grace@example.com"}},
        });
    }

    void install(httplib::Server& server) {
        server.Post("/auth/login", [this](const auto& request, auto& response) { login(request, response); });
        server.Get("/health", [](const auto&, auto& response) {
            reply(response, 200, {{"status", "ok"}, {"version", "1.0.0"}});
        });
        server.Get("/users", [this](const auto& request, auto& response) { list_users(request, response); });
        server.Get(R"(/users/(\d+))",
                   [this](const auto& request, auto& response) { get_user(request, response); });
        server.Post("/users",
                    [this](const auto& request, auto& response) { create_user(request, response); });
        server.Get(R"(/items/(\d{1,9}))",
                   [](const auto& request, auto& response) { item(request, response); });
        server.Get("/slow", [](const auto& request, auto& response) { slow(request, response); });
        server.Get("/text", [](const auto&, auto& response) { response.set_content("hello", "text/plain"); });
        server.Get(R"(/status/(\d{3}))",
                   [](const auto& request, auto& response) { status(request, response); });
        const auto echo = [](const httplib::Request& request, httplib::Response& response) {
            Api::echo(request, response);
        };
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Patch("/echo", echo);
        server.Delete("/echo", echo);
        server.Options("/echo", echo);
    }

private:
    void login(const httplib::Request& request, httplib::Response& response) {
        const auto body = json_body(request);
        const bool matches = body && body->is_object() &&
                             body->value("username", Json()) == options_.username &&
                             body->value("password", Json()) == options_.password;
        if (!matches) return reply(response, 401, {{"error", "invalid credentials"}});
        const std::string token = random_token();
        {
            std::lock_guard lock(mutex_);
            tokens_.insert(token);
        }
        // Both shapes, so a login configuration may read either "token" or "data.token".
        const Json grant = {{"token", token}, {"expires_in", 3600}};
        Json answer = grant;
        answer["data"] = grant;
        reply(response, 200, answer);
    }

    bool authorised(const httplib::Request& request) {
        const std::string header = request.get_header_value("Authorization");
        const std::string_view prefix = "Bearer ";
        std::lock_guard lock(mutex_);
        return header.starts_with(prefix) && tokens_.contains(header.substr(prefix.size()));
    }

    void list_users(const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request)) return reply(response, 401, {{"error", "unauthorized"}});
        std::lock_guard lock(mutex_);
        reply(response, 200, {{"users", users_}, {"total", users_.size()}});
    }

    void get_user(const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request)) return reply(response, 401, {{"error", "unauthorized"}});
        const std::string id = request.matches[1];
        std::lock_guard lock(mutex_);
        for (const auto& user : users_)
            if (std::to_string(user["id"].get<std::uint64_t>()) == id) return reply(response, 200, user);
        reply(response, 404, {{"error", "not found"}});
    }

    void create_user(const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request)) return reply(response, 401, {{"error", "unauthorized"}});
        auto body = json_body(request);
        if (!body || !body->is_object()) return reply(response, 400, {{"error", "expected a JSON object"}});
        std::lock_guard lock(mutex_);
        (*body)["id"] = users_.size() + 1;
        users_.push_back(*body);
        reply(response, 201, *body);
    }

    static void item(const httplib::Request& request, httplib::Response& response) {
        const auto id = std::stoull(request.matches[1].str());
        reply(response, 200,
              {{"id", id}, {"name", "item " + std::to_string(id)}, {"price", static_cast<double>(id) * 1.5}});
    }

    static void slow(const httplib::Request& request, httplib::Response& response) {
        const auto ms = parse_number(request.get_param_value("ms"), 60000);
        if (!ms) return reply(response, 400, {{"error", "ms must be 0 to 60000"}});
        std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
        reply(response, 200, {{"ok", true}});
    }

    static void status(const httplib::Request& request, httplib::Response& response) {
        const int code = std::stoi(request.matches[1]);
        if (code < 200) return reply(response, 400, {{"error", "status must be 200 to 599"}});
        if (code == 204 || code == 304) {
            response.status = code;
            return;
        }
        reply(response, code, {{"status", code}});
    }

    static void echo(const httplib::Request& request, httplib::Response& response) {
        Json query = Json::object();
        for (const auto& [name, value] : request.params) query[name] = value;
        Json headers = Json::object();
        for (const auto& [name, value] : request.headers) {
            std::string key = name;
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            headers[key] = headers.contains(key) ? headers[key].get<std::string>() + ", " + value : value;
        }
        Json body = request.body.empty() ? Json() : json_body(request).value_or(Json(request.body));
        reply(response, 200,
              {{"method", request.method},
               {"path", request.path},
               {"query", query},
               {"headers", headers},
               {"body", body}});
    }

    Options options_;
    std::mutex mutex_;
    std::set<std::string> tokens_;
    Json users_;
};

}  // namespace

// A failure to set up is reported like any other: a message and status 1.
int main(int argc, char** argv) try {
    const auto options = parse_arguments(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--port N] [--username NAME] [--password TEXT]\n", argv[0]);
        return 2;
    }

    // Blocked before any thread starts, so only sigwait() below sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::Server server;
    server.set_keep_alive_timeout(30);
    server.set_tcp_nodelay(true);
    // A whole run (the benchmark sends 1000 requests) stays on one connection;
    // the library's default closes it after five requests.
    server.set_keep_alive_max_count(1000000);
    Api api(*options);
    api.install(server);

    int port = options->port;
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1 port %d\n", options->port);
        return 1;
    }
    std::printf("listening on %d\n", port);
    std::fflush(stdout);

    std::thread serving([&server] { server.listen_after_bind(); });
    // stop() does nothing until the server runs.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int received = 0;
    sigwait(&stop_signals, &received);
    // Joining would wait for every idle keep-alive connection to time out;
    // nothing is left to clean up, so the process ends at once.
    server.stop();
    std::fflush(stdout);
    std::_Exit(0);
} catch (const std::exception& failure) {
    std::fprintf(stderr, "fixture server: %s\n", failure.what());
    return 1;
}
