/*
 * Resolves the per-user data directory and derives the updater's fixed subpaths from it. On macOS
 * that is Application Support under the bundle identifier; elsewhere it is the XDG data home. The
 * home directory comes from HOME when it is set and non-empty, otherwise from the password
 * database entry of the real user id. detect only computes paths; ensure_dirs is the call that
 * creates them.
 */
#include "updater/paths.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/environment.hpp"

namespace vexmoor::updater {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view application_name = "vexmoor";

std::optional<fs::path> home_from_user_database() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system defines no limit, and 16384 bytes is then used as the
    // buffer size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // Either an error code or a null result (no entry for the uid) means there is no home.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
    return fs::path(found->pw_dir);
}

std::optional<fs::path> home_directory() {
    if (auto home = platform::env_var("HOME"); home && !home->empty()) return fs::path(*home);
    return home_from_user_database();
}

#if defined(__APPLE__)
// The application's bundle identifier: qualifier, organisation and name.
constexpr std::string_view bundle_identifier = "app.vexmoor.vexmoor";

std::optional<fs::path> data_directory() {
    const auto home = home_directory();
    if (!home) return std::nullopt;
    return *home / "Library/Application Support" / bundle_identifier;
}
#else
// The XDG rule: an absolute XDG_DATA_HOME, else ~/.local/share.
std::optional<fs::path> data_directory() {
    // A relative XDG_DATA_HOME is ignored. For example, XDG_DATA_HOME=data falls back to
    // $HOME/.local/share/vexmoor.
    if (auto xdg = platform::env_var("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute())
        return fs::path(*xdg) / application_name;
    const auto home = home_directory();
    if (!home) return std::nullopt;
    return *home / ".local/share" / application_name;
}
#endif

}  // namespace

Result<UpdaterPaths> UpdaterPaths::detect() {
    auto root = data_directory();
    if (!root) return error::fail(VexMoorError::updater("failed to resolve global app directories"));
    return under(std::move(*root));
}

UpdaterPaths UpdaterPaths::under(fs::path root) {
    UpdaterPaths paths;
    paths.bin_dir = root / "bin";
    paths.downloads_dir = root / "downloads";
    paths.staged_dir = root / "staged";
    paths.state_file = root / "updater-state.json";
    // root is moved only after every subpath has been built from it.
    paths.root = std::move(root);
    return paths;
}

Result<void> UpdaterPaths::ensure_dirs() const {
    // The directories are created in this order, and the first failure returns, leaving the
    // earlier directories in place.
    for (const auto* directory : {&root, &bin_dir, &downloads_dir, &staged_dir}) {
        std::error_code failure;
        fs::create_directories(*directory, failure);
        if (failure) return error::fail(VexMoorError::io_from(failure));
    }
    return {};
}

fs::path UpdaterPaths::archive_path_for(std::string_view version, std::string_view archive_name) const {
    return downloads_dir / version / archive_name;
}

fs::path UpdaterPaths::staged_binary_path_for(std::string_view version) const {
    return staged_dir / version / application_name;
}

}  // namespace vexmoor::updater
