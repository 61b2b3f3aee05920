#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "request/execution_result.hpp"

namespace vexmoor::runner {

// Totals over the recorded results (not over the loaded requests).
struct RunTotals {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t total_duration_ms = 0;
};

RunTotals compute_totals(std::span<const request::ExecutionResult> results);

namespace event {
struct AuthStarted {};
struct AuthSucceeded {};
struct AuthFailed {
    std::string message;
};
struct RequestStarted {
    std::string request_name;
};
// The result as the runner recorded it: a reporter reads it during the call
// and copies what it wants to keep, since a later record may move it.
struct RequestFinished {
    explicit RequestFinished(const request::ExecutionResult& recorded) : result(recorded) {}
    RequestFinished(request::ExecutionResult&&) = delete;
    const request::ExecutionResult& result;
};
// `results` are the runner's own, in recording order; they stay put for as
// long as the runner lives and records nothing more, so a reporter draws
// from them instead of keeping copies.
struct RunFinished {
    RunTotals totals;
    std::span<const request::ExecutionResult> results;
};
}  // namespace event

// One step of a run, in the order the runner reaches them.
using RunEvent = std::variant<event::AuthStarted, event::AuthSucceeded, event::AuthFailed,
                              event::RequestStarted, event::RequestFinished, event::RunFinished>;

// Where a run reports its steps. The runner calls it on the thread that
// drives the run and goes on only when it has returned; it never learns
// whether the reporter managed to show the step.
class RunReporter {
public:
    virtual ~RunReporter() = default;
    virtual void on_event(RunEvent event) = 0;
};

}  // namespace vexmoor::runner
