/*
 * Runs TestRunner against a local HTTP server and checks what it reports and what it records.
 * RunnerServer answers logins with numbered tokens, refuses one login route and answers every /r/
 * path. make_runner wires a client for that server into a runner built from request stubs.
 * Reporters receive RunEvent values, which describe turns into short texts so that a whole run
 * compares as one list. The tests cover the sequential and layered loops, requests that fail on
 * connection or on memory, the identity of the results that events carry, the login token, and
 * compute_totals.
 */
#include "runner/test_runner.hpp"

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/request_stubs.hpp"
#include "support/test_allocator.hpp"

namespace vexmoor::runner {
namespace {

using testing::HttpServer;

// Each login hands out a new token: tok-1, tok-2, ...
class RunnerServer {
public:
    RunnerServer() {
        server_.route("POST", "/login", [this](const httplib::Request&, httplib::Response& response) {
            // In the fmt pattern {{ and }} are literal braces, and the counter is incremented
            // before formatting, so the first login gets tok-1.
            response.set_content(fmt::format(R"({{"token":"tok-{}"}})", ++logins_), "application/json");
        });
        server_.route("POST", "/refused-login", [](const httplib::Request&, httplib::Response& response) {
            response.status = 401;
            response.set_content(R"({"error":"bad credentials"})", "application/json");
        });
        // One pattern answers every plain request, since each stub request goes to /r/ followed by
        // its name, as the login test shows with /r/a.
        server_.route("GET", "/r/.*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"ok":true})", "application/json");
        });
        server_.start();
    }

    std::string url() const { return server_.url(); }
    std::vector<testing::RecordedRequest> requests() const { return server_.requests(); }

private:
    HttpServer server_;
    // Atomic because it is incremented inside the route handler, which the server calls apart from
    // the test body.
    std::atomic<int> logins_{0};
};

using Stub = testing::RequestStub;
using testing::requests_of;

config::AuthConfig login_at(std::string endpoint) {
    config::AuthConfig auth;
    auth.login.endpoint = std::move(endpoint);
    // The prefix and the token are sent joined by a space, as in "Bearer tok-2" in the login test.
    auth.login.header_prefix = "Bearer";
    return auth;
}

TestRunner make_runner(const std::string& base_url, const std::vector<Stub>& stubs,
                       std::optional<config::AuthConfig> auth = std::nullopt) {
    // A ten-second timeout bounds each request.
    auto client = http::HttpClient::create(base_url, std::chrono::seconds(10));
    EXPECT_TRUE(client.has_value());
    // The last argument is the variable map, empty here; the memory test passes BIG through it.
    return TestRunner(request::RequestExecutor(std::move(*client)), requests_of(stubs), std::move(auth), {});
}

// Events as short texts, so that a whole sequence compares at once.
std::string describe(const RunEvent& event) {
    // The final else covers the one remaining kind, the run-finished event, printed as
    // total/passed/failed.
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::AuthStarted>)
                return "auth started";
            else if constexpr (std::is_same_v<E, event::AuthSucceeded>)
                return "auth succeeded";
            else if constexpr (std::is_same_v<E, event::AuthFailed>)
                return "auth failed: " + e.message;
            else if constexpr (std::is_same_v<E, event::RequestStarted>)
                return "started " + e.request_name;
            else if constexpr (std::is_same_v<E, event::RequestFinished>)
                return "finished " + e.result.request_name + (e.result.success ? "" : " (failed)");
            else
                return fmt::format("run finished {}/{}/{}", e.totals.total, e.totals.passed, e.totals.failed);
        },
        event);
}

struct EventLog : RunReporter {
    std::vector<std::string> seen;
    // Each event is stored as its short text when it arrives, so seen keeps arrival order.
    void on_event(RunEvent event) override { seen.push_back(describe(event)); }
};

// Takes every event and shows none, as a reporter may.
struct SilentReporter : RunReporter {
    void on_event(RunEvent) override {}
};

// Names in the order they were recorded, so that two runs can be compared.
std::vector<std::string> result_names(const TestRunner& runner) {
    std::vector<std::string> names;
    for (const auto& result : runner.results()) names.push_back(result.request_name);
    return names;
}

enum class Loop { Sequential, Layered };

// One loop and set of stubs, with the full event sequence that loop must send.
struct LoopCase {
    const char* label;
    Loop loop;
    std::vector<Stub> requests;
    std::vector<std::string> events;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.label; }

class RunnerLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(RunnerLoops, SendEventsInOrderAndRecordWhatRan) {
    const auto& param = GetParam();
    RunnerServer server;

    auto with_events = make_runner(server.url(), param.requests);
    EventLog log;
    if (param.loop == Loop::Sequential)
        with_events.run_all_with_events(log);
    else
        with_events.run_parallel_with_events(log);
    EXPECT_EQ(log.seen, param.events);

    // The same run reported to nobody records the same results.
    auto plain = make_runner(server.url(), param.requests);
    SilentReporter silent;
    if (param.loop == Loop::Sequential)
        plain.run_all_with_events(silent);
    else
        plain.run_parallel_with_events(silent);
    // A second runner on the same server, reported to nobody, records the same names in the same
    // order, so what is recorded does not depend on the reporter.
    EXPECT_EQ(result_names(plain), result_names(with_events));
    for (const auto& result : plain.results()) EXPECT_TRUE(result.success) << result.request_name;
}

// The sequential loop pairs each start with its finish, follows the flat order and runs both
// members of a cycle once. The layered loop starts every request of a layer before reporting their
// finishes. It leaves out cycles and whatever depends on them, and counts only what ran in the
// closing totals, so a run made only of cycles ends 0/0/0. Two requests that share a name both
// run.
INSTANTIATE_TEST_SUITE_P(
    Runner, RunnerLoops,
    ::testing::Values(LoopCase{"sequential",
                               Loop::Sequential,
                               {{"a", {}}, {"b", {}}, {"c", {}}},
                               {"started a", "finished a", "started b", "finished b", "started c",
                                "finished c", "run finished 3/3/0"}},
                      LoopCase{"sequential_follows_dependencies",
                               Loop::Sequential,
                               {{"a", {"c"}}, {"b", {}}, {"c", {"b"}}},
                               {"started b", "finished b", "started c", "finished c", "started a",
                                "finished a", "run finished 3/3/0"}},
                      LoopCase{"sequential_runs_a_cycle_once_each",
                               Loop::Sequential,
                               {{"a", {"b"}}, {"b", {"a"}}},
                               {"started b", "finished b", "started a", "finished a", "run finished 2/2/0"}},
                      LoopCase{"layer_is_recorded_after_it_ran",
                               Loop::Layered,
                               {{"a", {}}, {"b", {}}, {"c", {"a"}}},
                               {"started a", "started b", "finished a", "finished b", "started c",
                                "finished c", "run finished 3/3/0"}},
                      LoopCase{"layered_leaves_out_a_cycle",
                               Loop::Layered,
                               {{"a", {}}, {"b", {"c"}}, {"c", {"b"}}},
                               {"started a", "finished a", "run finished 1/1/0"}},
                      LoopCase{"layered_leaves_out_what_also_depends_on_a_cycle",
                               Loop::Layered,
                               {{"free", {}}, {"a", {"b"}}, {"b", {"a"}}, {"x", {"free", "a"}}},
                               {"started free", "finished free", "run finished 1/1/0"}},
                      LoopCase{"layered_waits_for_the_deepest_dependency",
                               Loop::Layered,
                               {{"mid", {"root"}}, {"top", {"mid", "root"}}, {"root", {}}},
                               {"started root", "finished root", "started mid", "finished mid", "started top",
                                "finished top", "run finished 3/3/0"}},
                      LoopCase{"layered_with_only_cycles_runs_nothing",
                               Loop::Layered,
                               {{"a", {"b"}}, {"b", {"a"}}, {"c", {"c"}}, {"d", {"a"}}},
                               {"run finished 0/0/0"}},
                      LoopCase{"shared_names_both_run",
                               Loop::Sequential,
                               {{"same", {}}, {"same", {}}},
                               {"started same", "finished same", "started same", "finished same",
                                "run finished 2/2/0"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RunnerResults, FailedRequestIsRecordedAndTheRunGoesOn) {
    // Nothing listens on the port of a stopped server.
    std::string refused_url;
    {
        // The server is destroyed at the end of this block, so only its former address is kept.
        RunnerServer gone;
        refused_url = gone.url();
    }
    auto runner = make_runner(refused_url, {{"a", {}}, {"b", {}}});
    EventLog log;
    runner.run_all_with_events(log);
    // A refused connection fails each request with one error that starts with "Request failed: ",
    // no duration and nothing extracted. The next request still runs, and the totals read 2 run, 0
    // passed, 2 failed.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"started a", "finished a (failed)", "started b",
                                                  "finished b (failed)", "run finished 2/0/2"}));
    for (const auto& result : runner.results()) {
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_TRUE(result.errors[0].starts_with("Request failed: ")) << result.errors[0];
        EXPECT_EQ(result.duration_ms, 0u);
        EXPECT_TRUE(result.extracted.empty());
    }
}

TEST(RunnerResults, ARequestThatRunsOutOfMemoryFailsAloneAndTheRunGoesOn) {
    // A megabyte per allocation stands in for the memory of a machine; the
    // middle request of each run needs two.
    constexpr std::size_t limit = std::size_t{1} << 20;
    // Twice the per-allocation cap, so handling big in one piece needs an allocation that the
    // limit refuses.
    const std::string big(2 * limit, 'b');
    HttpServer server;
    server.route("GET", "/r/.*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"ok":true})", "application/json");
    });
    server.route("GET", "/big", [&big](const httplib::Request&, httplib::Response& response) {
        response.set_content("\"" + big + "\"", "application/json");
    });
    server.start();
    const std::string out_of_memory = "IO error: Cannot allocate memory (os error 12)";

    struct MemoryCase {
        const char* label;
        std::string endpoint;
        std::optional<platform::Json> body;
        std::string error;
    };
    // A body rendered from BIG fails with the bare memory error. A big response fails while it is
    // read, so its error carries the "Request failed: " prefix.
    const MemoryCase cases[] = {
        {"rendering its body", "/r/hungry", platform::Json("{{env.BIG}}"), out_of_memory},
        {"reading its response", "/big", std::nullopt, "Request failed: " + out_of_memory},
    };
    for (const auto& c : cases) {
        auto requests = requests_of({{"a", {}}, {"hungry", {}}, {"c", {}}});
        // Only the middle request changes; a and c keep their plain /r/ endpoints.
        requests[1].endpoint = c.endpoint;
        requests[1].body = c.body;
        auto client = http::HttpClient::create(server.url(), std::chrono::seconds(10));
        ASSERT_TRUE(client.has_value());
        TestRunner runner(request::RequestExecutor(std::move(*client)), std::move(requests), std::nullopt,
                          {{"BIG", big}});
        EventLog log;
        {
            // The cap holds only inside this block, so the checks below can allocate freely.
            const testing::AllocationLimit memory(limit);
            runner.run_all_with_events(log);
        }
        // The failure stays with hungry: c still runs and passes, giving 3 run, 2 passed, 1
        // failed.
        EXPECT_EQ(log.seen, (std::vector<std::string>{"started a", "finished a", "started hungry",
                                                      "finished hungry (failed)", "started c", "finished c",
                                                      "run finished 3/2/1"}))
            << c.label;
        ASSERT_EQ(runner.results().size(), 3u) << c.label;
        EXPECT_EQ(runner.results()[1].errors, std::vector<std::string>{c.error}) << c.label;
    }

    // A login that runs out of memory is a failed login.
    auto login = login_at("/login");
    // The login body carries the same 2 MiB placeholder, so rendering it reaches the cap.
    login.login.body["password"] = "{{env.BIG}}";
    auto client = http::HttpClient::create(server.url(), std::chrono::seconds(10));
    ASSERT_TRUE(client.has_value());
    TestRunner runner(request::RequestExecutor(std::move(*client)), {}, login, {{"BIG", big}});
    SilentReporter silent;
    // This cap lasts until the end of the test and covers the login.
    const testing::AllocationLimit memory(limit);
    const auto outcome = runner.execute_auth_with_events(silent);
    ASSERT_FALSE(outcome.has_value());
    // A login that fails is returned as text with the "Authentication failed: " prefix.
    EXPECT_EQ(outcome.error(), "Authentication failed: " + out_of_memory);
}

// The reporters keep no results of their own: each event points at the
// runner's list.
TEST(RunnerResults, EventsCarryTheRunnersOwnResults) {
    RunnerServer server;
    auto runner = make_runner(server.url(), {{"a", {}}, {"b", {}}});
    // Reads the runner's results from inside each event, so it sees them exactly as recorded at
    // the moment the event is sent.
    struct RecordedSoFar : RunReporter {
        const TestRunner& runner;
        std::vector<std::string> last_recorded_at_event;
        bool run_finished = false;
        explicit RecordedSoFar(const TestRunner& observed) : runner(observed) {}
        void on_event(RunEvent event) override {
            const auto& results = runner.results();
            if (const auto* finished = std::get_if<event::RequestFinished>(&event)) {
                last_recorded_at_event.push_back(std::to_string(results.size()) + " " +
                                                 results.back().request_name);
                // The same address: the finished event refers to the stored result instead of
                // holding a copy.
                EXPECT_EQ(&finished->result, &results.back());
            } else if (const auto* run = std::get_if<event::RunFinished>(&event)) {
                run_finished = true;
                // The run-finished event views the runner's whole list in place.
                EXPECT_EQ(run->results.data(), results.data());
                EXPECT_EQ(run->results.size(), results.size());
            }
        }
    } recorded(runner);
    runner.run_parallel_with_events(recorded);
    // Each request is recorded just before its finished event goes out, one at a time, even in the
    // layered loop where a and b start together.
    EXPECT_EQ(recorded.last_recorded_at_event, (std::vector<std::string>{"1 a", "2 b"}));
    EXPECT_TRUE(recorded.run_finished);
}

TEST(RunnerLogin, KeepsTheLatestTokenAndSendsItWithRequests) {
    RunnerServer server;
    auto runner = make_runner(server.url(), {{"a", {}}}, login_at("/login"));
    EventLog log;
    ASSERT_TRUE(runner.execute_auth_with_events(log).has_value());
    SilentReporter silent;
    // A second login replaces the token; because it is reported silently, it adds nothing to log.
    ASSERT_TRUE(runner.execute_auth_with_events(silent).has_value());
    EXPECT_EQ(runner.token(), "tok-2");
    EXPECT_EQ(log.seen, (std::vector<std::string>{"auth started", "auth succeeded"}));

    runner.run_all_with_events(silent);
    const auto sent = server.requests();
    // Two logins, then the one request, in that order.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].path, "/r/a");
    // The request carries the latest token behind the configured prefix.
    EXPECT_EQ(sent[2].headers.find("Authorization")->second, "Bearer tok-2");
}

TEST(RunnerLogin, FailureIsATextAndKeepsTheEarlierToken) {
    RunnerServer server;
    auto runner = make_runner(server.url(), {}, login_at("/login"));
    SilentReporter silent;
    ASSERT_TRUE(runner.execute_auth_with_events(silent).has_value());

    auto refusing = make_runner(server.url(), {}, login_at("/refused-login"));
    EventLog log;
    const auto outcome = refusing.execute_auth_with_events(log);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(outcome.error().starts_with("Authentication failed: ")) << outcome.error();
    // The auth failed event carries the same text that is returned.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"auth started", "auth failed: " + outcome.error()}));
    // The refused login leaves its runner without a token, while runner, a separate object, keeps
    // tok-1.
    EXPECT_FALSE(refusing.token().has_value());
    EXPECT_EQ(runner.token(), "tok-1");
}

TEST(RunnerLogin, WithoutConfigurationNothingIsSent) {
    RunnerServer server;
    auto runner = make_runner(server.url(), {});
    SilentReporter silent;
    // Without auth configuration the runner still reports auth started and then auth failed with
    // the text it returns, and sends nothing to the server.
    EXPECT_EQ(runner.execute_auth_with_events(silent).error(), "No authentication configured");
    EventLog log;
    EXPECT_FALSE(runner.execute_auth_with_events(log).has_value());
    EXPECT_EQ(log.seen,
              (std::vector<std::string>{"auth started", "auth failed: No authentication configured"}));
    EXPECT_TRUE(server.requests().empty());
}

TEST(RunTotals, CountRecordedResultsAndSumTheirDurations) {
    auto result = [](std::uint64_t ms, bool success) {
        request::ExecutionResult r;
        r.duration_ms = ms;
        r.success = success;
        return r;
    };
    const std::vector<request::ExecutionResult> results = {result(120, true), result(80, false),
                                                           result(0, true)};
    // Durations are summed over every result, passed or not: 120 + 80 + 0 = 200.
    const auto totals = compute_totals(results);
    EXPECT_EQ(totals.total, 3u);
    EXPECT_EQ(totals.passed, 2u);
    EXPECT_EQ(totals.failed, 1u);
    EXPECT_EQ(totals.total_duration_ms, 200u);

    // An empty list gives zero for all four counts.
    const auto none = compute_totals({});
    EXPECT_EQ(none.total + none.passed + none.failed + none.total_duration_ms, 0u);
}

}  // namespace
}  // namespace vexmoor::runner
