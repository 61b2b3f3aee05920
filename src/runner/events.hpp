#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "request/execution_result.hpp"

namespace vexmoor::runner {

// Totals over the recorded results (not over the loaded requests).
struct RunTotals {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t total_duration_ms = 0;
};

RunTotals compute_totals(const std::vector<request::ExecutionResult>& results);

namespace event {
struct AuthStarted {};
struct AuthSucceeded {};
struct AuthFailed {
    std::string message;
};
struct RequestStarted {
    std::string request_name;
};
struct RequestFinished {
    request::ExecutionResult result;
};
struct RunFinished {
    RunTotals totals;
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
