#include <optional>
#include <utility>

#include "app/state.hpp"
#include "platform/output.hpp"
#include "platform/style.hpp"
#include "report/plain_reporter.hpp"
#include "runner/chain.hpp"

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

    // The full-screen view does not exist yet, so a terminal gets the plain
    // output as well.
    report::PlainReporter reporter(runner.chain().requests().size());
    TRY(authenticate_runner_if_needed(runner, reporter, login));
    TRY(execute_runner_with_progress(runner, reporter, order));
    // Failed requests are reported in the summary, not as an error of the command.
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

void App::run_in_order(runner::TestRunner& runner, runner::RunReporter& reporter, RunOrder order) {
    switch (order) {
        case RunOrder::Sequential:
            return runner.run_all_with_events(reporter);
        case RunOrder::Layered:
            return runner.run_parallel_with_events(reporter);
    }
}

}  // namespace vexmoor::app
