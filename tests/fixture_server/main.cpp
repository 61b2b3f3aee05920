// A small JSON API on 127.0.0.1 for the end-to-end tests, the demo and the
// benchmark. It binds the port given with --port (default: a free one) and
// announces it on standard output as "listening on PORT".
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// The demo account; it exists only on this loopback test server.
constexpr const char* demo_username = "demo";
constexpr const char* demo_password = "demo-password";

void reply(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

class Api {
public:
    void install(httplib::Server& server) {
        server.Get("/health", [](const httplib::Request&, httplib::Response& response) {
            reply(response, 200, {{"status", "ok"}, {"version", "1.0.0"}});
        });
        server.Post("/auth/login", [this](const httplib::Request& request, httplib::Response& response) {
            login(request, response);
        });
        server.Post("/users", [this](const httplib::Request& request, httplib::Response& response) {
            create_user(request, response);
        });
        server.Get("/users", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            reply(response, 200, {{"users", users_}, {"total", users_.size()}});
        });
        server.Get(R"(/users/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            get_user(request, response);
        });
        server.Get(R"(/items/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const auto id = std::stoull(request.matches[1].str());
            reply(response, 200, {{"id", id}, {"name", "item " + std::to_string(id)}, {"price", id * 1.5}});
        });
        server.Get(R"(/status/(\d{3}))", [](const httplib::Request& request, httplib::Response& response) {
            const int status = std::stoi(request.matches[1].str());
            reply(response, status, {{"status", status}});
        });
        server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("plain text, not JSON", "text/plain");
        });
        const auto echo = [](const httplib::Request& request, httplib::Response& response) {
            Json headers = Json::object();
            for (const auto& [name, value] : request.headers) headers[name] = value;
            Json body = Json::parse(request.body, nullptr, false);
            if (body.is_discarded()) body = request.body.empty() ? Json(nullptr) : Json(request.body);
            Json query = Json::object();
            for (const auto& [name, value] : request.params) query[name] = value;
            reply(response, 200,
                  {{"method", request.method}, {"path", request.path}, {"headers", headers}, {"query", query},
                   {"body", body}});
        };
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Patch("/echo", echo);
        server.Delete("/echo", echo);
    }

private:
    void login(const httplib::Request& request, httplib::Response& response) {
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || body.value("username", "") != demo_username ||
            body.value("password", "") != demo_password) {
            reply(response, 401, {{"error", "invalid credentials"}});
            return;
        }
        std::lock_guard lock(mutex_);
        const std::string token = "demo-token-" + std::to_string(tokens_.size() + 1);
        tokens_.insert(token);
        reply(response, 200, {{"token", token}, {"expires_in", 3600}});
    }

    bool authorised(const httplib::Request& request) {
        const auto header = request.get_header_value("Authorization");
        std::lock_guard lock(mutex_);
        return header.starts_with("Bearer ") && tokens_.contains(header.substr(7));
    }

    void create_user(const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request)) return reply(response, 401, {{"error", "unauthorized"}});
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("name")) return reply(response, 400, {{"error", "name is required"}});
        std::lock_guard lock(mutex_);
        Json user = {{"id", users_.size() + 1}, {"name", body["name"]}, {"email", body.value("email", "")}};
        users_.push_back(user);
        reply(response, 201, user);
    }

    void get_user(const httplib::Request& request, httplib::Response& response) {
        if (!authorised(request)) return reply(response, 401, {{"error", "unauthorized"}});
        const auto id = std::stoull(request.matches[1].str());
        std::lock_guard lock(mutex_);
        if (id == 0 || id > users_.size()) return reply(response, 404, {{"error", "not found"}});
        reply(response, 200, users_[id - 1]);
    }

    std::mutex mutex_;
    std::set<std::string> tokens_;
    std::vector<Json> users_;
};

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    if (argc == 3 && std::string(argv[1]) == "--port") port = std::atoi(argv[2]);

    httplib::Server server;
    // One client connection may carry a whole run.
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(30);
    Api api;
    api.install(server);

    if (port == 0) port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port)) port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "cannot bind a loopback port\n");
        return 1;
    }
    std::printf("listening on %d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
