#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/state.hpp"
#include "app/summary.hpp"
#include "platform/output.hpp"
#include "platform/progress.hpp"
#include "platform/style.hpp"
#include "runner/chain.hpp"

namespace vexmoor::app {

namespace {

constexpr const char* spinner_template = "{spinner:.green} [{elapsed_precise}] {msg}";
constexpr const char* run_bar_template =
    "{spinner:.green} [{elapsed_precise}] [{bar:40.cyan/blue}] {pos}/{len} {msg}";
constexpr const char* progress_chars = "=>-";

}  // namespace

// The updater is not part of the tool yet; this is where `run` and `auth` will
// let it check for a new release.
void App::maybe_auto_update() {}

Result<void> App::run(const std::vector<std::string>& files, bool skip_auth, bool parallel) {
    TRY(load_config());
    maybe_auto_update();
    if (!project_config_) return error::fail(VexMoorError::project_not_initialized());

    auto requests = TRY(load_selected_requests(files));
    if (requests.empty()) {
        TRY(platform::write_stdout(
            platform::style::yellow("⚠ No requests found. Add request files to .vexmoor/requests/") + "\n"));
        return {};
    }

    auto variables = build_run_variables(*project_config_);
    auto executor = TRY(build_executor(*project_config_));
    std::optional<config::AuthConfig> runner_auth = skip_auth ? std::nullopt : auth_config_;
    runner::TestRunner runner(std::move(executor), std::move(requests), std::move(runner_auth),
                              std::move(variables));

    // The full-screen view does not exist yet, so a terminal gets the plain
    // output as well.
    TRY(authenticate_runner_if_needed(runner, skip_auth));
    TRY(execute_runner_with_progress(runner, parallel));
    // Failed requests are reported in the summary, not as an error of the command.
    return {};
}

Result<void> App::authenticate_runner_if_needed(runner::TestRunner& runner, bool skip_auth) {
    if (skip_auth || !auth_config_) return {};
    platform::ProgressBar spinner(1, platform::ProgressStyle{spinner_template, progress_chars});
    spinner.set_message("Authenticating...");
    auto outcome = runner.execute_auth();
    if (!outcome) {
        spinner.finish_with_message("✗ Authentication failed");
        return error::fail(VexMoorError::config(std::move(outcome.error())));
    }
    spinner.finish_with_message("✓ Authenticated");
    return {};
}

// The bar stands still while the requests run: it only catches up with the
// recorded results afterwards.
Result<void> App::execute_runner_with_progress(runner::TestRunner& runner, bool parallel) {
    platform::ProgressBar bar(runner.chain().requests().size(),
                              platform::ProgressStyle{run_bar_template, progress_chars});
    TRY(platform::write_stdout(fmt::format("\n{} Running tests...\n\n", platform::style::blue("▶"))));

    if (parallel)
        runner.run_parallel();
    else
        runner.run_all();

    for (const auto& result : runner.results()) {
        bar.inc(1);
        bar.set_message(result.request_name);
    }
    bar.finish_with_message("Done");

    TRY(print_summary(runner::compute_totals(runner.results()), runner.results()));
    return {};
}

}  // namespace vexmoor::app
