#pragma once

#include <chrono>

#include "updater/state.hpp"
#include "updater/timestamp.hpp"

namespace vexmoor::app {

// At most one automatic update check every six hours.
inline constexpr std::chrono::seconds automatic_check_interval{21600};

// Whether the automatic check runs at `now`: both switches on, and no last
// check or one at least the interval ago (one in the future is not).
bool automatic_check_due(const updater::UpdaterState& state, updater::UtcTime now);

}  // namespace vexmoor::app
