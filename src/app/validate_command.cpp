/*
 * Checks the project in three parts, printing what it finds for each: the project settings, the
 * authentication settings and the request files. Problems are sorted into warnings, which are
 * printed but let validation pass, and errors, which are listed last and fail the command. Any
 * failed write to standard output ends it at once.
 */
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/commands.hpp"
#include "config/readers.hpp"
#include "platform/file.hpp"
#include "platform/output.hpp"
#include "platform/style.hpp"

namespace vexmoor::app {

namespace {

using platform::write_stdout;
namespace style = platform::style;

}  // namespace

Result<void> validate_command(App& app) {
    // A load failure returns at once with nothing printed, so the not-found entry below arises
    // only when loading succeeds without a project configuration.
    TRY(app.load_config());
    std::vector<std::string> errors;
    std::vector<std::string> warnings;

    if (const auto& project = app.project_config) {
        TRY(write_stdout(fmt::format("{} Project configuration\n", style::check_mark())));
        TRY(write_stdout(fmt::format("  Name: {}\n", project->name)));
        TRY(write_stdout(fmt::format("  Base URL: {}\n", project->base_url)));
        TRY(write_stdout(fmt::format("  Timeout: {}s\n", project->timeout)));
        // A base URL such as `api.example.com` only adds a warning; the check is on the scheme
        // prefix alone.
        if (!project->base_url.starts_with("http://") && !project->base_url.starts_with("https://"))
            warnings.emplace_back("Base URL should start with http:// or https://");
    } else {
        errors.emplace_back("Project configuration not found");
    }

    if (const auto& auth = app.auth_config) {
        TRY(write_stdout(fmt::format("{} Authentication configuration\n", style::check_mark())));
        TRY(write_stdout(fmt::format("  Type: {}\n", config::display_name(auth->type))));
        TRY(write_stdout(fmt::format("  Login endpoint: {}\n", auth->login.endpoint)));
    } else {
        warnings.emplace_back("No authentication configured");
    }

    // No requests directory is a warning, while one that exists but fails to load is an error
    // carrying the loader's message.
    if (!platform::path_exists(app.requests_dir())) {
        warnings.emplace_back("No requests directory found");
    } else if (auto requests = config::load_request_configs(app.requests_dir())) {
        TRY(write_stdout(fmt::format("{} {} request(s) found\n", style::check_mark(), requests->size())));
        for (const auto& request : *requests) TRY(write_stdout(fmt::format("  - {}\n", request.name)));
    } else {
        errors.push_back("Error loading requests: " + requests.error().message());
    }

    TRY(write_stdout("\n"));
    for (const auto& warning : warnings)
        TRY(write_stdout(fmt::format("{} {}\n", style::warning_mark(), warning)));

    if (errors.empty()) {
        TRY(write_stdout(fmt::format("\n{} Configuration is valid!\n", style::check_mark())));
        return {};
    }
    TRY(write_stdout(fmt::format("\n{} Configuration errors:\n", style::cross_mark())));
    for (const auto& error : errors) TRY(write_stdout(fmt::format("  - {}\n", error)));
    // The details were already printed, so the returned error carries only a short message.
    return error::fail(VexMoorError::config("Validation failed"));
}

}  // namespace vexmoor::app
