#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "error/error.hpp"
#include "platform/progress.hpp"
#include "runner/events.hpp"

namespace vexmoor::report {

// The spinner shown while the login request is out.
std::unique_ptr<platform::ProgressBar> start_login_spinner();

// The plain output of a run: a spinner around the login, then a progress bar
// that stands still while the requests run and catches up with the runner's
// results once the run has finished, then the text summary. It keeps no
// results of its own: RunFinished hands it the runner's.
class PlainReporter final : public runner::RunReporter {
public:
    explicit PlainReporter(std::size_t request_count) : request_count_(request_count) {}

    // Shows the bar and writes the header line, just before the requests run.
    Result<void> begin_run();
    void on_event(runner::RunEvent event) override;
    // What became of writing the summary, once the run has finished.
    Result<void> take_summary_outcome() { return std::move(summary_written_); }

private:
    void finish_run(const runner::event::RunFinished& run);

    std::size_t request_count_;
    std::unique_ptr<platform::ProgressBar> spinner_;
    std::unique_ptr<platform::ProgressBar> bar_;
    Result<void> summary_written_;
};

}  // namespace vexmoor::report
