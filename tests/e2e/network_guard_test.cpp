/*
 * Checks that runs of the built binary stay off outside hosts. A project aimed at an outside name
 * must reach the guard and record a test failure, while loopback hosts are contacted directly.
 */
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/support.hpp"

namespace vexmoor::testing {
namespace {

// A minimal project with one GET of /health against the given base URL.
void write_project(const TempDir& project, const std::string& base_url) {
    project.write(".vexmoor/config.yaml", "name: guard\nbase_url: " + base_url + "\ntimeout: 5\n");
    project.write(".vexmoor/requests/a.yaml", "name: a\nendpoint: /health\n");
}

struct OutsideHost {
    std::string name;
    std::string base_url;
    std::string request_line;  // what the guard saw instead of a lookup of the name
};

class NetworkGuardRun : public ::testing::TestWithParam<OutsideHost> {};

// The names are in the reserved .invalid domain, and the proxy variables send
// them to the guard on 127.0.0.1, which answers 403 and forwards nothing.
TEST_P(NetworkGuardRun, ARequestForAnOutsideHostReachesTheGuardAndFailsTheTest) {
    TempDir project;
    write_project(project, GetParam().base_url);
    // EXPECT_NONFATAL_FAILURE requires the run to record exactly one non-fatal failure containing
    // this text, so a run that never reaches the guard fails this test.
    EXPECT_NONFATAL_FAILURE(run_vexmoor({"run", "--dir", project.path().string()}, plain_output()),
                            "reached the network guard: " + GetParam().request_line);
}

// For https the guard sees a CONNECT request for port 443; for plain http it sees the
// absolute-form GET that a proxy receives.
INSTANTIATE_TEST_SUITE_P(Schemes, NetworkGuardRun,
                         ::testing::Values(OutsideHost{"https", "https://api.example.invalid",
                                                       "CONNECT api.example.invalid:443 HTTP/1.1"},
                                           OutsideHost{
                                               "http", "http://api.example.invalid:8080",
                                               "GET http://api.example.invalid:8080/health HTTP/1.1"}),
                         [](const auto& info) { return info.param.name; });

TEST(NetworkGuard, LoopbackHostsStayDirect) {
    HttpServer server;
    server.route("GET", "/health", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"status":"ok"})");
    });
    server.start();
    // Both the numeric address and the name localhost must bypass the guard.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        TempDir project;
        write_project(project, "http://" + host + ":" + std::to_string(server.port()));
        const auto result = run_vexmoor({"run", "--dir", project.path().string()}, plain_output());
        EXPECT_EQ(result.status, 0) << host << "\n" << result.out << result.err;
    }
    // One request per host reached the local server, two in all.
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace vexmoor::testing
