/*
 * Runs a chain of requests through one executor, with one set of variables and the token of the
 * last successful login, and appends one result per executed request. execute_auth stores the
 * token that every later execution reads, so a login has to run before the requests that need it.
 * Sequential runs follow the chain's execution order; layered runs go layer by layer and record a
 * layer's results only after all its requests ran. The event variants report auth and progress
 * when a callback is given, and the with-events runs end with RunFinished over all recorded
 * results.
 */
#include "runner/chain.hpp"

#include <utility>

namespace vexmoor::runner {

RunTotals compute_totals(const std::vector<app::ExecutionResult>& results) {
    RunTotals totals;
    // Counts recorded results; failed is derived as total minus passed.
    totals.total = results.size();
    for (const auto& result : results) {
        if (result.success) ++totals.passed;
        totals.total_duration_ms += result.duration_ms;
    }
    totals.failed = totals.total - totals.passed;
    return totals;
}

TestRunner::TestRunner(app::RequestExecutor executor, std::vector<config::RequestConfig> requests,
                       std::optional<config::AuthConfig> auth_config, app::Variables variables)
    : auth_config_(std::move(auth_config)),
      executor_(std::move(executor)),
      chain_(std::move(requests)),
      variables_(std::move(variables)) {}

std::expected<void, std::string> TestRunner::execute_auth() {
    // No login is attempted and the current token stays unchanged.
    if (!auth_config_) return std::unexpected<std::string>("No authentication configured");
    auto token = executor_.execute_login(*auth_config_, variables_);
    if (!token) return std::unexpected("Authentication failed: " + token.error().message());
    // Only a successful login replaces the token; a failed one keeps any earlier token.
    token_ = std::move(*token);
    return {};
}

std::expected<void, std::string> TestRunner::execute_auth_with_events(const EventCallback& on_event) {
    on_event(event::AuthStarted{});
    auto outcome = execute_auth();
    if (outcome)
        on_event(event::AuthSucceeded{});
    else
        on_event(event::AuthFailed{outcome.error()});
    return outcome;
}

void TestRunner::run_all() { run_sequential(nullptr); }

void TestRunner::run_all_with_events(const EventCallback& on_event) {
    run_sequential(&on_event);
    // results_ is not cleared by a run, so after a second run the totals also cover the first
    // run's results.
    on_event(event::RunFinished{compute_totals(results_)});
}

void TestRunner::run_parallel() { run_layered(nullptr); }

void TestRunner::run_parallel_with_events(const EventCallback& on_event) {
    run_layered(&on_event);
    on_event(event::RunFinished{compute_totals(results_)});
}

void TestRunner::send(const EventCallback* on_event, RunEvent event) const {
    if (on_event != nullptr) (*on_event)(std::move(event));
}

void TestRunner::execute_request(std::size_t index, const EventCallback* on_event) {
    send(on_event, event::RequestStarted{chain_.requests()[index].name});
    record_result(index, execute_at(index), on_event);
}

Result<app::ExecutionResult> TestRunner::execute_at(std::size_t index) {
    // The token is read at each call, so a login between runs takes effect for every later
    // request.
    return executor_.execute(chain_.requests()[index], auth_config_, token_, variables_);
}

void TestRunner::record_result(std::size_t index, Result<app::ExecutionResult> outcome,
                               const EventCallback* on_event) {
    app::ExecutionResult result;
    if (outcome) {
        result = std::move(*outcome);
    } else {
        // An executor error, such as a template over the limit or exhausted memory, becomes a
        // failed result carrying the request's name and the error text.
        result.request_name = chain_.requests()[index].name;
        result.errors.push_back(outcome.error().message());
        result.duration_ms = 0;
        result.success = false;
    }
    // Without a listener the result is moved; with one, a copy is kept and the original moves into
    // the event.
    if (on_event == nullptr) {
        results_.push_back(std::move(result));
        return;
    }
    results_.push_back(result);
    (*on_event)(event::RequestFinished{std::move(result)});
}

void TestRunner::run_sequential(const EventCallback* on_event) {
    for (std::size_t index : chain_.get_execution_order_indices()) execute_request(index, on_event);
}

// The requests of a layer run one after another; their results are recorded
// together once the whole layer has run.
void TestRunner::run_layered(const EventCallback* on_event) {
    // Within a layer every RequestStarted event is sent before the first RequestFinished of that
    // layer.
    for (const auto& layer : chain_.get_execution_layers()) {
        std::vector<std::pair<std::size_t, Result<app::ExecutionResult>>> outcomes;
        outcomes.reserve(layer.size());
        for (std::size_t index : layer) {
            send(on_event, event::RequestStarted{chain_.requests()[index].name});
            outcomes.emplace_back(index, execute_at(index));
        }
        for (auto& [index, outcome] : outcomes) record_result(index, std::move(outcome), on_event);
    }
}

}  // namespace vexmoor::runner
