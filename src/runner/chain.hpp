#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/env.hpp"
#include "app/executor.hpp"
#include "app/types.hpp"
#include "config/auth.hpp"
#include "config/request.hpp"
#include "error/error.hpp"
#include "runner/types.hpp"

namespace vexmoor::runner {

// Totals over the recorded results (not over the loaded requests).
struct RunTotals {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t total_duration_ms = 0;
};

RunTotals compute_totals(const std::vector<app::ExecutionResult>& results);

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
    app::ExecutionResult result;
};
struct RunFinished {
    RunTotals totals;
};
}  // namespace event

using RunEvent = std::variant<event::AuthStarted, event::AuthSucceeded, event::AuthFailed,
                              event::RequestStarted, event::RequestFinished, event::RunFinished>;
using EventCallback = std::function<void(RunEvent)>;

// One run: logs in once, executes the requests in order or layer by layer and
// records one result per executed request.
class TestRunner {
public:
    TestRunner(app::RequestExecutor executor, std::vector<config::RequestConfig> requests,
               std::optional<config::AuthConfig> auth_config, app::Variables variables);

    // The failure is a plain text; the caller decides how to report it.
    std::expected<void, std::string> execute_auth();
    std::expected<void, std::string> execute_auth_with_events(const EventCallback& on_event);

    void run_all();
    void run_all_with_events(const EventCallback& on_event);
    void run_parallel();
    void run_parallel_with_events(const EventCallback& on_event);

    const RequestChain& chain() const { return chain_; }
    const std::vector<app::ExecutionResult>& results() const { return results_; }
    const std::optional<std::string>& token() const { return token_; }

private:
    // Executes one request and records its outcome.
    void execute_request(std::size_t index, const EventCallback* on_event);
    Result<app::ExecutionResult> execute_at(std::size_t index);
    // Appends the result (an error becomes a failed result), then reports it.
    void record_result(std::size_t index, Result<app::ExecutionResult> outcome,
                       const EventCallback* on_event);
    void run_sequential(const EventCallback* on_event);
    void run_layered(const EventCallback* on_event);
    void send(const EventCallback* on_event, RunEvent event) const;

    std::optional<config::AuthConfig> auth_config_;
    app::RequestExecutor executor_;
    RequestChain chain_;
    std::vector<app::ExecutionResult> results_;
    std::optional<std::string> token_;
    app::Variables variables_;
};

}  // namespace vexmoor::runner
