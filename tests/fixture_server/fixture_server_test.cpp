/*
 * Starts the fixture server binary as a child process and checks its routes through HttpClient, as
 * the end-to-end tests rely on them. Because gtest builds a new fixture for each test, every
 * TEST_F gets a fresh server, with fresh tokens and a fresh user list. send() turns transport
 * failures into non-fatal failures, so later checks still run. Each test logs in first to get a
 * token for guarded routes. The options tests start their own server, or run the binary directly,
 * to check its command-line handling.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/client.hpp"
#include "support/http_server.hpp"
#include "support/support.hpp"

namespace vexmoor {
namespace {

using http::HttpClient;
using platform::Json;
using testing::FixtureServerProcess;
using namespace std::chrono_literals;

// The fixture's routes as the end-to-end tests rely on them.
class FixtureServerTest : public ::testing::Test {
protected:
    testing::ScopedEnv no_proxy_{"NO_PROXY", "127.0.0.1"};
    FixtureServerProcess server_;
    // Relies on server_ being constructed before it, so url() already names the bound port.
    HttpClient client_ = HttpClient::create(server_.url(), 10s).value();

    // client_.send takes query before body, which this wrapper swaps. On a transport error it
    // returns an empty HttpResponse, so the caller's status checks fail instead of dereferencing
    // nothing.
    http::HttpResponse send(std::string_view method, std::string_view endpoint,
                            const http::HeaderMap& headers = {},
                            const std::optional<Json>& body = std::nullopt,
                            const http::QueryMap& query = {}) {
        auto response = client_.send(method, endpoint, headers, query, body);
        EXPECT_TRUE(response.has_value()) << endpoint << ": " << response.error().message();
        return response.has_value() ? std::move(*response) : http::HttpResponse{};
    }

    // Checks that the token appears both at top level and under "data", then returns it.
    std::string login() {
        auto response = send("POST", "/auth/login", {}, Json{{"username", "demo"}, {"password", "secret"}});
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body["expires_in"], 3600);
        EXPECT_EQ(response.body["data"], Json({{"token", response.body["token"]}, {"expires_in", 3600}}));
        return response.body["token"].get<std::string>();
    }
};

TEST_F(FixtureServerTest, LoginGuardsTheUsers) {
    const std::string token = login();
    EXPECT_FALSE(token.empty());
    // A second login must give a different token.
    EXPECT_NE(login(), token);

    struct Case {
        std::string name;
        http::HeaderMap headers;
        int status;
    };
    for (const auto& c : std::vector<Case>{{"no token", {}, 401},
                                           {"wrong token", {{"Authorization", "Bearer nope"}}, 401},
                                           {"token", {{"Authorization", "Bearer " + token}}, 200}}) {
        // Each header case is tried on both the list and single-user routes.
        for (const std::string endpoint : {"/users", "/users/1"}) {
            auto users = send("GET", endpoint, c.headers);
            EXPECT_EQ(users.status, c.status) << c.name << " " << endpoint;
            if (c.status == 401) {
                EXPECT_EQ(users.body, Json({{"error", "unauthorized"}})) << c.name;
            }
        }
        // With a valid token the post creates a user and gives 201; otherwise it gives 401.
        EXPECT_EQ(send("POST", "/users", c.headers, Json{{"name", "Lin"}}).status,
                  c.status == 200 ? 201 : 401);
    }

    auto rejected = send("POST", "/auth/login", {}, Json{{"username", "demo"}, {"password", "wrong"}});
    EXPECT_EQ(rejected.status, 401);
    EXPECT_EQ(rejected.body, Json({{"error", "invalid credentials"}}));
}

// The case order matters: the POST creates id 3 because two users exist at start, and the next
// case reads it back. Item 4's price is 4 × 1.5 = 6.0. The plain-text and 204 replies are expected
// to compare equal to an empty Json().
TEST_F(FixtureServerTest, ServesTheDocumentedRoutes) {
    const http::HeaderMap auth = {{"Authorization", "Bearer " + login()}};
    struct Case {
        std::string method, endpoint;
        std::optional<Json> body;
        int status;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"GET", "/health", std::nullopt, 200, {{"status", "ok"}, {"version", "1.0.0"}}},
        {"GET", "/users/1", std::nullopt, 200, {{"id", 1}, {"name", "Ada"}, {"email", "ada@example.com"}}},
        {"GET", "/users/99", std::nullopt, 404, {{"error", "not found"}}},
        {"POST", "/users", Json{{"name", "Lin"}}, 201, {{"id", 3}, {"name", "Lin"}}},
        {"GET", "/users/3", std::nullopt, 200, {{"id", 3}, {"name", "Lin"}}},
        {"GET", "/items/4", std::nullopt, 200, {{"id", 4}, {"name", "item 4"}, {"price", 6.0}}},
        {"GET", "/slow?ms=50", std::nullopt, 200, {{"ok", true}}},
        {"GET", "/text", std::nullopt, 200, Json()},
        {"GET", "/status/418", std::nullopt, 418, {{"status", 418}}},
        {"GET", "/status/204", std::nullopt, 204, Json()},
    };
    for (const auto& c : cases) {
        auto response = send(c.method, c.endpoint, auth, c.body);
        EXPECT_EQ(response.status, c.status) << c.endpoint;
        EXPECT_EQ(response.body, c.expected) << c.endpoint;
    }
    // Here ms goes in the query map instead of the endpoint, and the measured duration must cover
    // the requested wait.
    EXPECT_GE(send("GET", "/slow", {}, std::nullopt, {{"ms", "200"}}).duration_ms, 200u);
}

// The query is taken from the endpoint text, header names come back lower-cased, and the client's
// JSON body adds content-type application/json.
TEST_F(FixtureServerTest, EchoesTheRequest) {
    auto response = send("PUT", "/echo?x=1", {{"X-Trace", "t1"}}, Json::parse(R"({"k":[1,2]})"));
    EXPECT_EQ(response.body["method"], "PUT");
    EXPECT_EQ(response.body["path"], "/echo");
    EXPECT_EQ(response.body["query"], Json({{"x", "1"}}));
    EXPECT_EQ(response.body["headers"]["x-trace"], "t1");
    EXPECT_EQ(response.body["headers"]["content-type"], "application/json");
    EXPECT_EQ(response.body["body"], Json::parse(R"({"k":[1,2]})"));
}

// client_ still holds its keep-alive connection from /health, yet stop() must report exit status 0
// within five seconds.
TEST_F(FixtureServerTest, StopsCleanlyOnSigtermWhileAClientKeepsItsConnection) {
    send("GET", "/health");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// A server with its own credentials must reject the default demo/secret and accept the ones it was
// given.
TEST(FixtureServerOptionsTest, TakesCredentialsFromItsArguments) {
    testing::ScopedEnv no_proxy("NO_PROXY", "127.0.0.1");
    FixtureServerProcess server({"--username", "root", "--password", "hunter2"});
    auto client = HttpClient::create(server.url(), 10s).value();
    for (auto [username, password, status] :
         {std::tuple{"demo", "secret", 401}, std::tuple{"root", "hunter2", 200}}) {
        auto response =
            client.send("POST", "/auth/login", {}, {}, Json{{"username", username}, {"password", password}});
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, status) << username;
    }
}

// Each argv must exit with status 2, print usage to stderr and write nothing to stdout: an unknown
// flag, a flag without its value, a non-numeric port and a port above 65535.
TEST(FixtureServerOptionsTest, RejectsUnknownArguments) {
    const std::string binary = testing::fixture_server_binary();
    for (const auto& argv : std::vector<std::vector<std::string>>{{binary, "--bogus", "1"},
                                                                  {binary, "--port"},
                                                                  {binary, "--port", "x"},
                                                                  {binary, "--port", "70000"}}) {
        auto result = testing::run_process(argv);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, ::testing::HasSubstr("usage:"));
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
}  // namespace vexmoor
