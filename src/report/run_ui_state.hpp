#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "request/execution_result.hpp"
#include "runner/events.hpp"

namespace vexmoor::report {

namespace auth_status {
// No login in this run.
struct Skipped {};
// A login is configured and has not begun.
struct Pending {};
struct Running {};
struct Succeeded {};
struct Failed {
    std::string message;
};
}  // namespace auth_status

using AuthStatus = std::variant<auth_status::Skipped, auth_status::Pending, auth_status::Running,
                                auth_status::Succeeded, auth_status::Failed>;

// Whether the run logs in before its requests.
enum class AuthSetup { Configured, NotConfigured };

// What the run view shows, kept from the run's events alone: counts, the few
// newest results and the last error while the run goes on; the whole list of
// results only once the run has finished, and then as the runner's own, which
// outlive the view.
//
// Always: completed == passed + failed; recent holds the last
// min(8, completed) results, newest first; finished exactly when summary is
// present; once finished, results.size() == completed.
struct RunUiState {
    static constexpr std::size_t recent_capacity = 8;

    RunUiState(std::size_t total, AuthSetup auth_setup);

    void apply(runner::RunEvent event);

    std::optional<runner::RunTotals> summary;
    std::deque<request::ExecutionResult> recent;
    std::span<const request::ExecutionResult> results;
    std::optional<std::string> active_request;
    std::optional<std::string> last_error;
    AuthStatus auth;
    std::chrono::steady_clock::time_point started_at;
    std::size_t total;
    std::size_t completed = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    bool finished = false;

private:
    void record(const request::ExecutionResult& result);
};

}  // namespace vexmoor::report
