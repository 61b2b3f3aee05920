/*
 * Drives the plain output of a run from the runner's events. AuthStarted creates a spinner in
 * spinner_, and AuthSucceeded or AuthFailed finishes and drops it. begin_run creates the run bar
 * sized to the request count and writes the header. The bar does not move per request: finish_run
 * advances it once for each result in RunFinished, then prints the text summary. The summary's
 * outcome waits in summary_written_ until take_summary_outcome collects it.
 */
#include "report/plain_reporter.hpp"

#include <utility>

#include <fmt/format.h>

#include "platform/output.hpp"
#include "platform/style.hpp"
#include "report/summary.hpp"

namespace vexmoor::report {

namespace {

constexpr const char* spinner_template = "{spinner:.green} [{elapsed_precise}] {msg}";
constexpr const char* run_bar_template =
    "{spinner:.green} [{elapsed_precise}] [{bar:40.cyan/blue}] {pos}/{len} {msg}";
constexpr const char* progress_chars = "=>-";

std::unique_ptr<platform::ProgressBar> make_run_bar(std::size_t length) {
    return std::make_unique<platform::ProgressBar>(length,
                                                   platform::ProgressStyle{run_bar_template, progress_chars});
}

}  // namespace

std::unique_ptr<platform::ProgressBar> start_login_spinner() {
    auto spinner =
        std::make_unique<platform::ProgressBar>(1, platform::ProgressStyle{spinner_template, progress_chars});
    spinner->set_message("Authenticating...");
    return spinner;
}

Result<void> PlainReporter::begin_run() {
    // Sized from request_count_, so the {pos}/{len} part of the template counts requests.
    bar_ = make_run_bar(request_count_);
    return platform::write_stdout(fmt::format("\n{} Running tests...\n\n", platform::style::blue("▶")));
}

void PlainReporter::on_event(runner::RunEvent event) {
    std::visit(
        [this](auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, runner::event::AuthStarted>) {
                spinner_ = start_login_spinner();
            } else if constexpr (std::is_same_v<Step, runner::event::AuthSucceeded>) {
                // The guard covers a result arriving without AuthStarted before it. The reset
                // drops the spinner, so a later AuthStarted starts a fresh one.
                if (spinner_) spinner_->finish_with_message("✓ Authenticated");
                spinner_.reset();
            } else if constexpr (std::is_same_v<Step, runner::event::AuthFailed>) {
                if (spinner_) spinner_->finish_with_message("✗ Authentication failed");
                spinner_.reset();
            } else if constexpr (std::is_same_v<Step, runner::event::RequestStarted> ||
                                 std::is_same_v<Step, runner::event::RequestFinished>) {
                // The bar stands still while the requests run.
            } else {
                static_assert(std::is_same_v<Step, runner::event::RunFinished>);
                finish_run(step);
            }
        },
        event);
}

void PlainReporter::finish_run(const runner::event::RunFinished& run) {
    // Covers a RunFinished that arrives when begin_run was never called, so bar_ is never null
    // below.
    if (!bar_) bar_ = make_run_bar(request_count_);
    // Each result moves the bar by one, so with N results it ends at N of request_count_. The
    // message shows the last request's name until "Done" replaces it.
    for (const auto& result : run.results) {
        bar_->inc(1);
        bar_->set_message(result.request_name);
    }
    bar_->finish_with_message("Done");
    // on_event returns nothing, so the outcome of writing is stored here for take_summary_outcome
    // rather than returned.
    summary_written_ = print_summary(run.totals, run.results);
}

}  // namespace vexmoor::report
