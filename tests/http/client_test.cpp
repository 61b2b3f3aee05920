#include "http/client.hpp"

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/log.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/proxy_free.hpp"
#include "support/raw_server.hpp"
#include "support/support.hpp"
#include "support/tls.hpp"

namespace vexmoor::http {
namespace {

using platform::Json;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::HttpServer;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

namespace log = platform::log;

using testing::LogCapture;
using testing::reply_json;

class ClientTest : public ::testing::Test {
protected:
    HttpClient client_for(const HttpServer& server, std::chrono::seconds timeout = 10s) {
        return HttpClient::create(server.url(), timeout).value();
    }

private:
    testing::ProxyFreeEnvironment no_proxy_;
};

TEST(UrlJoinTest, StripsEveryTrailingSlashOfTheBaseAndGluesThePathAsIs) {
    struct Case {
        std::string base, path, url;
    };
    const std::vector<Case> cases = {
        {"http://h", "/users", "http://h/users"},
        {"http://h/", "/users", "http://h/users"},
        {"http://h///", "/users", "http://h/users"},
        {"http://h", "users", "http://husers"},
        {"http://h/api/", "/users?page=2", "http://h/api/users?page=2"},
    };
    for (const auto& c : cases) {
        auto client = HttpClient::create(c.base, 5s).value();
        EXPECT_EQ(client.base_url(), c.base);
        EXPECT_EQ(client.request(Method::Get, c.path).url(), c.url);
    }
}

TEST_F(ClientTest, ReturnsStatusAndJsonBodyOfAnyStatusWithDefaultHeaders) {
    HttpServer server;
    server.route("GET", "/status/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
        reply_json(response, R"({"code":")" + request.matches[1].str() + "\"}",
                   std::stoi(request.matches[1]));
    });
    server.start();
    auto client = client_for(server);

    for (int status : {200, 404, 500}) {
        auto response = client.request(Method::Get, "/status/" + std::to_string(status)).send();
        ASSERT_TRUE(response.has_value()) << response.error().message();
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->body, Json({{"code", std::to_string(status)}}));
    }
    const auto received = server.requests().front();
    EXPECT_EQ(received.headers.find("Accept")->second, "*/*");
    EXPECT_EQ(received.headers.count("User-Agent"), 0u);
}

TEST_F(ClientTest, BodyThatIsNotJsonBecomesNullWithOneWarning) {
    struct Case {
        std::string name, content, content_type;
        Json body;
    };
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    const std::vector<Case> cases = {
        {"json-string", "\"ok\"", "application/json", Json("ok")},
        {"number", "42", "application/json", Json(42)},
        {"text", "hello", "text/plain", Json()},
        {"empty", "", "application/json", Json()},
        {"too-deep", deep, "application/json", Json()},
    };
    HttpServer server;
    for (const auto& c : cases)
        server.route("GET", "/" + c.name, [c](const httplib::Request&, httplib::Response& response) {
            response.set_content(c.content, c.content_type);
        });
    server.start();
    auto client = client_for(server);

    for (const auto& c : cases) {
        LogCapture capture("warn");
        auto response = client.request(Method::Get, "/" + c.name).send();
        const std::string logged = capture.text();
        ASSERT_TRUE(response.has_value()) << c.name;
        EXPECT_EQ(response->status, 200) << c.name;
        EXPECT_EQ(response->body, c.body) << c.name;
        const std::string warning =
            " WARN Failed to parse response body as JSON: error decoding response body\n";
        EXPECT_EQ(logged, c.body.is_null() ? warning : "") << c.name;
    }
}

TEST_F(ClientTest, NoContentAndHeadResponsesHaveANullBodyAndWarn) {
    HttpServer server;
    server.route("DELETE", "/item",
                 [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    server.route("GET", "/item", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"id":1})");
    });
    server.start();
    auto client = client_for(server);

    for (auto [method, status] : {std::pair{Method::Delete, 204}, std::pair{Method::Head, 200}}) {
        LogCapture capture("warn");
        auto response = client.request(method, "/item").send();
        EXPECT_THAT(capture.text(),
                    HasSubstr("Failed to parse response body as JSON: error decoding response body"));
        ASSERT_TRUE(response.has_value()) << method_name(method);
        EXPECT_EQ(response->status, status);
        EXPECT_TRUE(response->body.is_null());
    }
    EXPECT_EQ(server.requests().back().method, "HEAD");
}

TEST_F(ClientTest, EncodesTheUrlAndAppendsTheQueryFormEncodedAfterTheEndpointsOwnQuery) {
    struct Case {
        std::string endpoint;
        QueryMap query;
        // Nothing: the send fails and no request arrives.
        std::optional<std::string> target;
    };
    const std::vector<Case> cases = {
        {"/echo?a=1", {{"b", "2"}}, "/echo?a=1&b=2"},
        {"/echo?a=1&", {{"b", "2"}}, "/echo?a=1&b=2"},
        {"/echo", {{"b", "2"}, {"a", "1"}}, "/echo?a=1&b=2"},
        {"/echo", {{"q", "a b&c=d/\u00e9"}}, "/echo?q=a+b%26c%3Dd%2F%C3%A9"},
        {"/echo?a=1", {}, "/echo?a=1"},
        {"/echo?", {{"b", "2"}}, "/echo?b=2"},
        {"/echo?q=a b\u00e9", {{"b", "2"}}, "/echo?q=a%20b%C3%A9&b=2"},
        {"/echo?q=%20{\"x\"}", {}, "/echo?q=%20%7B%22x%22%7D"},
        // A NUL would end the URL where libcurl reads it.
        {std::string("/echo\0/x", 8), {}, "/echo%00/x"},
        {"/echo\x01\x1f\x7f?q=\ta\r\n", {}, "/echo%01%1F%7F?q=%09a%0D%0A"},
        // On a base URL without a path the NUL lands in the port, which must
        // not end the URL there and send the request to "/".
        {std::string("\0/x", 3), {}, std::nullopt},
    };
    HttpServer server;
    server.route("GET", ".*",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.start();
    auto client = client_for(server);

    for (const auto& c : cases) {
        const auto before = server.requests().size();
        const auto sent = client.send("GET", c.endpoint, {}, c.query, std::nullopt);
        ASSERT_EQ(sent.has_value(), c.target.has_value()) << c.endpoint;
        const auto requests = server.requests();
        if (!c.target) {
            EXPECT_EQ(requests.size(), before) << c.endpoint;
            continue;
        }
        ASSERT_EQ(requests.size(), before + 1) << c.endpoint;
        EXPECT_EQ(requests.back().target, *c.target) << c.endpoint;
    }
}

TEST_F(ClientTest, SendsTheBodyAsSortedCompactJsonKeepingAnyContentType) {
    struct Case {
        HeaderMap headers;
        std::string content_type;
        std::size_t padding = 0;
    };
    const std::vector<Case> cases = {
        {{}, "application/json"},
        {{{"Content-Type", "text/plain"}}, "text/plain"},
        {{{"content-type", "text/plain"}}, "text/plain"},
        // Large enough for libcurl to ask for "100 Continue" and wait for it.
        {{}, "application/json", 2 << 20},
    };
    HttpServer server;
    server.route("POST", "/users", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, "{}", 201);
    });
    server.start();
    auto client = client_for(server);
    for (const auto& c : cases) {
        Json body = Json::parse(R"({"name":"Ada","age":36,"tags":[1.0,"x"]})");
        const std::string pad(c.padding, 'x');
        if (c.padding > 0) body["pad"] = pad;
        auto response = client.send("post", "/users", c.headers, {}, body);
        ASSERT_TRUE(response.has_value()) << response.error().message();
        EXPECT_EQ(response->status, 201);
        const auto received = server.requests().back();
        const std::string padded = c.padding > 0 ? R"("pad":")" + pad + "\"," : "";
        EXPECT_EQ(received.body, R"({"age":36,"name":"Ada",)" + padded + R"("tags":[1.0,"x"]})");
        EXPECT_EQ(received.headers.count("Content-Type"), 1u);
        EXPECT_EQ(received.headers.find("Content-Type")->second, c.content_type);
        EXPECT_EQ(received.headers.count("Expect"), 0u);
    }
}

TEST_F(ClientTest, EveryMethodGoesOutAsItselfWithOrWithoutABody) {
    HttpServer server;
    server.route("*", "/any",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.start();
    auto client = client_for(server);

    // cpp-httplib does not read a body sent with GET or OPTIONS, so those go without.
    const std::vector<std::pair<Method, bool>> cases = {
        {Method::Get, false},    {Method::Options, false}, {Method::Post, false},  {Method::Post, true},
        {Method::Put, false},    {Method::Put, true},      {Method::Patch, false}, {Method::Patch, true},
        {Method::Delete, false}, {Method::Delete, true},
    };
    for (const auto& [method, with_body] : cases) {
        auto builder = client.request(method, "/any");
        if (with_body) builder.json(Json{{"k", "v"}});
        ASSERT_TRUE(std::move(builder).send().has_value());
        const auto received = server.requests().back();
        EXPECT_EQ(received.method, method_name(method));
        EXPECT_EQ(received.body, with_body ? R"({"k":"v"})" : "") << method_name(method);
        // libcurl would otherwise label a bodiless POST as a form.
        EXPECT_EQ(received.headers.count("Content-Type"), with_body ? 1u : 0u) << method_name(method);
        EXPECT_EQ(received.headers.count("Expect"), 0u);
    }
}

TEST_F(ClientTest, AddsHeadersSoKeysDifferingInCaseBothGoOut) {
    HttpServer server;
    server.route("GET", "/h",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.start();
    auto client = client_for(server);

    ASSERT_TRUE(client.send("GET", "/h", {{"X-Token", "one"}, {"x-token", "two"}}, {}, std::nullopt));
    const auto received = server.requests().back();
    std::multiset<std::string> values;
    for (auto [it, end] = received.headers.equal_range("x-token"); it != end; ++it) values.insert(it->second);
    EXPECT_EQ(values, (std::multiset<std::string>{"one", "two"}));
}

// cpp-httplib drops a header whose value is empty before a handler could see
// it, so the head is read as it came over the wire.
TEST_F(ClientTest, AHeaderWithAnEmptyValueGoesOutAsItsNameAndAColon) {
    testing::RawTcpServer server([](testing::RawConnection& connection, const std::string&) {
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        return testing::AfterReply::Close;
    });
    auto client = HttpClient::create(server.url(), 10s).value();
    ASSERT_TRUE(client.send("GET", "/h", {{"X-Empty", ""}, {"X-Full", "v"}}, {}, std::nullopt).has_value());
    ASSERT_EQ(server.heads().size(), 1u);
    EXPECT_THAT(server.heads().front(), HasSubstr("\r\nX-Empty:\r\n"));
    EXPECT_THAT(server.heads().front(), HasSubstr("\r\nX-Full: v\r\n"));
}

TEST_F(ClientTest, RefusesHeadersThatCouldInjectLinesBeforeSendingAnything) {
    struct Case {
        std::string name, value, named;
    };
    const std::vector<Case> cases = {
        {"X-Note", "a\r\nX-Injected: yes", "`X-Note`"},
        {"X-Note", "a\nb", "`X-Note`"},
        {"X-Note", std::string("a\0b", 3), "`X-Note`"},
        {"X-Evil\r\nX-Injected", "yes", "`X-Evil\\r\\nX-Injected`"},
        {"Bad Name", "v", "`Bad Name`"},
        {"", "v", "``"},
    };
    HttpServer server;
    server.route("*", ".*",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.start();
    auto client = client_for(server);

    for (const auto& c : cases) {
        auto response = client.send("GET", "/h", {{c.name, c.value}}, {}, std::nullopt);
        ASSERT_FALSE(response.has_value()) << c.name;
        EXPECT_EQ(response.error().kind(), ErrorKind::Http);
        EXPECT_THAT(response.error().message(), StartsWith("HTTP error: error sending request for url (" +
                                                           server.url("/h") + "): invalid "));
        EXPECT_THAT(response.error().message(), HasSubstr(c.named));
        EXPECT_THAT(response.error().message(), Not(HasSubstr("yes")));
    }
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(ClientTest, AnInvalidMethodSendsNothing) {
    HttpServer server;
    server.start();
    auto client = client_for(server);
    auto response = client.send("FETCH", "/x", {}, {}, std::nullopt);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().message(), "Configuration error: Invalid HTTP method: FETCH");
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(ClientTest, ARefusedConnectionIsAnHttpErrorNamingTheUrl) {
    int port = 0;
    {
        HttpServer closed;
        port = closed.start().port();
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    auto client = HttpClient::create(base, 5s).value();
    auto response = client.send("GET", "/x", {}, {{"q", "1"}}, std::nullopt);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind(), ErrorKind::Http);
    EXPECT_THAT(response.error().message(),
                StartsWith("HTTP error: error sending request for url (" + base + "/x?q=1): "));
    EXPECT_GT(response.error().message().size(),
              ("HTTP error: error sending request for url (" + base + "/x?q=1): ").size());

    auto with_password =
        HttpClient::create("http://ada:pa55word@127.0.0.1:" + std::to_string(port), 5s).value();
    auto refused = with_password.request(Method::Get, "/x").send();
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error().message(),
                StartsWith("HTTP error: error sending request for url (http://ada:***@127.0.0.1:" +
                           std::to_string(port) + "/x): "));
}

TEST_F(ClientTest, FollowsRedirectsButNotForever) {
    HttpServer server;
    server.route("GET", "/old",
                 [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/new"); });
    server.route("GET", "/new", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"moved":true})");
    });
    server.route("GET", "/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/loop");
    });
    server.start();
    auto client = client_for(server);

    auto moved = client.request(Method::Get, "/old").send();
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->body, Json({{"moved", true}}));

    const auto before = server.requests().size();
    auto loop = client.request(Method::Get, "/loop").send();
    ASSERT_FALSE(loop.has_value());
    EXPECT_THAT(loop.error().message(),
                StartsWith("HTTP error: error sending request for url (" + server.url("/loop") + "): "));
    EXPECT_THAT(loop.error().message(), HasSubstr("too many redirects"));
    EXPECT_EQ(server.requests().size() - before, 11u);  // the request and ten redirects followed
}

TEST_F(ClientTest, ARedirectTurnsIntoAGetWhereItAsksForOneAndRepeatsTheRequestOtherwise) {
    struct Case {
        Method method;
        int status;
        std::string method_after;
        bool body_after;
        HeaderMap headers = {};
    };
    // The request's own description of its body, in any letter case.
    const HeaderMap body_headers = {{"content-type", "text/plain"}, {"Content-Encoding", "identity"}};
    const std::vector<Case> cases = {
        {Method::Post, 303, "GET", false},
        {Method::Put, 303, "GET", false},
        {Method::Patch, 303, "GET", false},
        {Method::Delete, 303, "GET", false},
        {Method::Head, 303, "HEAD", false},
        {Method::Post, 301, "GET", false},
        {Method::Post, 302, "GET", false},
        {Method::Put, 301, "PUT", true},
        {Method::Delete, 302, "DELETE", true},
        {Method::Patch, 307, "PATCH", true},
        {Method::Post, 308, "POST", true},
        {Method::Post, 303, "GET", false, body_headers},
        {Method::Post, 307, "POST", true, body_headers},
    };
    HttpServer server;
    server.route("*", "/from/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
        response.set_header("Location", "/to");
    });
    server.route("*", "/to",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.start();
    auto client = client_for(server);

    for (const auto& c : cases) {
        const std::string label = std::string(method_name(c.method)) + " " + std::to_string(c.status);
        auto builder = client.request(c.method, "/from/" + std::to_string(c.status));
        if (c.method != Method::Head) builder.json(Json{{"k", "v"}});
        for (const auto& [name, value] : c.headers) builder.header(name, value);
        auto response = std::move(builder).send();
        ASSERT_TRUE(response.has_value()) << label << ": " << response.error().message();
        EXPECT_EQ(response->status, 200) << label;
        const auto received = server.requests().back();
        EXPECT_EQ(received.target, "/to") << label;
        EXPECT_EQ(received.method, c.method_after) << label;
        EXPECT_EQ(received.body, c.body_after ? R"({"k":"v"})" : "") << label;
        EXPECT_EQ(received.headers.count("Content-Type"), c.body_after ? 1u : 0u) << label;
        EXPECT_EQ(received.headers.count("Content-Encoding"), c.body_after && !c.headers.empty() ? 1u : 0u)
            << label;
    }
}

TEST_F(ClientTest, CredentialsStayWithTheOriginTheyWereMeantFor) {
    HttpServer other;
    other.route("GET", "/landing",
                [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    other.start();
    HttpServer server;
    server.route("GET", "/landing",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.route("GET", "/to", [](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect(request.get_param_value("where"));
    });
    server.start();
    auto client = client_for(server);
    const HeaderMap headers = {{"authorization", "Bearer t"},
                               {"Cookie", "s=1"},
                               {"Proxy-Authorization", "Basic p"},
                               {"X-Auth-Token", "secret"},
                               {"X-Api-Key", "k"}};
    const HeaderNames credentials = {"x-auth-token"};
    const std::vector<std::string> credential_names = {"Authorization", "Cookie", "Proxy-Authorization",
                                                       "X-Auth-Token"};

    struct Case {
        std::string name, location;
        const HttpServer& landing;
        bool same_origin;
    };
    const std::string port = std::to_string(server.port());
    const std::vector<Case> cases = {
        {"path only", "/landing", server, true},
        {"same origin spelt out", "http://127.0.0.1:" + port + "/landing", server, true},
        {"host in capitals", "HTTP://127.0.0.1:" + port + "/landing", server, true},
        {"another port", other.url("/landing"), other, false},
        {"another host name", "http://localhost:" + port + "/landing", server, false},
    };
    for (const auto& c : cases) {
        const auto before = c.landing.requests().size();
        ASSERT_TRUE(client.send("GET", "/to", headers, {{"where", c.location}}, std::nullopt, credentials)
                        .has_value())
            << c.name;
        ASSERT_GT(c.landing.requests().size(), before) << c.name;
        const auto landed = c.landing.requests().back();
        EXPECT_EQ(landed.target, "/landing") << c.name;
        for (const auto& name : credential_names)
            EXPECT_EQ(landed.headers.count(name), c.same_origin ? 1u : 0u) << c.name << ": " << name;
        EXPECT_EQ(landed.headers.count("X-Api-Key"), 1u) << c.name;
    }
}

TEST_F(ClientTest, AServerSlowerThanTheTimeoutFailsTheSend) {
    HttpServer server;
    server.route("GET", "/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(1500ms);
        reply_json(response, "{}");
    });
    server.start();
    auto client = client_for(server, 1s);

    const auto start = std::chrono::steady_clock::now();
    auto response = client.request(Method::Get, "/slow").send();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(response.has_value());
    EXPECT_THAT(response.error().message(),
                StartsWith("HTTP error: error sending request for url (" + server.url("/slow") + "): "));
    EXPECT_THAT(response.error().message(), HasSubstr("timed out"));
    EXPECT_LT(elapsed, 1400ms);
}

TEST_F(ClientTest, TheTimeoutCoversEveryRedirectTogether) {
    HttpServer server;
    server.route("GET", "/hop/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
        std::this_thread::sleep_for(400ms);
        response.set_redirect("/hop/" + std::to_string(std::stoi(request.matches[1]) + 1));
    });
    server.start();
    auto client = client_for(server, 1s);

    const auto start = std::chrono::steady_clock::now();
    auto response = client.request(Method::Get, "/hop/0").send();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(response.has_value());
    EXPECT_THAT(response.error().message(), HasSubstr("timed out"));
    EXPECT_LT(elapsed, 1400ms);
}

// Sends the head at once, then a JSON string of `size` letters in `pieces`
// parts with `pause` between them.
void stream_slowly(httplib::Response& response, std::size_t size, int pieces,
                   std::chrono::milliseconds pause) {
    const std::string body = "\"" + std::string(size, 'a') + "\"";
    const std::size_t piece = body.size() / static_cast<std::size_t>(pieces) + 1;
    response.set_content_provider(
        body.size(), "application/json",
        [body, piece, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset > 0) std::this_thread::sleep_for(pause);
            const std::size_t count = std::min(piece, body.size() - offset);
            return sink.write(body.data() + offset, count);
        });
}

TEST_F(ClientTest, DurationRunsToTheResponseHeadAndExcludesTheBody) {
    HttpServer server;
    server.route("GET", "/think", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(300ms);
        reply_json(response, "{}");
    });
    server.route("GET", "/stream", [](const httplib::Request&, httplib::Response& response) {
        stream_slowly(response, 1 << 20, 15, 100ms);
    });
    server.start();
    auto client = client_for(server);

    auto thinking = client.request(Method::Get, "/think").send();
    ASSERT_TRUE(thinking.has_value());
    EXPECT_GE(thinking->duration_ms, 300u);

    const auto start = std::chrono::steady_clock::now();
    auto streamed = client.request(Method::Get, "/stream").send();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(streamed.has_value());
    EXPECT_EQ(streamed->body, Json(std::string(1 << 20, 'a')));
    EXPECT_GE(elapsed, 1400ms);
    EXPECT_LT(streamed->duration_ms, 500u);
}

TEST_F(ClientTest, ATimeoutWhileReadingTheBodyKeepsTheResponseWithANullBody) {
    HttpServer server;
    server.route("GET", "/stream", [](const httplib::Request&, httplib::Response& response) {
        stream_slowly(response, 4096, 30, 100ms);
    });
    server.start();
    auto client = client_for(server, 1s);

    LogCapture capture("warn");
    auto response = client.request(Method::Get, "/stream").send();
    const std::string logged = capture.text();
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->body.is_null());
    EXPECT_LT(response->duration_ms, 500u);
    EXPECT_THAT(logged,
                StartsWith(" WARN Failed to parse response body as JSON: error reading response body: "));
    EXPECT_THAT(logged, HasSubstr("timed out"));
}

TEST_F(ClientTest, ATimeoutOfZeroSecondsFailsAtOnce) {
    HttpServer server;
    server.route("GET", "/silent", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(2s);
        reply_json(response, "{}");
    });
    server.start();
    auto client = client_for(server, 0s);

    const auto start = std::chrono::steady_clock::now();
    auto response = client.request(Method::Get, "/silent").send();
    ASSERT_FALSE(response.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(response.error().message(), "HTTP error: error sending request for url (" +
                                              server.url("/silent") +
                                              "): operation timed out: the timeout is 0 seconds");
}

// A body that never ends stops at the same limit while it is counted (see
// the download tests, which set a small one).
TEST_F(ClientTest, ABodyAnnouncedPastTheLimitFailsTheRequestAndALargeOneBelowItIsRead) {
    const std::string big_json = "\"" + std::string(50'000'000, 'a') + "\"";
    HttpServer server;
    server.route("GET", "/announced", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(max_response_body_bytes + 1, "application/json",
                                      [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    });
    server.route("GET", "/big", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(big_json, "application/json");
    });
    server.start();
    auto client = client_for(server, 60s);

    auto over = client.request(Method::Get, "/announced").send();
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message(), "HTTP error: error reading response body for url (" +
                                          server.url("/announced") +
                                          "): the response body is larger than the limit of 104857600 bytes");

    auto big = client.request(Method::Get, "/big").send();
    ASSERT_TRUE(big.has_value()) << big.error().message();
    ASSERT_TRUE(big->body.is_string());
    EXPECT_EQ(big->body.get_ref<const std::string&>().size(), 50'000'000u);
}

TEST_F(ClientTest, AHugeResponseHeaderIsNamedAsSuch) {
    HttpServer server;
    server.route("GET", "/huge", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Huge", std::string(2'000'000, 'h'));
        reply_json(response, "{}");
    });
    server.start();
    auto client = client_for(server);

    auto response = client.request(Method::Get, "/huge").send();
    ASSERT_FALSE(response.has_value());
    EXPECT_THAT(response.error().message(),
                StartsWith("HTTP error: error sending request for url (" + server.url("/huge") +
                           "): the response header is too large"));
}

// libcurl takes no URL past 8 000 000 bytes and builds no request head past
// 1 MiB. Nothing goes out then, not even the URL the handle held before; the
// message says which part to shorten and shows no more than 2 KiB of the URL.
TEST_F(ClientTest, ARequestTooLargeToSendSaysWhichPartAndShowsItsUrlCut) {
    HttpServer server;
    server.route("GET", ".*",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.start();
    auto client = client_for(server);
    ASSERT_TRUE(client.request(Method::Get, "/first").send().has_value());

    struct Case {
        std::string label, endpoint;
        HeaderMap headers;
        std::string reason;
    };
    const std::string past_option_limit = "/" + std::string(8'000'001, 'x');
    const std::string past_head_limit = "/" + std::string(2 << 20, 'x');
    const std::string token(1 << 20, 't');
    const auto url_reason = [&](const std::string& endpoint) {
        return "the request's URL is too large to send: it is " +
               std::to_string(server.url(endpoint).size()) + " bytes long";
    };
    const std::vector<Case> cases = {
        {"URL past the option limit", past_option_limit, {}, url_reason(past_option_limit)},
        {"URL past the request head", past_head_limit, {}, url_reason(past_head_limit)},
        {"header past the request head",
         "/h",
         {{"Authorization", "Bearer " + token}},
         "the request's headers are too large to send: they take " +
             std::to_string(std::string("Authorization: Bearer \r\n").size() + token.size()) + " bytes"},
    };
    for (const auto& c : cases) {
        auto response = client.send("GET", c.endpoint, c.headers, {}, std::nullopt);
        ASSERT_FALSE(response.has_value()) << c.label;
        ASSERT_LT(response.error().message().size(), 4096u) << c.label;
        const std::string url = server.url(c.endpoint);
        const std::string shown = url.size() <= 2048 ? url
                                                     : url.substr(0, 2048) + "\u2026[cut, " +
                                                           std::to_string(url.size()) + " bytes in all]";
        EXPECT_EQ(response.error().message(),
                  "HTTP error: error sending request for url (" + shown + "): " + c.reason)
            << c.label;
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ClientTest, SequentialRequestsShareOneConnection) {
    HttpServer server;
    server.route("GET", "/n",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "1"); });
    server.route("POST", "/n",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "2"); });
    server.start();
    auto client = client_for(server);

    for (int i = 0; i < 50; ++i) {
        auto response = client.send(i % 2 == 0 ? "GET" : "POST", "/n", {}, {}, Json{{"i", i}});
        ASSERT_TRUE(response.has_value()) << i;
    }
    EXPECT_EQ(server.requests().size(), 50u);
    EXPECT_EQ(server.connections(), 1u);
}

TEST_F(ClientTest, HonoursProxyVariablesInEitherCaseUnlessNoProxyMatches) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        bool proxied;
    };
    const std::vector<Case> cases = {
        {"upper", {{"HTTP_PROXY", "PROXY"}}, true},
        {"lower", {{"http_proxy", "PROXY"}}, true},
        {"all", {{"ALL_PROXY", "PROXY"}}, true},
        {"upper no_proxy", {{"HTTP_PROXY", "PROXY"}, {"NO_PROXY", "127.0.0.1"}}, false},
        {"upper lower no_proxy", {{"HTTP_PROXY", "PROXY"}, {"no_proxy", "example.com,127.0.0.1"}}, false},
        {"no_proxy elsewhere", {{"HTTP_PROXY", "PROXY"}, {"NO_PROXY", "example.com"}}, true},
        {"cgi", {{"HTTP_PROXY", "PROXY"}, {"REQUEST_METHOD", "GET"}}, false},
    };
    HttpServer target;
    target.route("GET", "/where", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"("direct")");
    });
    target.start();
    HttpServer proxy;
    proxy.route("GET", ".*", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"("proxy")");
    });
    proxy.start();

    for (const auto& c : cases) {
        std::vector<std::unique_ptr<testing::ScopedEnv>> env;
        for (const auto& [name, value] : c.env)
            env.push_back(std::make_unique<testing::ScopedEnv>(name, value == "PROXY" ? proxy.url() : value));
        auto client = client_for(target);
        auto response = client.request(Method::Get, "/where").send();
        ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error().message();
        EXPECT_EQ(response->body, Json(c.proxied ? "proxy" : "direct")) << c.name;
    }
    ASSERT_FALSE(proxy.requests().empty());
    EXPECT_EQ(proxy.requests().front().target, target.url("/where"));
}

class TlsTest : public ClientTest {
protected:
    testing::TempDir dir_;
    testing::TlsCertificate certificate_ = testing::make_loopback_certificate(dir_);
};

TEST_F(TlsTest, TrustsAPrivateCaGivenByFileOrDirectoryAndNothingElse) {
    // OpenSSL looks a CA up in a directory by the hash of its subject.
    const auto hash = testing::run_process(
        {"/usr/bin/openssl", "x509", "-noout", "-subject_hash", "-in", certificate_.certificate.string()});
    ASSERT_EQ(hash.status, 0) << hash.err;
    const auto ca_dir = dir_.path() / "ca";
    dir_.write("ca/" + hash.out.substr(0, hash.out.find('\n')) + ".0",
               testing::read_file(certificate_.certificate));

    HttpServer server(certificate_);
    server.route("GET", "/secure", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"tls":true})");
    });
    server.start();

    struct Case {
        std::string name;
        std::optional<std::string> file, dir;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"file", certificate_.certificate.string(), std::nullopt, true},
        {"dir", std::nullopt, ca_dir.string(), true},
        {"system store only", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        testing::ScopedEnv file("SSL_CERT_FILE", c.file);
        testing::ScopedEnv dir("SSL_CERT_DIR", c.dir);
        auto client = client_for(server);
        auto response = client.request(Method::Get, "/secure").send();
        if (c.trusted) {
            ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error().message();
            EXPECT_EQ(response->body, Json({{"tls", true}}));
        } else {
            ASSERT_FALSE(response.has_value()) << c.name;
            EXPECT_THAT(response.error().message(), StartsWith("HTTP error: error sending request for url (" +
                                                               server.url("/secure") + "): "));
        }
    }
}

// Whoever answers plain http on the way would get the request again, its
// body and credentials included, in clear text.
TEST_F(TlsTest, ARedirectFromHttpsToPlainHttpIsNotFollowed) {
    HttpServer plain;
    plain.route("*", ".*",
                [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    plain.start();
    HttpServer secure(certificate_);
    secure.route("*", "/from/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
        response.set_header("Location", request.get_param_value("where"));
    });
    secure.route("*", "/landing", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"("secure")");
    });
    secure.start();
    testing::ScopedEnv trust("SSL_CERT_FILE", certificate_.certificate.string());
    auto client = client_for(secure);

    for (const std::string status : {"301", "302", "303", "307", "308"}) {
        for (const auto& location : {plain.url("/landing"), secure.url("/landing")}) {
            auto builder = client.request(Method::Post, "/from/" + status);
            builder.query("where", location).header("Authorization", "Bearer s3cr3t").json(Json{{"k", "v"}});
            const std::string url = builder.url();
            auto response = std::move(builder).send();
            if (location.starts_with("https:")) {
                ASSERT_TRUE(response.has_value()) << status << ": " << response.error().message();
                EXPECT_EQ(response->body, Json("secure")) << status;
                continue;
            }
            ASSERT_FALSE(response.has_value()) << status;
            EXPECT_THAT(response.error().message(),
                        StartsWith("HTTP error: error sending request for url (" + url + "?where="))
                << status;
            EXPECT_THAT(response.error().message(), EndsWith("): refused to follow the redirect to " +
                                                             location + ": it leaves https for plain http"))
                << status;
        }
    }
    EXPECT_EQ(plain.connections(), 0u);
}

TEST_F(ClientTest, CurlDiagnosticsGoToTheirOwnTargetWithoutSecrets) {
    HttpServer server;
    server.route("GET", ".*",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.start();
    const HeaderMap headers = {{"Authorization", "Bearer s3cr3t-token"}};

    {
        LogCapture capture("vexmoor=debug");
        auto client = client_for(server);
        ASSERT_TRUE(client.send("GET", "/quiet", headers, {}, std::nullopt));
        EXPECT_EQ(capture.text(), "");
    }
    // libcurl names the proxy it took from the environment, credentials and all.
    testing::ScopedEnv proxy("http_proxy", "http://user:hunter2@127.0.0.1:" + std::to_string(server.port()));
    LogCapture capture("debug");
    auto client = client_for(server);
    ASSERT_TRUE(client.send("GET", "/loud", headers, {}, Json{{"password", "pa55"}}));
    const std::string logged = capture.text();
    EXPECT_THAT(logged, HasSubstr("DEBUG "));
    EXPECT_THAT(logged, HasSubstr("127.0.0.1"));
    for (const char* secret : {"s3cr3t-token", "hunter2", "pa55"})
        EXPECT_THAT(logged, Not(HasSubstr(secret)));
}

}  // namespace
}  // namespace vexmoor::http
