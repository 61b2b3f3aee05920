#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "error/error.hpp"
#include "updater/paths.hpp"
#include "updater/state.hpp"

// The swap of a staged executable: local files only, no network.
namespace vexmoor::updater {

// Swaps the staged executable in for the running one: the applied version, or
// none when nothing was staged, it was not ready, or its file had gone or no
// longer matches what was staged (then dropped and saved). The caller holds
// the updater lock.
Result<std::optional<std::string>> apply_staged_update_if_ready(UpdaterState& state,
                                                                const UpdaterPaths& paths);
// The same with the executable to replace found by `locate_executable`.
using ExecutableLocator = std::function<Result<std::filesystem::path>()>;
Result<std::optional<std::string>> apply_staged_update_to(UpdaterState& state, const UpdaterPaths& paths,
                                                          const ExecutableLocator& locate_executable);

// The file the running process was started from.
Result<std::filesystem::path> running_executable_path();

// Copies `replacement` into the executable's directory under a temporary name
// and renames it over `executable`: the swap is atomic, and a running process
// keeps the file it has open. On failure the temporary copy is removed and
// the executable stays as it was. Io case with the operating system's text.
Result<void> replace_executable(const std::filesystem::path& executable,
                                const std::filesystem::path& replacement);

}  // namespace vexmoor::updater
