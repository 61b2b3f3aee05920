#pragma once

#include <filesystem>
#include <string_view>

#include "error/error.hpp"

namespace vexmoor::updater {

// Where the updater keeps its state, downloads and staged executables: one
// per-user data directory and fixed names inside it.
struct UpdaterPaths {
    std::filesystem::path root;
    std::filesystem::path bin_dir;
    std::filesystem::path downloads_dir;
    std::filesystem::path staged_dir;
    std::filesystem::path state_file;

    // Only computes the paths. No home directory: the Updater case
    // "failed to resolve global app directories".
    static Result<UpdaterPaths> detect();
    static UpdaterPaths under(std::filesystem::path root);

    // Creates root, bin, downloads and staged with their parents; the first
    // failure is the Io case.
    Result<void> ensure_dirs() const;

    // downloads/<version>/<archive_name>; the caller has checked both names.
    std::filesystem::path archive_path_for(std::string_view version, std::string_view archive_name) const;
    // staged/<version>/vexmoor.
    std::filesystem::path staged_binary_path_for(std::string_view version) const;
};

}  // namespace vexmoor::updater
