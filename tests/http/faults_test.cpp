// The client against servers that misbehave: broken HTTP from raw sockets,
// TLS servers that must not be trusted, and real servers from the system
// (nginx for HTTP/2, tinyproxy for CONNECT).
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/client.hpp"
#include "support/daemons.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/proxy_free.hpp"
#include "support/raw_server.hpp"
#include "support/support.hpp"
#include "support/tls.hpp"

namespace vexmoor::http {
namespace {

using platform::Json;
using testing::AfterReply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::HttpServer;
using ::testing::IsEmpty;
using testing::LogCapture;
using ::testing::Not;
using testing::RawConnection;
using testing::RawTcpServer;
using testing::reply_json;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// A body failure keeps the status, nulls the body and logs this prefix followed by the reason.
constexpr std::string_view body_warning =
    " WARN Failed to parse response body as JSON: error reading response body: ";

// Plays `bytes` as the whole answer to every request, then closes.
RawTcpServer::Script answer_then_close(std::string bytes) {
    // The request head is ignored; closing after the bytes gives the client end-of-file at that
    // point.
    return [bytes = std::move(bytes)](RawConnection& connection, const std::string&) {
        connection.send(bytes);
        return AfterReply::Close;
    };
}

// Plays `bytes`, then keeps the connection open without another byte.
RawTcpServer::Script answer_then_stall(std::string bytes) {
    // The connection stays open and silent, so only the client's timeout can end the read.
    return [bytes = std::move(bytes)](RawConnection& connection, const std::string&) {
        connection.send(bytes);
        connection.hold_until_closed();
        return AfterReply::Close;
    };
}

std::string json_head(std::string_view framing) {
    // `framing` is one header line without its line ending; this adds the ending and the blank
    // line that closes the head.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + std::string(framing) + "\r\n\r\n";
}

class FaultTest : public ::testing::Test {
protected:
    // The value() call makes the test fail outright if the client cannot be created; the timeout
    // defaults to five seconds.
    static HttpClient client_for(const std::string& base_url, std::chrono::seconds timeout = 5s) {
        return HttpClient::create(base_url, timeout).value();
    }

private:
    testing::ProxyFreeEnvironment no_proxy_;
};

TEST_F(FaultTest, ABodyCutShortKeepsTheStatusWithANullBodyAndOneWarning) {
    struct Case {
        std::string name;
        std::string answer;
        std::string reason;
    };
    // The byte counts are traced as follows. `{"partial":` is 11 of 100 announced bytes, leaving
    // 89. `{"a":1}` is 7 of 14, leaving 7. The reasons are the transfer library's own texts.
    const std::vector<Case> cases = {
        {"closed mid-body", json_head("Content-Length: 100") + R"({"partial":)",
         "transfer closed with 89 bytes remaining to read"},
        {"longer Content-Length than sent", json_head("Content-Length: 14") + R"({"a":1})",
         "transfer closed with 7 bytes remaining to read"},
        {"chunked, closed before the last chunk",
         json_head("Transfer-Encoding: chunked") + "7\r\n{\"a\":1}\r\n",
         "transfer closed with outstanding read data remaining"},
        {"chunk size not hexadecimal", json_head("Transfer-Encoding: chunked") + "zz\r\n{}\r\n0\r\n\r\n",
         "Illegal or missing hexadecimal sequence in chunked-encoding"},
        {"chunk longer than its size",
         json_head("Transfer-Encoding: chunked") + "3\r\n{\"a\":1}\r\n0\r\n\r\n",
         "Malformed encoding found in chunked-encoding"},
        {"chunk size too long", json_head("Transfer-Encoding: chunked") + "1000000000000000000\r\n{}",
         "Too long hexadecimal number in chunked-encoding"},
    };
    // Each case gets its own server, so one case's connection cannot carry into the next.
    for (const auto& c : cases) {
        RawTcpServer server(answer_then_close(c.answer));
        auto client = client_for(server.url());
        // Capture starts after the client is created, so the text holds only what the send logged.
        LogCapture capture("warn");
        auto response = client.request(Method::Get, "/cut").send();
        const std::string logged = capture.text();
        ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error().message();
        EXPECT_EQ(response->status, 200) << c.name;
        EXPECT_TRUE(response->body.is_null()) << c.name;
        // Exactly one warning line is expected, with nothing before or after it.
        EXPECT_EQ(logged, std::string(body_warning) + c.reason + "\n") << c.name;
    }
}

TEST_F(FaultTest, ABodyThatStopsComingEndsAtTheTimeout) {
    for (const std::string framing : {"Content-Length: 100", "Transfer-Encoding: chunked"}) {
        // In the chunked case, "b" announces 11 bytes, and exactly the 11 bytes of `{"partial":`
        // follow; either way the body is left unfinished.
        const std::string start = framing.starts_with("Content") ? R"({"partial":)" : "b\r\n{\"partial\":";
        RawTcpServer server(answer_then_stall(json_head(framing) + start));
        auto client = client_for(server.url(), 1s);
        LogCapture capture("warn");
        const auto began = std::chrono::steady_clock::now();
        auto response = client.request(Method::Get, "/stall").send();
        const auto elapsed = std::chrono::steady_clock::now() - began;
        const std::string logged = capture.text();
        ASSERT_TRUE(response.has_value()) << framing << ": " << response.error().message();
        EXPECT_EQ(response->status, 200) << framing;
        EXPECT_TRUE(response->body.is_null()) << framing;
        EXPECT_THAT(logged, StartsWith(body_warning)) << framing;
        EXPECT_THAT(logged, HasSubstr("timed out")) << framing;
        // The timeout is one second; 2.5 seconds leaves room for slow machines while still
        // catching a read that waits for the server.
        EXPECT_LT(elapsed, 2500ms) << framing;
    }
}

// A server that says less than it sends must not get its surplus read as the
// answer to the next request on the same connection.
TEST_F(FaultTest, BytesBeyondTheContentLengthAreNotTheNextResponse) {
    // The first answer carries a complete second response after its 7 announced bytes. The server
    // then keeps the connection for the next request.
    RawTcpServer server([](RawConnection& connection, const std::string& head) {
        if (testing::request_target(head) == "/first") {
            connection.send(json_head("Content-Length: 7") + R"({"a":1})" +
                            "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n\"spoofed\"");
        } else {
            connection.send(json_head("Content-Length: 6") + R"("real")");
        }
        // Keeping the connection invites the client to reuse it, which is the point where the
        // surplus could be mistaken for the second answer.
        return AfterReply::ReadNextRequest;
    });
    auto client = client_for(server.url());

    auto first = client.request(Method::Get, "/first").send();
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(first->body, Json({{"a", 1}}));
    auto second = client.request(Method::Get, "/second").send();
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_EQ(second->body, Json("real"));
    // Both requests reached the server, so the second answer was really fetched rather than taken
    // from the surplus.
    ASSERT_EQ(server.heads().size(), 2u);
}

TEST_F(FaultTest, AServerThatNeverCompletesItsHeadFailsTheSendAtTheTimeout) {
    struct Case {
        std::string name;
        std::string answer;
    };
    // Each of these stalls before the head is complete, so the whole send fails, unlike a stall in
    // the body.
    const std::vector<Case> cases = {
        {"silent", ""},
        {"half a status line", "HTTP/1.1 20"},
        {"head without its blank line", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"},
    };
    for (const auto& c : cases) {
        RawTcpServer server(answer_then_stall(c.answer));
        auto client = client_for(server.url(), 1s);
        const auto began = std::chrono::steady_clock::now();
        auto response = client.request(Method::Get, "/silent").send();
        const auto elapsed = std::chrono::steady_clock::now() - began;
        ASSERT_FALSE(response.has_value()) << c.name;
        EXPECT_THAT(response.error().message(),
                    StartsWith("HTTP error: error sending request for url (" + server.url("/silent") +
                               "): Operation timed out after "))
            << c.name;
        // libcurl counts the time left in whole milliseconds, rounded
        // towards zero, so its timer may fire up to one early.
        EXPECT_GE(elapsed, 1000ms - 1ms) << c.name;
        // The upper bound shows the timer, not the server, ended the wait.
        EXPECT_LT(elapsed, 2500ms) << c.name;
    }
}

TEST_F(FaultTest, TenThousandResponseHeadersAreReadAndTheBodyKept) {
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // The lines are 24 to 27 bytes each: 230000 fixed bytes plus 38890 digits, so the head is
    // 268890 bytes long.
    for (int i = 0; i < 10000; ++i) answer += "X-Filler-" + std::to_string(i) + ": some value\r\n";
    answer += "Content-Length: 11\r\n\r\n{\"ok\":true}";
    RawTcpServer server(answer_then_close(answer));
    auto client = client_for(server.url());

    auto response = client.request(Method::Get, "/many").send();
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, Json({{"ok", true}}));
}

// Without a cap the client would read all that the server sends and then
// time out.
TEST_F(FaultTest, AnEndlessBodyStopsAtTheBodyCap) {
    constexpr std::size_t mebibyte = 1 << 20;
    // Somewhat more than the cap, so that a client without one does not take
    // all memory before the test gives up on it.
    constexpr std::size_t sent_at_most = 120 * mebibyte;
    RawTcpServer server([](RawConnection& connection, const std::string&) {
        // The chunk size 10000 is hexadecimal, so each chunk carries 65536 spaces.
        const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
        // The first chunk is a single "[" so the body starts as JSON; a failed send means the
        // client has hung up, and the script stops.
        if (!connection.send(json_head("Transfer-Encoding: chunked") + "1\r\n[\r\n"))
            return AfterReply::Close;
        // 120 MiB in 64 KiB chunks is 1920 chunks, unless the client closes first.
        for (std::size_t sent = 0; sent < sent_at_most; sent += 0x10000)
            if (!connection.send(chunk)) return AfterReply::Close;
        // After the last chunk the connection stays open, so only the cap or the timeout can end
        // the read.
        connection.hold_until_closed();
        return AfterReply::Close;
    });
    auto client = client_for(server.url(), 10s);

    const auto began = std::chrono::steady_clock::now();
    auto response = client.request(Method::Get, "/endless").send();
    const auto elapsed = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(response.has_value()) << "status " << response->status;
    // The cap is 104857600 bytes, which is 100 MiB, below the 120 MiB the server would send.
    EXPECT_EQ(response.error().message(),
              "HTTP error: error reading response body for url (" + server.url("/endless") +
                  "): the response body is larger than the limit of 104857600 bytes");
    // Finishing under the 10-second timeout shows the cap, not the timeout, ended the request.
    EXPECT_LT(elapsed, 10s);
}

class TlsFaultTest : public FaultTest {
protected:
    testing::TempDir dir_;
    // This is declared after dir_ because the authority is constructed from it, and members are
    // built in declaration order.
    testing::TestCertificateAuthority authority_{dir_};
};

// A certificate the client cannot accept ends the handshake before any byte
// of the request, its credentials included, is sent.
TEST_F(TlsFaultTest, AServerWhoseCertificateFailsSeesNoRequest) {
    testing::TempDir other_dir;
    // A second authority whose certificate, when trusted alone, cannot vouch for anything the
    // first one issued.
    const testing::TestCertificateAuthority other_authority(other_dir);
    struct Case {
        std::string name;
        testing::TlsCertificate certificate;
        std::filesystem::path trusted;
        std::string reason;  // empty: the request goes through
    };
    const std::vector<Case> cases = {
        {"sound", authority_.issue("sound", "IP:127.0.0.1"), authority_.certificate(), ""},
        {"untrusted", authority_.issue("untrusted", "IP:127.0.0.1"), other_authority.certificate(),
         "unable to get local issuer certificate"},
        {"expired", authority_.issue("expired", "IP:127.0.0.1", testing::Validity::Expired),
         authority_.certificate(), "certificate has expired"},
        {"wrongly named", authority_.issue("elsewhere", "DNS:elsewhere.test"), authority_.certificate(),
         "no alternative certificate subject name matches target host name '127.0.0.1'"},
    };
    // Each case starts its own server with that case's certificate, so requests() counts only that
    // case.
    for (const auto& c : cases) {
        HttpServer server(c.certificate);
        server.route("*", ".*", [](const httplib::Request&, httplib::Response& response) {
            reply_json(response, "{}");
        });
        server.start();
        // Only the case's authority file is trusted, and SSL_CERT_DIR is cleared so that no other
        // store adds trust during the iteration.
        testing::ScopedEnv trust("SSL_CERT_FILE", c.trusted.string());
        testing::ScopedEnv no_directory("SSL_CERT_DIR", std::nullopt);
        auto client = client_for(server.url());

        // Credentials ride in both a header and the JSON body, so an empty request list shows
        // neither reached the server.
        auto response = client.send("POST", "/login", {{"Authorization", "Bearer s3cr3t"}}, {},
                                    Json{{"password", "hunter2"}});
        if (c.reason.empty()) {
            ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error().message();
            EXPECT_EQ(server.requests().size(), 1u) << c.name;
            continue;
        }
        ASSERT_FALSE(response.has_value()) << c.name;
        EXPECT_THAT(response.error().message(),
                    StartsWith("HTTP error: error sending request for url (" + server.url("/login") + "): "))
            << c.name;
        EXPECT_THAT(response.error().message(), HasSubstr(c.reason)) << c.name;
        // The server recorded nothing, so the handshake failed before any request bytes were sent.
        EXPECT_THAT(server.requests(), IsEmpty()) << c.name;
    }
}

// nginx from the system offers HTTP/2 on one port and HTTP/1.1 alone on the
// other, both in front of one backend: what the client sends and gets must not
// depend on the protocol.
class Http2Test : public FaultTest {
protected:
    void SetUp() override {
        backend_.route("GET", "/items", [](const httplib::Request& request, httplib::Response& response) {
            // The query value and the header are echoed, so any difference in how each protocol
            // encodes them shows in the body.
            reply_json(response, Json{{"query", request.get_param_value("q")},
                                      {"token", request.get_header_value("X-Token")}}
                                     .dump());
        });
        backend_.route("POST", "/items", [](const httplib::Request& request, httplib::Response& response) {
            // The raw request body is embedded in an object, so the JSON the client sent comes
            // back as it was sent.
            reply_json(response, R"({"received":)" + request.body + "}", 201);
        });
        backend_.route("GET", "/big", [](const httplib::Request&, httplib::Response& response) {
            // A 1 MiB string dumped as JSON is 1048578 bytes including its quotes, big enough to
            // span many frames.
            reply_json(response, Json(std::string(1 << 20, 'x')).dump());
        });
        backend_.route("PUT", "/big", [](const httplib::Request& request, httplib::Response& response) {
            // The reply is the received body's size. For a 1 MiB string sent as JSON, that is
            // 1048578.
            reply_json(response, std::to_string(request.body.size()));
        });
        backend_.route("GET", "/missing", [](const httplib::Request&, httplib::Response& response) {
            reply_json(response, R"({"error":"not here"})", 404);
        });
        backend_.route("POST", "/moved", [](const httplib::Request&, httplib::Response& response) {
            // A 303 turns the POST into a GET on the new target. That request carries no X-Token,
            // so the echoed token is empty.
            response.set_redirect("/items?q=moved", 303);
        });
        backend_.start();
        front_ = std::make_unique<testing::NginxTlsFront>(authority_.issue("nginx", "IP:127.0.0.1"),
                                                          backend_.port());
    }

    struct Exchange {
        std::uint16_t status;
        Json body;
        bool operator==(const Exchange&) const = default;
    };

    // The same requests through one listener, with one client.
    std::vector<Exchange> exchanges(testing::NginxTlsFront::Listener listener) {
        // Only the test authority is trusted for this call.
        testing::ScopedEnv trust("SSL_CERT_FILE", authority_.certificate().string());
        auto client = client_for(front_->url(listener));
        std::vector<RequestBuilder> requests;
        requests.push_back(
            std::move(client.request(Method::Get, "/items").query("q", "a b&c").header("X-Token", "t1")));
        requests.push_back(
            std::move(client.request(Method::Post, "/items").json(Json{{"name", "n"}, {"n", 1}})));
        requests.push_back(client.request(Method::Get, "/big"));
        requests.push_back(
            std::move(client.request(Method::Put, "/big").json(Json(std::string(1 << 20, 'y')))));
        requests.push_back(client.request(Method::Get, "/missing"));
        requests.push_back(std::move(client.request(Method::Post, "/moved").json(Json{{"gone", true}})));
        std::vector<Exchange> seen;
        // Each builder is sent once, as an rvalue, in the order it was added.
        for (auto& request : requests) {
            auto response = std::move(request).send();
            // A failed send is reported and skipped, so the returned vector is shorter and the
            // comparison fails as well.
            if (!response) {
                ADD_FAILURE() << response.error().message();
                continue;
            }
            seen.push_back({response->status, response->body});
        }
        return seen;
    }

    testing::TempDir dir_;
    testing::TestCertificateAuthority authority_{dir_};
    HttpServer backend_;
    std::unique_ptr<testing::NginxTlsFront> front_;
};

TEST_F(Http2Test, OverHttp2TheClientGetsWhatItGetsOverHttp1) {
    const std::vector<Exchange> expected = {
        {200, Json{{"query", "a b&c"}, {"token", "t1"}}},
        {201, Json{{"received", {{"n", 1}, {"name", "n"}}}}},
        {200, Json(std::string(1 << 20, 'x'))},
        {200, Json((1 << 20) + 2)},
        {404, Json{{"error", "not here"}}},
        {200, Json{{"query", "moved"}, {"token", ""}}},
    };
    EXPECT_EQ(exchanges(testing::NginxTlsFront::Listener::Http2), expected);
    EXPECT_EQ(exchanges(testing::NginxTlsFront::Listener::Http1), expected);

    // There are seven lines for six requests, because the 303 makes the client issue a second
    // request. Note the query as logged, with the space as "+" and "&" as "%26".
    const std::vector<std::string> targets = {
        "GET /items?q=a+b%26c 200", "POST /items 201", "GET /big 200",          "PUT /big 200",
        "GET /missing 404",         "POST /moved 303", "GET /items?q=moved 200"};
    // Both listeners together give 14 lines.
    const auto log = front_->access_log(2 * targets.size());
    ASSERT_EQ(log.size(), 2 * targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The first seven lines come from the HTTP/2 run and the next seven from the HTTP/1.1 run,
        // matching the order of the two exchanges calls.
        EXPECT_EQ(log[i], "HTTP/2.0 " + targets[i]);
        EXPECT_EQ(log[targets.size() + i], "HTTP/1.1 " + targets[i]);
    }
}

TEST_F(Http2Test, StoppingNginxEndsItsWorkersToo) {
    const std::string url = front_->url(testing::NginxTlsFront::Listener::Http2);
    testing::ScopedEnv trust("SSL_CERT_FILE", authority_.certificate().string());
    auto client = client_for(url);
    ASSERT_TRUE(client.request(Method::Get, "/missing").send().has_value());

    // Resetting the pointer destroys the front, and a fresh client is used so that no earlier
    // connection can be reused.
    front_.reset();
    auto after = client_for(url).request(Method::Get, "/missing").send();
    ASSERT_FALSE(after.has_value());
    EXPECT_THAT(after.error().message(), HasSubstr("Couldn't connect to server"));
}

class ProxyTest : public TlsFaultTest {};

// tinyproxy tunnels HTTPS through CONNECT; NO_PROXY naming the host sends the
// request straight to it.
TEST_F(ProxyTest, HttpsGoesThroughTheConnectProxyUnlessNoProxyCoversTheHost) {
    testing::TinyProxy proxy;
    HttpServer server(authority_.issue("server", "IP:127.0.0.1"));
    server.route("GET", "/where", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"here":true})");
    });
    server.start();
    testing::ScopedEnv trust("SSL_CERT_FILE", authority_.certificate().string());
    // This is the single line a tunnelled case must add to the proxy's log.
    const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1";

    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        bool proxied;
    };
    const std::vector<Case> cases = {
        {"upper case", {{"HTTPS_PROXY", "PROXY"}}, true},
        {"lower case", {{"https_proxy", "PROXY"}}, true},
        {"no_proxy is the host", {{"HTTPS_PROXY", "PROXY"}, {"NO_PROXY", "127.0.0.1"}}, false},
        {"no_proxy lists the host", {{"HTTPS_PROXY", "PROXY"}, {"NO_PROXY", "example.com,127.0.0.1"}}, false},
        {"no_proxy is everything", {{"HTTPS_PROXY", "PROXY"}, {"NO_PROXY", "*"}}, false},
        {"no_proxy elsewhere", {{"HTTPS_PROXY", "PROXY"}, {"NO_PROXY", "example.com"}}, true},
        {"plain-HTTP proxy only", {{"HTTP_PROXY", "PROXY"}}, false},
    };
    for (const auto& c : cases) {
        // Each variable holder lives until the end of the iteration, so every case sees only its
        // own settings.
        std::vector<std::unique_ptr<testing::ScopedEnv>> env;
        for (const auto& [name, value] : c.env)
            env.push_back(std::make_unique<testing::ScopedEnv>(name, value == "PROXY" ? proxy.url() : value));
        // The proxy and the server last across cases, so counts are taken before each one.
        const auto tunnels_before = proxy.requests().size();
        const auto requests_before = server.requests().size();
        auto client = client_for(server.url());

        auto response = client.request(Method::Get, "/where").send();
        ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error().message();
        EXPECT_EQ(response->body, Json({{"here", true}})) << c.name;
        EXPECT_EQ(server.requests().size(), requests_before + 1) << c.name;
        const auto tunnels = proxy.requests();
        if (c.proxied)
            EXPECT_THAT(std::vector(tunnels.begin() + static_cast<long>(tunnels_before), tunnels.end()),
                        ElementsAre(connect))
                << c.name;
        else
            EXPECT_EQ(tunnels.size(), tunnels_before) << c.name;
    }
}

TEST_F(ProxyTest, ThroughTheProxyTheServersCertificateIsStillChecked) {
    testing::TinyProxy proxy;
    // The server's certificate is expired but issued by the trusted authority, so expiry is the
    // only thing wrong with it.
    HttpServer server(authority_.issue("expired", "IP:127.0.0.1", testing::Validity::Expired));
    server.route("*", ".*",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.start();
    testing::ScopedEnv trust("SSL_CERT_FILE", authority_.certificate().string());
    testing::ScopedEnv via("HTTPS_PROXY", proxy.url());
    auto client = client_for(server.url());

    auto response = client.send("GET", "/where", {{"Authorization", "Bearer s3cr3t"}}, {}, std::nullopt);
    ASSERT_FALSE(response.has_value());
    EXPECT_THAT(response.error().message(), HasSubstr("certificate has expired"));
    // The proxy saw one tunnel request, but the server saw no request, so the certificate was
    // checked end to end through the tunnel.
    EXPECT_THAT(server.requests(), IsEmpty());
    EXPECT_EQ(proxy.requests().size(), 1u);
}

}  // namespace
}  // namespace vexmoor::http
