#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "error/error.hpp"

namespace vexmoor::updater {

enum class CommandEnd { Exited, Signalled };

struct CommandOutcome {
    CommandEnd end = CommandEnd::Exited;
    int status = 0;  // the exit status, or the signal's number
};

// Runs `program`, found on the search path, with `arguments`; it inherits our
// standard input, output and error, and we wait for it. A program that cannot
// be started is the Io case with the operating system's text.
Result<CommandOutcome> run_command(const std::string& program, const std::vector<std::string>& arguments);

// `xattr -dr com.apple.quarantine PATH`. Not startable: "failed to run xattr:
// <os text>"; any end but status 0: "failed to clear macOS quarantine for
// <path>" (both the Updater case).
Result<void> clear_quarantine(const std::filesystem::path& path);

// Mode 0755, then the quarantine attribute cleared where the system has one.
Result<void> finalize_unpacked_binary(const std::filesystem::path& path);

}  // namespace vexmoor::updater
