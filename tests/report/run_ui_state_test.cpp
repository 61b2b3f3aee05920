#include "report/run_ui_state.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexmoor::report {
namespace {

using namespace runner::event;

request::ExecutionResult outcome(std::string name, std::vector<std::string> errors) {
    request::ExecutionResult result;
    result.request_name = std::move(name);
    result.success = errors.empty();
    result.errors = std::move(errors);
    return result;
}

void expect_invariants(const RunUiState& state) {
    EXPECT_EQ(state.completed, state.passed + state.failed);
    EXPECT_EQ(state.completed, state.results.size());
    ASSERT_EQ(state.recent.size(), std::min<std::size_t>(8, state.completed));
    for (std::size_t i = 0; i < state.recent.size(); ++i)
        EXPECT_EQ(state.recent[i].request_name, state.results[state.results.size() - 1 - i].request_name);
    EXPECT_EQ(state.finished, state.summary.has_value());
}

TEST(RunUiState, StartsPendingOnlyWithALogin) {
    EXPECT_TRUE(std::holds_alternative<auth_status::Pending>(RunUiState(3, AuthSetup::Configured).auth));
    const RunUiState skipped(3, AuthSetup::NotConfigured);
    EXPECT_TRUE(std::holds_alternative<auth_status::Skipped>(skipped.auth));
    EXPECT_EQ(skipped.total, 3u);
    expect_invariants(skipped);
}

TEST(RunUiState, TheLastErrorFollowsFailuresAndTheLogin) {
    struct Step {
        runner::RunEvent event;
        std::optional<std::string> last_error;
    };
    const std::vector<Step> steps = {
        {AuthStarted{}, std::nullopt},
        {AuthFailed{"invalid credentials"}, "invalid credentials"},
        {AuthStarted{}, std::nullopt},
        {AuthSucceeded{}, std::nullopt},
        {RequestFinished{outcome("a", {"first", "second"})}, "first"},
        {RequestFinished{outcome("b", {})}, "first"},
        {RequestFinished{outcome("c", {})}, "first"},
    };
    RunUiState state(10, AuthSetup::Configured);
    for (const auto& step : steps) {
        state.apply(step.event);
        EXPECT_EQ(state.last_error, step.last_error);
        expect_invariants(state);
    }
    // A failure without error texts leaves nothing to show.
    auto silent = outcome("d", {});
    silent.success = false;
    state.apply(RequestFinished{silent});
    EXPECT_EQ(state.last_error, std::nullopt);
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
    RunUiState state(12, AuthSetup::NotConfigured);
    for (int i = 0; i < 10; ++i) {
        const auto name = "r" + std::to_string(i);
        state.apply(RequestStarted{name});
        EXPECT_EQ(state.active_request, name);
        state.apply(RequestFinished{
            outcome(name, i % 3 == 0 ? std::vector<std::string>{"bad"} : std::vector<std::string>{})});
        EXPECT_EQ(state.active_request, std::nullopt);
        expect_invariants(state);
    }
    EXPECT_EQ(state.recent.front().request_name, "r9");
    EXPECT_EQ(state.recent.back().request_name, "r2");
    EXPECT_EQ(state.passed, 6u);
    EXPECT_EQ(state.failed, 4u);

    state.apply(RequestStarted{"never finishes"});
    state.apply(
        RunFinished{runner::RunTotals{.total = 10, .passed = 6, .failed = 4, .total_duration_ms = 0}});
    EXPECT_TRUE(state.finished);
    EXPECT_EQ(state.active_request, std::nullopt);
    EXPECT_EQ(state.completed, 10u) << "fewer than the 12 loaded, as when a cycle keeps some from running";
    expect_invariants(state);
}

}  // namespace
}  // namespace vexmoor::report
