#pragma once

#include "report/run_ui_state.hpp"
#include "tui/screen.hpp"

namespace vexmoor::report {

// Paints the whole run view for `state` onto `screen`: the running layout, or
// the finished one once the run is over. `elapsed_seconds` is the time shown
// since the view started.
void render_run_view(const RunUiState& state, double elapsed_seconds, tui::Screen& screen);

}  // namespace vexmoor::report
