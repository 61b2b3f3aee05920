#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "updater/paths.hpp"
#include "updater/timestamp.hpp"

namespace vexmoor::updater {

// Read and written back, never changed by the program.
struct UpdaterSettings {
    bool auto_check = true;
    bool auto_download = true;
    std::string channel = "stable";
};

// A release unpacked and waiting to be swapped in at the next start.
struct StagedUpdate {
    std::string version;
    std::string target;
    std::string archive_url;
    std::string archive_sha256;
    std::string archive_path;
    std::string unpacked_binary_path;
    bool ready = false;
};

// The updater's persistent record: the last check, a staged release and the
// settings. A default-built value is the state without a file.
struct UpdaterState {
    std::uint32_t schema_version = 1;
    std::string current_version;
    std::optional<UtcTime> last_check_at;
    std::optional<std::string> last_seen_version;
    std::optional<std::string> last_check_result;
    std::optional<std::string> last_error;
    std::optional<StagedUpdate> staged_update;
    UpdaterSettings settings;

    static UpdaterState initial();

    // No state file (or none that can be looked at): the initial state.
    // Unreadable: Io; not a state record: Json with line and column; a schema
    // other than 1: Updater. `current_version` is always PROGRAM_VERSION.
    static Result<UpdaterState> load(const UpdaterPaths& paths);
    // Creates the directories, then replaces the state file as a whole, so a
    // crash leaves the old file or the new one. The file keeps its mode; a
    // new one gets 0666 as limited by the file-creation mask. The caller
    // holds the updater lock.
    static Result<void> save(const UpdaterState& state, const UpdaterPaths& paths);
    // The failure, "error" and now; the caller saves.
    static void record_error(UpdaterState& state, std::string message);
};

// The file's text: the layout users read and edit, with a final line feed.
std::string state_file_text(const UpdaterState& state);

// Reads a state file's text (Json case on any misfit).
Result<UpdaterState> parse_state_text(std::string_view text);

}  // namespace vexmoor::updater
