/*
 * Folds the runner's events into RunUiState, the model the run view draws from. Each event changes
 * only the fields it concerns. RequestFinished goes through record, which keeps the counts and the
 * newest-first recent list. RunFinished takes the totals and a view of the runner's results.
 */
#include "report/run_ui_state.hpp"

#include <type_traits>
#include <utility>

namespace vexmoor::report {

// A configured login shows Pending until AuthStarted arrives; without one the status is Skipped.
// started_at is set here, so elapsed time counts from construction.
RunUiState::RunUiState(std::size_t total_requests, AuthSetup auth_setup)
    : auth(auth_setup == AuthSetup::Configured ? AuthStatus{auth_status::Pending{}}
                                               : AuthStatus{auth_status::Skipped{}}),
      started_at(std::chrono::steady_clock::now()),
      total(total_requests) {}

void RunUiState::apply(runner::RunEvent event) {
    std::visit(
        [this](auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, runner::event::AuthStarted>) {
                auth = auth_status::Running{};
                // A new login attempt clears any error shown from before.
                last_error.reset();
            } else if constexpr (std::is_same_v<Step, runner::event::AuthSucceeded>) {
                auth = auth_status::Succeeded{};
            } else if constexpr (std::is_same_v<Step, runner::event::AuthFailed>) {
                // Copied before the next line moves step.message away.
                last_error = step.message;
                auth = auth_status::Failed{std::move(step.message)};
            } else if constexpr (std::is_same_v<Step, runner::event::RequestStarted>) {
                active_request = std::move(step.request_name);
            } else if constexpr (std::is_same_v<Step, runner::event::RequestFinished>) {
                record(step.result);
            } else {
                static_assert(std::is_same_v<Step, runner::event::RunFinished>);
                finished = true;
                summary = step.totals;
                // Only a span is stored, so the runner's results must outlive this state.
                results = step.results;
                active_request.reset();
            }
        },
        event);
}

void RunUiState::record(const request::ExecutionResult& result) {
    ++completed;
    active_request.reset();
    if (result.success) {
        ++passed;
    } else {
        ++failed;
        // A failure without messages clears last_error rather than leaving an older error on
        // screen.
        if (result.errors.empty())
            last_error.reset();
        else
            last_error = result.errors.front();
    }
    recent.push_front(result);
    // Keeps at most recent_capacity entries: the ninth result pushes out the oldest of the eight.
    if (recent.size() > recent_capacity) recent.pop_back();
}

}  // namespace vexmoor::report
