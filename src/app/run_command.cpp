/*
 * Carries out `run`: the project is opened, the selected requests loaded, and a TestRunner built
 * from them with the run variables, an executor and, unless skipped, the app's auth settings. The
 * output mode then picks a plain reporter or the full-screen view; both authenticate first when
 * login applies, then run the requests in the chosen order.
 */
#include <optional>
#include <utility>

#include "app/commands.hpp"
#include "app/open_project.hpp"
#include "platform/output.hpp"
#include "platform/style.hpp"
#include "report/plain_reporter.hpp"
#include "report/run_ui.hpp"
#include "report/view_reporter.hpp"
#include "runner/test_runner.hpp"

namespace vexmoor::app {

namespace {

Result<void> authenticate_runner_if_needed(runner::TestRunner& runner, runner::RunReporter& reporter,
                                           AuthChoice login) {
    // With Skip, no login is attempted and the reporter sees no authentication events.
    if (login == AuthChoice::Skip) return {};
    auto outcome = runner.execute_auth_with_events(reporter);
    // A failed login becomes a Config error and ends the command before any request runs.
    if (!outcome) return error::fail(VexMoorError::config(std::move(outcome.error())));
    return {};
}

void run_in_order(runner::TestRunner& runner, runner::RunReporter& reporter, RunOrder order) {
    switch (order) {
        case RunOrder::Sequential:
            return runner.run_all_with_events(reporter);
        case RunOrder::Layered:
            return runner.run_parallel_with_events(reporter);
    }
}

Result<void> execute_runner_with_progress(runner::TestRunner& runner, report::PlainReporter& reporter,
                                          RunOrder order) {
    // The reporter's start comes first; if it fails, no request is sent.
    TRY(reporter.begin_run());
    run_in_order(runner, reporter, order);
    return reporter.take_summary_outcome();
}

Result<void> execute_runner_with_tui(runner::TestRunner& runner, RunOrder order, AuthChoice login) {
    // The view gives the terminal back whenever this function returns, so an
    // error line of the caller lands on the normal screen.
    auto view = TRY(report::RunUi::start(
        runner.chain().requests().size(),
        login == AuthChoice::Login ? report::AuthSetup::Configured : report::AuthSetup::NotConfigured));
    report::ViewReporter reporter(*view);
    TRY(authenticate_runner_if_needed(runner, reporter, login));
    run_in_order(runner, reporter, order);
    return view->wait_for_exit();
}

}  // namespace

Result<void> run_command(App& app, const std::vector<std::string>& files, AuthChoice auth_choice,
                         RunOrder order) {
    const config::ProjectConfig& project = TRY(open_project(app));

    auto requests = TRY(app.load_selected_requests(files));
    // An empty selection is not an error: a warning is printed and the command succeeds.
    if (requests.empty()) {
        TRY(platform::write_stdout(
            platform::style::yellow("⚠ No requests found. Add request files to .vexmoor/requests/") + "\n"));
        return {};
    }

    auto variables = app.build_run_variables(project);
    auto executor = TRY(app.build_executor(project));
    std::optional<config::AuthConfig> runner_auth =
        auth_choice == AuthChoice::Skip ? std::nullopt : app.auth_config;
    // Login needs both a request for it and auth settings: with `run` but no auth settings loaded,
    // runner_auth is empty, login is Skip, and the full-screen view is told authentication is not
    // configured.
    const auto login = runner_auth ? AuthChoice::Login : AuthChoice::Skip;
    runner::TestRunner runner(std::move(executor), std::move(requests), std::move(runner_auth),
                              std::move(variables));

    // Failed requests are reported in the summary or the view, not as an
    // error of the command.
    switch (app.run_output_mode()) {
        case RunOutputMode::Plain: {
            report::PlainReporter reporter(runner.chain().requests().size());
            // In plain mode login runs before begin_run, so its events come before the run's
            // opening output.
            TRY(authenticate_runner_if_needed(runner, reporter, login));
            return execute_runner_with_progress(runner, reporter, order);
        }
        case RunOutputMode::FullScreen:
            return execute_runner_with_tui(runner, order, login);
    }
    // Reached only if the mode holds a value outside its two named enumerators.
    return {};
}

}  // namespace vexmoor::app
