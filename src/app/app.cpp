/*
 * Loads a project and prepares what a run needs. load_config fills project_config and auth_config
 * from files under .vexmoor; the other members take a ProjectConfig as an argument and build the
 * requests to run, an executor whose HTTP client carries the base URL and timeout, the variable
 * set, and the output mode. Of App itself, they read only project_dir and verbose.
 */
#include "app/app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "config/readers.hpp"
#include "platform/file.hpp"
#include "platform/terminal.hpp"

namespace vexmoor::app {

using platform::path_exists;

Result<void> App::load_config() {
    // Without .vexmoor nothing is read, and both optional configs keep the values they had.
    if (!path_exists(vexmoor_dir())) return error::fail(VexMoorError::project_not_initialized());

    const auto config_path = vexmoor_dir() / "config.yaml";
    // A missing config.yaml leaves project_config as it was (nullopt in a fresh App); an error
    // from reading one that exists is returned.
    if (path_exists(config_path)) project_config = TRY(config::load_project_config(config_path));

    // auth.yaml gets no existence check here, so how a missing file is treated is decided by
    // load_auth_config.
    auth_config = TRY(config::load_auth_config(vexmoor_dir() / "auth.yaml"));
    return {};
}

Result<std::vector<config::RequestConfig>> App::load_selected_requests(
    const std::vector<std::string>& files) const {
    // With no files named, every request under requests/ is loaded, in the order
    // load_request_configs gives.
    if (files.empty()) return config::load_request_configs(requests_dir());
    std::vector<config::RequestConfig> requests;
    requests.reserve(files.size());
    // The first file that fails ends the loop, and its error is returned in place of the requests
    // already loaded.
    for (const auto& file : files) requests.push_back(TRY(load_request_from_file(project_dir, file)));
    return requests;
}

Result<request::RequestExecutor> App::build_executor(const config::ProjectConfig& config) const {
    // Any u64 is accepted; past what a duration holds, the longest one stands in.
    using Seconds = std::chrono::seconds;
    // With the usual 64-bit rep this is 2^63-1, so a configured 2^64-1 is clamped there and the
    // cast back to the signed rep stays positive.
    const auto longest = static_cast<std::uint64_t>(Seconds::max().count());
    const Seconds timeout(static_cast<Seconds::rep>(std::min(config.timeout, longest)));
    auto client = TRY(http::HttpClient::create(config.base_url, timeout));
    return request::RequestExecutor(std::move(client));
}

request::Variables App::build_run_variables(const config::ProjectConfig& config) const {
    request::Variables variables = request::get_environment_variables(project_dir);
    // insert_or_assign lets a project variable replace a same-named one read from the environment.
    for (const auto& [name, value] : config.variables) variables.insert_or_assign(name, value);
    return variables;
}

RunOutputMode App::run_output_mode() const {
    // Verbose output, or a stdout that is a file or pipe, gets the plain mode.
    if (verbose || !platform::is_terminal(platform::Stream::Stdout)) return RunOutputMode::Plain;
    return RunOutputMode::FullScreen;
}

Result<config::RequestConfig> load_request_from_file(const std::filesystem::path& base,
                                                     const std::string& file) {
    const std::filesystem::path given(file);
    // A relative `requests/a.yaml` with base `/p` becomes `/p/requests/a.yaml`; an absolute name
    // ignores base.
    const std::filesystem::path path = given.is_absolute() ? given : base / given;
    if (!path_exists(path)) return error::fail(VexMoorError::config("Request file not found: " + file));
    return config::load_request_config(path);
}

}  // namespace vexmoor::app
