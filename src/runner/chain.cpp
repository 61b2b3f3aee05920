#include "runner/chain.hpp"

namespace vexmoor::runner {

RunTotals compute_totals(const std::vector<app::ExecutionResult>&) { return {}; }

TestRunner::TestRunner(app::RequestExecutor executor, std::vector<config::RequestConfig> requests,
                       std::optional<config::AuthConfig> auth_config, app::Variables variables)
    : auth_config_(std::move(auth_config)),
      executor_(std::move(executor)),
      chain_(std::move(requests)),
      variables_(std::move(variables)) {}

std::expected<void, std::string> TestRunner::execute_auth() {
    return std::unexpected<std::string>("not built yet");
}
std::expected<void, std::string> TestRunner::execute_auth_with_events(const EventCallback&) {
    return execute_auth();
}
void TestRunner::run_all() {}
void TestRunner::run_all_with_events(const EventCallback&) {}
void TestRunner::run_parallel() {}
void TestRunner::run_parallel_with_events(const EventCallback&) {}
void TestRunner::execute_request(std::size_t, const EventCallback*) {}
Result<app::ExecutionResult> TestRunner::execute_at(std::size_t) {
    return error::fail(VexMoorError::config("not built yet"));
}
void TestRunner::record_result(std::size_t, Result<app::ExecutionResult>, const EventCallback*) {}
void TestRunner::run_sequential(const EventCallback*) {}
void TestRunner::run_layered(const EventCallback*) {}

}  // namespace vexmoor::runner
