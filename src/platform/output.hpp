#pragma once

#include <string_view>

#include "error/error.hpp"

namespace vexmoor::platform {

// Writes the whole text to standard output right away; a failed write is the
// Io error (the process ignores SIGPIPE, so a closed pipe reports here).
Result<void> write_stdout(std::string_view text);

// Best effort: standard error has nowhere else to report to.
void write_stderr(std::string_view text);

// For the one line whose failure still changes what the process reports.
Result<void> write_stderr_checked(std::string_view text);

}  // namespace vexmoor::platform
