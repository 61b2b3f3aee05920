#pragma once

#include <filesystem>

#include "updater/paths.hpp"

namespace vexmoor::updater {

// Removes the temporary files that a process killed part-way through the
// updater's work leaves behind: those of the state file, of the downloads
// and of the unpacked executables (".NAME.tmp-…"), and the swap's copy
// beside `executable` (".NAME.update-…"). Only a holder of the updater lock
// calls it: every writer of such files holds the lock while they exist, so
// whatever it finds is stale. What cannot be removed stays for the next
// start.
void remove_stale_temporary_files(const UpdaterPaths& paths, const std::filesystem::path& executable);

}  // namespace vexmoor::updater
