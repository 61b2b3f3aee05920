#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/auth.hpp"
#include "config/project.hpp"
#include "config/request.hpp"
#include "error/error.hpp"
#include "request/env.hpp"
#include "request/executor.hpp"

namespace vexmoor::app {

// How `run` shows its progress: a bar and the text summary, or the full-screen view.
enum class RunOutputMode { Plain, FullScreen };

// What every command works on: where the project lives, what has been loaded
// from it, and whether verbose output was asked for. The start-up builds it
// with nothing loaded; the commands that need the project load it themselves.
struct App {
    std::filesystem::path project_dir;
    std::optional<config::ProjectConfig> project_config = std::nullopt;
    std::optional<config::AuthConfig> auth_config = std::nullopt;
    bool verbose = false;

    // Reads config.yaml and auth.yaml when they exist; requires `.vexmoor`.
    Result<void> load_config();

    // The named files in command-line order, or every file of requests/.
    Result<std::vector<config::RequestConfig>> load_selected_requests(
        const std::vector<std::string>& files) const;
    Result<request::RequestExecutor> build_executor(const config::ProjectConfig& config) const;
    request::Variables build_run_variables(const config::ProjectConfig& config) const;
    RunOutputMode run_output_mode() const;

    std::filesystem::path vexmoor_dir() const { return project_dir / ".vexmoor"; }
    std::filesystem::path requests_dir() const { return vexmoor_dir() / "requests"; }
};

// An absolute `file` as given, else joined to `base`; a missing file is the
// Config error naming `file` as typed.
Result<config::RequestConfig> load_request_from_file(const std::filesystem::path& base,
                                                     const std::string& file);

}  // namespace vexmoor::app
