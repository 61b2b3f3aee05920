/*
 * Drives one run over a RequestChain: execute_auth logs in once and keeps the token that each
 * later request is executed with. Both run methods report RequestStarted, execute through the
 * executor and hand the outcome to record_result, which appends it to results_ before reporting
 * RequestFinished. finish_run then reports the totals with a span over results_, which stays in
 * place only while nothing more is recorded.
 */
#include "runner/test_runner.hpp"

#include <utility>

namespace vexmoor::runner {

TestRunner::TestRunner(request::RequestExecutor executor, std::vector<config::RequestConfig> requests,
                       std::optional<config::AuthConfig> auth_config, request::Variables variables)
    : auth_config_(std::move(auth_config)),
      executor_(std::move(executor)),
      chain_(std::move(requests)),
      variables_(std::move(variables)) {
    // A run records at most one result per request; room for all of them at
    // once keeps the list from doubling past what a run needs.
    results_.reserve(chain_.requests().size());
}

// Without an auth config this fails before any login is tried; a failed login leaves token_ as it
// was.
error::expected<void, std::string> TestRunner::execute_auth() {
    if (!auth_config_) return error::unexpected<std::string>("No authentication configured");
    auto token = executor_.execute_login(*auth_config_, variables_);
    if (!token) return error::unexpected("Authentication failed: " + token.error().message());
    token_ = std::move(*token);
    return {};
}

error::expected<void, std::string> TestRunner::execute_auth_with_events(RunReporter& reporter) {
    reporter.on_event(event::AuthStarted{});
    auto outcome = execute_auth();
    if (outcome)
        reporter.on_event(event::AuthSucceeded{});
    else
        reporter.on_event(event::AuthFailed{outcome.error()});
    return outcome;
}

void TestRunner::run_all_with_events(RunReporter& reporter) {
    for (std::size_t index : chain_.get_execution_order_indices()) execute_request(index, reporter);
    finish_run(reporter);
}

// The requests of a layer run one after another; their results are recorded
// together once the whole layer has run.
void TestRunner::run_parallel_with_events(RunReporter& reporter) {
    for (const auto& layer : chain_.get_execution_layers()) {
        std::vector<std::pair<std::size_t, Result<request::ExecutionResult>>> outcomes;
        outcomes.reserve(layer.size());
        for (std::size_t index : layer) {
            reporter.on_event(event::RequestStarted{chain_.requests()[index].name});
            // All RequestStarted events of a layer come before its RequestFinished events, because
            // results are recorded only after this loop ends.
            outcomes.emplace_back(index, execute_at(index));
        }
        for (auto& [index, outcome] : outcomes) record_result(index, std::move(outcome), reporter);
    }
    finish_run(reporter);
}

void TestRunner::finish_run(RunReporter& reporter) const {
    reporter.on_event(event::RunFinished{compute_totals(results_), results_});
}

void TestRunner::execute_request(std::size_t index, RunReporter& reporter) {
    reporter.on_event(event::RequestStarted{chain_.requests()[index].name});
    record_result(index, execute_at(index), reporter);
}

// The token goes in as it stands, unset until a login has succeeded.
Result<request::ExecutionResult> TestRunner::execute_at(std::size_t index) {
    return executor_.execute(chain_.requests()[index], auth_config_, token_, variables_);
}

void TestRunner::record_result(std::size_t index, Result<request::ExecutionResult> outcome,
                               RunReporter& reporter) {
    request::ExecutionResult result;
    if (outcome) {
        result = std::move(*outcome);
    } else {
        result.request_name = chain_.requests()[index].name;
        result.errors.push_back(outcome.error().message());
        result.duration_ms = 0;
        result.success = false;
    }
    results_.push_back(std::move(result));
    // The event refers to the element now stored in results_, not to the local result, which has
    // been moved from.
    reporter.on_event(event::RequestFinished{results_.back()});
}

}  // namespace vexmoor::runner
