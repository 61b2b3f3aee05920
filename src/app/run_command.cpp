#include <optional>
#include <utility>

#include "app/app.hpp"
#include "platform/output.hpp"
#include "platform/style.hpp"
#include "report/plain_reporter.hpp"
#include "report/run_ui.hpp"
#include "report/view_reporter.hpp"
#include "runner/test_runner.hpp"

namespace vexmoor::app {

Result<void> App::run(const std::vector<std::string>& files, AuthChoice auth_choice, RunOrder order) {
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
    std::optional<config::AuthConfig> runner_auth =
        auth_choice == AuthChoice::Skip ? std::nullopt : auth_config_;
    const auto login = runner_auth ? AuthChoice::Login : AuthChoice::Skip;
    runner::TestRunner runner(std::move(executor), std::move(requests), std::move(runner_auth),
                              std::move(variables));

    // Failed requests are reported in the summary or the view, not as an
    // error of the command.
    switch (run_output_mode()) {
        case RunOutputMode::Plain: {
            report::PlainReporter reporter(runner.chain().requests().size());
            TRY(authenticate_runner_if_needed(runner, reporter, login));
            return execute_runner_with_progress(runner, reporter, order);
        }
        case RunOutputMode::FullScreen:
            return execute_runner_with_tui(runner, order, login);
    }
    return {};
}

Result<void> App::authenticate_runner_if_needed(runner::TestRunner& runner, runner::RunReporter& reporter,
                                                AuthChoice login) {
    if (login == AuthChoice::Skip) return {};
    auto outcome = runner.execute_auth_with_events(reporter);
    if (!outcome) return error::fail(VexMoorError::config(std::move(outcome.error())));
    return {};
}

Result<void> App::execute_runner_with_progress(runner::TestRunner& runner, report::PlainReporter& reporter,
                                               RunOrder order) {
    TRY(reporter.begin_run());
    run_in_order(runner, reporter, order);
    return reporter.take_summary_outcome();
}

Result<void> App::execute_runner_with_tui(runner::TestRunner& runner, RunOrder order, AuthChoice login) {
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

void App::run_in_order(runner::TestRunner& runner, runner::RunReporter& reporter, RunOrder order) {
    switch (order) {
        case RunOrder::Sequential:
            return runner.run_all_with_events(reporter);
        case RunOrder::Layered:
            return runner.run_parallel_with_events(reporter);
    }
}

}  // namespace vexmoor::app
