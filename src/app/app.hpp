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

namespace vexmoor::runner {
class RunReporter;
class TestRunner;
}  // namespace vexmoor::runner

namespace vexmoor::report {
class PlainReporter;
}

namespace vexmoor::app {

enum class RunOutputMode { Plain, FullScreen };
enum class Verbosity { Quiet, Verbose };
// Whether a run logs in first (when the project configures a login).
enum class AuthChoice { Login, Skip };
// `run`: one dependency order, or layer by layer (`--parallel`).
enum class RunOrder { Sequential, Layered };
// `auth`: the token with its lifetime and header line, or the token alone.
enum class TokenOutput { Full, TokenOnly };
// `update`: only report a newer release, or also download and stage it.
enum class UpdateAction { CheckOnly, Download };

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
    Result<request::RequestExecutor> build_executor(const config::ProjectConfig& config) const;
    request::Variables build_run_variables(const config::ProjectConfig& config) const;
    RunOutputMode run_output_mode() const;

    // The commands.
    Result<void> init(const std::optional<std::string>& name, const std::optional<std::string>& url);
    Result<void> validate();
    Result<void> run(const std::vector<std::string>& files, AuthChoice auth_choice, RunOrder order);
    Result<void> auth(TokenOutput output);
    Result<void> update(UpdateAction action);

    const std::filesystem::path& project_dir() const { return project_dir_; }
    const std::optional<config::ProjectConfig>& project_config() const { return project_config_; }
    const std::optional<config::AuthConfig>& auth_config() const { return auth_config_; }
    bool verbose() const { return verbosity_ == Verbosity::Verbose; }

    std::filesystem::path vexmoor_dir() const { return project_dir_ / ".vexmoor"; }
    std::filesystem::path requests_dir() const { return vexmoor_dir() / "requests"; }

private:
    // The automatic update check before `run` and `auth`; never fails the command.
    void maybe_auto_update();
    Result<void> authenticate_runner_if_needed(runner::TestRunner& runner, runner::RunReporter& reporter,
                                               AuthChoice login);
    Result<void> execute_runner_with_progress(runner::TestRunner& runner, report::PlainReporter& reporter,
                                              RunOrder order);
    Result<void> execute_runner_with_tui(runner::TestRunner& runner, RunOrder order, AuthChoice login);
    static void run_in_order(runner::TestRunner& runner, runner::RunReporter& reporter, RunOrder order);
    Result<void> auth_with_output(request::RequestExecutor& executor, const config::AuthConfig& auth_config,
                                  const request::Variables& variables);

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
