#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor::testing {

// A fresh directory under the system's temporary directory, removed again
// with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to `relative` (parents created) and returns the full path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

// Sets (or with nullopt unsets) environment variables for one scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

struct ProcessResult {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::optional<std::filesystem::path> cwd;
    // Replaces these variables in the child's environment; nullopt unsets.
    std::map<std::string, std::optional<std::string>> env;
    std::string stdin_text;
    int timeout_seconds = 60;
};

// Options whose environment drops the colour switches, so that the
// developer's shell cannot change what a run prints.
ProcessOptions plain_output();

// A release manifest on loopback where nothing listens: a run's automatic
// update check fails at once instead of looking for the real release server.
inline constexpr const char* unreachable_manifest_url = "https://127.0.0.1:1/updates/stable.json";

// Runs a program to its end, capturing both streams. The child always gets
// HOME and XDG_DATA_HOME inside a temporary directory, and
// VEXMOOR_UPDATE_MANIFEST_URL set to `unreachable_manifest_url`, unless `env`
// sets them.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The `vexmoor` binary under test, with the given arguments.
ProcessResult run_vexmoor(const std::vector<std::string>& args, const ProcessOptions& options = {});

inline const char* vexmoor_binary() { return VEXMOOR_BINARY; }
inline const char* fixture_server_binary() { return VEXMOOR_FIXTURE_SERVER; }
inline std::filesystem::path source_dir() { return VEXMOOR_SOURCE_DIR; }

}  // namespace vexmoor::testing
