#pragma once

#include "report/run_ui.hpp"
#include "runner/events.hpp"

namespace vexmoor::report {

// Hands each event of a run to the full-screen view. A view that fails to
// show a step does not stop the run: the next event draws again.
class ViewReporter final : public runner::RunReporter {
public:
    explicit ViewReporter(RunUi& view) : view_(view) {}

    void on_event(runner::RunEvent event) override;

private:
    RunUi& view_;
};

}  // namespace vexmoor::report
