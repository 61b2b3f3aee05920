#pragma once

#include <chrono>
#include <string>

#include "updater/state.hpp"
#include "updater/timestamp.hpp"

namespace vexmoor::app {

// At most one automatic update check every six hours.
inline constexpr std::chrono::seconds automatic_check_interval{21600};

// Whether the automatic check runs at `now`: both switches on, and no last
// check or one at least the interval ago (one in the future is not).
bool automatic_check_due(const updater::UpdaterState& state, updater::UtcTime now);

// The automatic update check before `run` and `auth`: when due, it checks,
// downloads and stages a newer release. It never fails the command; only a
// download is printed, everything else is a debug line.
void maybe_auto_update();

// What `update` and the automatic check print for a staged release.
std::string downloaded_line(const std::string& version);

}  // namespace vexmoor::app
