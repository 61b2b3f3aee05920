#pragma once

#include <cstddef>
#include <memory>

#include "error/error.hpp"
#include "report/run_ui_state.hpp"
#include "runner/events.hpp"
#include "tui/terminal.hpp"

namespace vexmoor::report {

// The full-screen view of a run on the terminal. While it lives the terminal
// is the view's; destroying it gives the terminal back, whatever happened.
// Once the run has finished it draws from the runner's results, so the
// runner that feeds it outlives it.
class RunUi {
public:
    // Takes the terminal over; nothing is drawn until the first event.
    static Result<std::unique_ptr<RunUi>> start(std::size_t total, AuthSetup auth_setup);

    // Records the event, reads away the input that is waiting (keys pressed
    // during the run do not count), then redraws.
    Result<void> apply(runner::RunEvent event);
    Result<void> draw();
    // Once the run has finished: waits for Esc or q, redrawing on resizes,
    // then restores the terminal.
    Result<void> wait_for_exit();

    const RunUiState& state() const { return state_; }

private:
    enum class Next { Stay, Leave };

    RunUi(std::unique_ptr<tui::Terminal> terminal, RunUiState state)
        : state_(std::move(state)), terminal_(std::move(terminal)) {}
    Result<Next> handle(const tui::Event& event);

    RunUiState state_;
    std::unique_ptr<tui::Terminal> terminal_;
};

}  // namespace vexmoor::report
