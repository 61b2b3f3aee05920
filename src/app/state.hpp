#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/env.hpp"
#include "app/executor.hpp"
#include "config/auth.hpp"
#include "config/project.hpp"
#include "config/request.hpp"
#include "error/error.hpp"

namespace vexmoor::runner {
class TestRunner;
}

namespace vexmoor::app {

enum class RunOutputMode { Plain, FullScreen };
enum class Verbosity { Quiet, Verbose };

// The context every command works on.
class App {
public:
    App(std::filesystem::path project_dir, Verbosity verbosity)
        : project_dir_(std::move(project_dir)), verbosity_(verbosity) {}

    // Reads config.yaml and auth.yaml when they exist; requires `.vexmoor`.
    Result<void> load_config();

    // The named files in command-line order, or every file of requests/.
    Result<std::vector<config::RequestConfig>> load_selected_requests(
        const std::vector<std::string>& files) const;
    Result<RequestExecutor> build_executor(const config::ProjectConfig& config) const;
    Variables build_run_variables(const config::ProjectConfig& config) const;
    RunOutputMode run_output_mode() const;

    // The commands.
    Result<void> init(const std::optional<std::string>& name, const std::optional<std::string>& url);
    Result<void> validate();
    Result<void> run(const std::vector<std::string>& files, bool skip_auth, bool parallel);
    Result<void> auth(bool token_only);

    const std::filesystem::path& project_dir() const { return project_dir_; }
    const std::optional<config::ProjectConfig>& project_config() const { return project_config_; }
    const std::optional<config::AuthConfig>& auth_config() const { return auth_config_; }
    bool verbose() const { return verbosity_ == Verbosity::Verbose; }

    std::filesystem::path vexmoor_dir() const { return project_dir_ / ".vexmoor"; }
    std::filesystem::path requests_dir() const { return vexmoor_dir() / "requests"; }

private:
    // The automatic update check before `run` and `auth`; never fails the command.
    void maybe_auto_update();
    Result<void> authenticate_runner_if_needed(runner::TestRunner& runner, bool skip_auth);
    Result<void> execute_runner_with_progress(runner::TestRunner& runner, bool parallel);
    Result<void> auth_with_output(RequestExecutor& executor, const config::AuthConfig& auth_config,
                                  const Variables& variables);

    std::optional<config::AuthConfig> auth_config_;
    std::filesystem::path project_dir_;
    std::optional<config::ProjectConfig> project_config_;
    Verbosity verbosity_;
};

// An absolute `file` as given, else joined to `base`; a missing file is the
// Config error naming `file` as typed.
Result<config::RequestConfig> load_request_from_file(const std::filesystem::path& base,
                                                     const std::string& file);

}  // namespace vexmoor::app
