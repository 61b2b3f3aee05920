/*
 * Defines App's run-setup members and load_request_from_file with fixed results. Loading requests
 * fails with a Config error, variables are empty, and the output mode is plain.
 */
#include "app/state.hpp"

namespace vexmoor::app {

Result<std::vector<config::RequestConfig>> App::load_selected_requests(const std::vector<std::string>&) const {
    return error::fail(VexMoorError::config("not built yet"));
}

Result<RequestExecutor> App::build_executor(const config::ProjectConfig& config) const {
    // The client gets the project's base URL and its timeout as a count of seconds.
    auto client = TRY(http::HttpClient::create(config.base_url, std::chrono::seconds(config.timeout)));
    return RequestExecutor(std::move(client));
}

Variables App::build_run_variables(const config::ProjectConfig&) const { return {}; }

RunOutputMode App::run_output_mode() const { return RunOutputMode::Plain; }

Result<config::RequestConfig> load_request_from_file(const std::filesystem::path&, const std::string&) {
    return error::fail(VexMoorError::config("not built yet"));
}

}  // namespace vexmoor::app
