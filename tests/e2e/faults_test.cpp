// Runs of the real binary against servers from the system and servers that
// misbehave.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/daemons.hpp"
#include "support/http_server.hpp"
#include "support/process.hpp"
#include "support/raw_server.hpp"
#include "support/support.hpp"
#include "support/tls.hpp"

namespace vexmoor::testing {
namespace {

using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Replaces each run of digits followed by ms with Nms, so "  ✓ a (37ms)" and "  ✓ a (Nms)" compare
// equal across runs.
std::string without_durations(const std::string& text) {
    static const std::regex milliseconds(R"(\d+ms)");
    return std::regex_replace(text, milliseconds, "Nms");
}

// Loopback hosts stay direct with or without the test's own proxy settings.
ProcessOptions network_options(const EnvironmentChanges& env = {}) {
    ProcessOptions options = plain_output();
    // Entries from env replace those of the same name in the plain-output settings.
    for (auto& [name, value] : env) options.env[name] = value;
    options.timeout_seconds = 30;
    return options;
}

TEST(FaultRun, TheProjectTimeoutEndsARequestToAServerThatNeverAnswers) {
    // The handler never replies and holds the connection until the client closes it.
    RawTcpServer silent([](RawConnection& connection, const std::string&) {
        connection.hold_until_closed();
        return AfterReply::Close;
    });
    TempDir project;
    // The project's timeout of 1 second must end the request, not the 30 seconds given to the
    // process.
    project.write(".vexmoor/config.yaml", "name: silent\nbase_url: " + silent.url() + "\ntimeout: 1\n");
    project.write(".vexmoor/requests/silent.yaml", "name: silent\nendpoint: /never\n");

    const auto began = std::chrono::steady_clock::now();
    const auto result = run_vexmoor({"run", "--dir", project.path().string()}, network_options());
    const auto elapsed = std::chrono::steady_clock::now() - began;
    // A request that fails is reported as a failed test, but the run itself still exits 0.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("  ✗ silent ("));
    EXPECT_THAT(result.out, HasSubstr("      Request failed: HTTP error: error sending request for url (" +
                                      silent.url("/never") + "): Operation timed out after "));
    // Exactly one entry shows the request was sent once and not retried after the timeout.
    EXPECT_EQ(silent.heads().size(), 1u);
    // Five seconds leaves room for start-up while staying far below the 30-second process setting,
    // so only the 1-second project timeout explains the run ending in time.
    EXPECT_LT(elapsed, 5s);
}

// The demo project against the fixture API, once straight over plain HTTP and
// then through nginx over TLS: with HTTP/2, with HTTP/1.1 alone, and with
// HTTP/2 inside a CONNECT tunnel of tinyproxy.
class RealServersRun : public ::testing::Test {
protected:
    RealServersRun() : front_(authority_.issue("nginx", "IP:127.0.0.1"), api_.port()) {
        // Each fixture instance copies the demo project afresh, so one test's config rewrites do
        // not leak into another.
        std::filesystem::copy(source_dir() / "examples" / "demo", project_.path(),
                              std::filesystem::copy_options::recursive);
    }

    ProcessResult run_against(const std::string& base_url, EnvironmentChanges env = {}) {
        std::ifstream in(project_.path() / ".vexmoor" / "config.yaml");
        std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the base_url line is swapped. The .* stops at the line end, so the rest of the demo
        // configuration stays as copied.
        config = std::regex_replace(config, std::regex("base_url: .*"), "base_url: " + base_url);
        project_.write(".vexmoor/config.yaml", config);
        // Points the binary at the test authority's certificate so that the TLS front's
        // certificate is accepted.
        env["SSL_CERT_FILE"] = authority_.certificate().string();
        return run_vexmoor({"run", "--dir", project_.path().string()}, network_options(env));
    }

    TempDir dir_;
    TestCertificateAuthority authority_{dir_};
    FixtureServerProcess api_;
    NginxTlsFront front_;
    TempDir project_;
};

TEST_F(RealServersRun, HttpTwoGivesTheSameRunAsHttpOne) {
    const auto plain = run_against(api_.url());
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_THAT(plain.out, HasSubstr("✓ Passed:   4\n"));

    const auto http2 = run_against(front_.url(NginxTlsFront::Listener::Http2));
    // The access log accumulates across runs. It holds five lines after the HTTP/2 run and ten
    // after the HTTP/1.1 run, which adds its five at the end.
    const auto log_after_http2 = front_.access_log(5);
    const auto http1 = run_against(front_.url(NginxTlsFront::Listener::Http1));
    const auto log = front_.access_log(10);
    EXPECT_EQ(http2.status, 0) << http2.err;
    EXPECT_EQ(http1.status, 0) << http1.err;
    EXPECT_EQ(without_durations(http2.out), without_durations(plain.out));
    EXPECT_EQ(without_durations(http1.out), without_durations(plain.out));

    // The login and the four requests, each over the protocol of its listener.
    ASSERT_THAT(log_after_http2, SizeIs(5));
    EXPECT_THAT(log_after_http2, Each(StartsWith("HTTP/2.0 ")));
    ASSERT_THAT(log, SizeIs(10));
    EXPECT_THAT(std::vector(log.begin() + 5, log.end()), Each(StartsWith("HTTP/1.1 ")));
}

TEST_F(RealServersRun, HttpsGoesThroughTheProxyOfHttpsProxyUnlessNoProxyCoversTheHost) {
    TinyProxy proxy;
    const auto direct = run_against(front_.url(NginxTlsFront::Listener::Http2));
    ASSERT_EQ(direct.status, 0) << direct.err;
    ASSERT_THAT(direct.out, HasSubstr("✓ Passed:   4\n"));

    const auto proxied =
        run_against(front_.url(NginxTlsFront::Listener::Http2), {{"HTTPS_PROXY", proxy.url()}});
    EXPECT_EQ(without_durations(proxied.out), without_durations(direct.out));
    const auto tunnels = proxy.requests();
    ASSERT_THAT(tunnels, Not(IsEmpty()));
    EXPECT_THAT(tunnels, Each(StartsWith("CONNECT 127.0.0.1:")));

    const auto bypassed = run_against(front_.url(NginxTlsFront::Listener::Http2),
                                      {{"HTTPS_PROXY", proxy.url()}, {"NO_PROXY", "127.0.0.1"}});
    EXPECT_EQ(without_durations(bypassed.out), without_durations(direct.out));
    EXPECT_EQ(proxy.requests().size(), tunnels.size());
    EXPECT_THAT(front_.access_log(15), SizeIs(15));
}

}  // namespace
}  // namespace vexmoor::testing
