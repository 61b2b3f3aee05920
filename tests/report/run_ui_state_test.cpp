/*
 * Checks RunUiState, the model a run screen reads. It is built with the number of requests and
 * whether a login is set up, and each runner event is then passed to apply in order. Events update
 * the login status, the active request, the counts, the newest results and the last error;
 * RunFinished also brings the summary and the runner's result list. expect_invariants repeats the
 * same consistency checks after every event against the results reported so far.
 */
#include "report/run_ui_state.hpp"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexmoor::report {
namespace {

using namespace runner::event;

request::ExecutionResult outcome(std::string name, std::vector<std::string> errors) {
    request::ExecutionResult result;
    result.request_name = std::move(name);
    // Success follows from an empty error list; a test may clear it afterwards to get a failure
    // without error texts.
    result.success = errors.empty();
    result.errors = std::move(errors);
    return result;
}

// `reported` are the results whose RequestFinished the state has seen, in
// order; they stand for the runner's list.
void expect_invariants(const RunUiState& state, std::span<const request::ExecutionResult> reported) {
    EXPECT_EQ(state.completed, state.passed + state.failed);
    ASSERT_EQ(state.completed, reported.size());
    // recent keeps at most eight results, newest first, so index 0 matches the last reported
    // result.
    ASSERT_EQ(state.recent.size(), std::min<std::size_t>(8, state.completed));
    for (std::size_t i = 0; i < state.recent.size(); ++i)
        EXPECT_EQ(state.recent[i].request_name, reported[reported.size() - 1 - i].request_name);
    // finished and summary must agree. Once finished, the result list must hold one entry per
    // completed request.
    EXPECT_EQ(state.finished, state.summary.has_value());
    if (state.finished) {
        EXPECT_EQ(state.results.size(), state.completed);
    }
}

TEST(RunUiState, StartsPendingOnlyWithALogin) {
    // A configured login starts Pending; without one the status is Skipped from the start, and no
    // login events are needed.
    EXPECT_TRUE(std::holds_alternative<auth_status::Pending>(RunUiState(3, AuthSetup::Configured).auth));
    const RunUiState skipped(3, AuthSetup::NotConfigured);
    EXPECT_TRUE(std::holds_alternative<auth_status::Skipped>(skipped.auth));
    EXPECT_EQ(skipped.total, 3u);
    expect_invariants(skipped, {});
}

TEST(RunUiState, TheLastErrorFollowsFailuresAndTheLogin) {
    struct Step {
        runner::RunEvent event;
        std::optional<std::string> last_error;
        std::size_t reported;
    };
    std::vector<request::ExecutionResult> results = {outcome("a", {"first", "second"}), outcome("b", {}),
                                                     outcome("c", {}), outcome("d", {})};
    // A failure without error texts leaves nothing to show.
    results[3].success = false;
    // Each step gives the event, the last error expected after it, and how many results have been
    // reported. A failed login sets the error, and a new login attempt clears it. A failing
    // request shows its first error text, passing requests keep the previous error, and a failure
    // with no texts clears it.
    const std::vector<Step> steps = {
        {AuthStarted{}, std::nullopt, 0},
        {AuthFailed{"invalid credentials"}, "invalid credentials", 0},
        {AuthStarted{}, std::nullopt, 0},
        {AuthSucceeded{}, std::nullopt, 0},
        {RequestFinished{results[0]}, "first", 1},
        {RequestFinished{results[1]}, "first", 2},
        {RequestFinished{results[2]}, "first", 3},
        {RequestFinished{results[3]}, std::nullopt, 4},
    };
    RunUiState state(10, AuthSetup::Configured);
    for (const auto& step : steps) {
        state.apply(step.event);
        EXPECT_EQ(state.last_error, step.last_error);
        expect_invariants(state, std::span(results).first(step.reported));
    }
    // a and d failed; d counts as a failure even though it has no error text.
    EXPECT_EQ(state.failed, 2u);
}

TEST(RunUiState, FailedLoginKeepsItsMessage) {
    RunUiState state(1, AuthSetup::Configured);
    state.apply(AuthStarted{});
    state.apply(AuthFailed{"HTTP status client error (401 Unauthorized)"});
    const auto* failed = std::get_if<auth_status::Failed>(&state.auth);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, "HTTP status client error (401 Unauthorized)");
}

TEST(RunUiState, RequestsAndTheEndOfTheRun) {
    std::vector<request::ExecutionResult> results;
    results.reserve(10);
    // Every third request fails (0, 3, 6 and 9), giving 6 passed and 4 failed.
    for (int i = 0; i < 10; ++i)
        results.push_back(outcome("r" + std::to_string(i),
                                  i % 3 == 0 ? std::vector<std::string>{"bad"} : std::vector<std::string>{}));
    RunUiState state(12, AuthSetup::NotConfigured);
    for (std::size_t i = 0; i < results.size(); ++i) {
        state.apply(RequestStarted{results[i].request_name});
        EXPECT_EQ(state.active_request, results[i].request_name);
        state.apply(RequestFinished{results[i]});
        EXPECT_EQ(state.active_request, std::nullopt);
        expect_invariants(state, std::span(results).first(i + 1));
    }
    EXPECT_EQ(state.recent.front().request_name, "r9");
    // With ten results, the eight kept run from r9 back to r2.
    EXPECT_EQ(state.recent.back().request_name, "r2");
    EXPECT_EQ(state.passed, 6u);
    EXPECT_EQ(state.failed, 4u);

    // A request that started but never finished is dropped by RunFinished. It clears the active
    // request and leaves completed at the ten reported, not the twelve given to the constructor.
    state.apply(RequestStarted{"never finishes"});
    state.apply(RunFinished{runner::compute_totals(results), results});
    EXPECT_TRUE(state.finished);
    EXPECT_EQ(state.active_request, std::nullopt);
    EXPECT_EQ(state.completed, 10u) << "fewer than the 12 loaded, as when a cycle keeps some from running";
    EXPECT_EQ(state.summary->failed, 4u);
    // RunFinished's list is referenced rather than copied, so the runner's vector must outlive the
    // state while the state is read.
    EXPECT_EQ(state.results.data(), results.data()) << "the runner's results, not a copy";
    expect_invariants(state, results);
}

}  // namespace
}  // namespace vexmoor::report
