#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "config/auth.hpp"
#include "config/request.hpp"
#include "error/error.hpp"
#include "request/env.hpp"
#include "request/execution_result.hpp"
#include "request/executor.hpp"
#include "runner/events.hpp"
#include "runner/request_chain.hpp"

namespace vexmoor::runner {

// One run: logs in once, executes the requests in order or layer by layer and
// records one result per executed request.
class TestRunner {
public:
    TestRunner(request::RequestExecutor executor, std::vector<config::RequestConfig> requests,
               std::optional<config::AuthConfig> auth_config, request::Variables variables);

    // Logs in and keeps the token; reports AuthStarted, then AuthSucceeded
    // or AuthFailed. The failure is a plain text; the caller decides how to
    // report it.
    error::expected<void, std::string> execute_auth_with_events(RunReporter& reporter);

    // Every request once, in dependency order, then RunFinished.
    void run_all_with_events(RunReporter& reporter);
    // Layer by layer, each layer's results recorded together, then RunFinished.
    void run_parallel_with_events(RunReporter& reporter);

    const RequestChain& chain() const { return chain_; }
    const std::vector<request::ExecutionResult>& results() const { return results_; }
    const std::optional<std::string>& token() const { return token_; }

private:
    error::expected<void, std::string> execute_auth();
    // Executes one request and records its outcome.
    void execute_request(std::size_t index, RunReporter& reporter);
    Result<request::ExecutionResult> execute_at(std::size_t index);
    // Appends the result (an error becomes a failed result), then reports it.
    void record_result(std::size_t index, Result<request::ExecutionResult> outcome, RunReporter& reporter);
    void finish_run(RunReporter& reporter) const;

    std::optional<config::AuthConfig> auth_config_;
    request::RequestExecutor executor_;
    RequestChain chain_;
    std::vector<request::ExecutionResult> results_;
    std::optional<std::string> token_;
    request::Variables variables_;
};

}  // namespace vexmoor::runner
