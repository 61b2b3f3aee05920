/*
 * Swaps a staged release's executable in for the running one at start-up, using only local files.
 * bootstrap_staged_update finds the paths, stops when the data directory is absent, and takes the
 * updater lock without waiting. apply_with_lock_held then clears leftovers, loads the state and
 * calls apply_staged_update_to. That function checks the staged file, has replace_executable copy
 * it beside the executable and rename it over, then updates and saves the state. A staged record
 * whose file is gone or no longer matches is dropped and saved, while a failed swap keeps the
 * record, so the next start tries again.
 */
#include "updater/swap.hpp"

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "platform/file.hpp"
#include "platform/log.hpp"
#include "platform/output.hpp"
#include "platform/unique_fd.hpp"
#include "updater/leftovers.hpp"
#include "updater/lock.hpp"
#include "updater/staged_binary.hpp"
#include "updater/updater.hpp"

namespace vexmoor::updater {

namespace {

namespace fs = std::filesystem;

// Target name given to each debug message this file emits.
constexpr std::string_view log_target = "vexmoor";

#if defined(__APPLE__)
// The first call passes no buffer and only writes the needed size into `size`; the second fills
// the buffer. The text is cut at its first NUL, then realpath resolves symbolic links and relative
// parts, so the path names the file itself rather than a link to it.
Result<fs::path> executable_path_from_system() {
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        return error::fail(VexMoorError::io("cannot determine the running executable"));
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    char resolved[PATH_MAX];
    if (::realpath(buffer.c_str(), resolved) == nullptr)
        return error::fail(VexMoorError::io_from_errno(errno));
    return fs::path(resolved);
}
#else
// On Linux, /proc/self/exe is a link to the file the process was started from; reading it gives
// that path, and any failure comes back as the Io case.
Result<fs::path> executable_path_from_system() {
    std::error_code failure;
    auto path = fs::read_symlink("/proc/self/exe", failure);
    if (failure) return error::fail(VexMoorError::io_from(failure));
    return path;
}
#endif

// Copies in reads of up to 1 << 16 = 65536 bytes until read returns 0 at end of file. A read cut
// short by a signal (EINTR) is retried; any other read error ends the copy.
Result<void> copy_contents(int from, int to) {
    std::vector<char> buffer(1 << 16);
    while (true) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error::fail(VexMoorError::io_from_errno(errno));
        if (n == 0) return {};
        TRY(platform::write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n))));
    }
}

Result<void> fill_copy(int source, int copy) {
    TRY(copy_contents(source, copy));
    // The umask must not take the execute bits away from the new program.
    if (::fchmod(copy, 0755) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    // fsync puts the copy's data on disk before the rename points the executable's name at it, so
    // a crash right after cannot leave that name on an incomplete file.
    if (::fsync(copy) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    return {};
}

// The copy's descriptor is closed before the rename, and a close error counts as a failed copy.
// rename replaces `executable` in one step, so other processes see either the old file or the new
// one.
Result<void> copy_then_rename(const fs::path& replacement, const fs::path& copy_path,
                              platform::UniqueFd& copy, const fs::path& executable) {
    const platform::UniqueFd source(::open(replacement.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) return error::fail(VexMoorError::io_from_errno(errno));
    TRY(fill_copy(source.get(), copy.get()));
    if (copy.close() != 0) return error::fail(VexMoorError::io_from_errno(errno));
    if (::rename(copy_path.c_str(), executable.c_str()) != 0)
        return error::fail(VexMoorError::io_from_errno(errno));
    return {};
}

}  // namespace

Result<fs::path> running_executable_path() { return executable_path_from_system(); }

Result<void> replace_executable(const fs::path& executable, const fs::path& replacement) {
    const fs::path copy_path = platform::temporary_sibling(executable, "update");
    // O_EXCL makes the open fail when a file already has the temporary name, instead of writing
    // into that file.
    platform::UniqueFd copy(::open(copy_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
    if (!copy.valid()) return error::fail(VexMoorError::io_from_errno(errno));
    auto replaced = copy_then_rename(replacement, copy_path, copy, executable);
    // A failure after the open can leave a partial copy under the temporary name, so it is removed
    // here; `executable` is untouched because the rename is the last step.
    if (!replaced) {
        copy.reset();
        ::unlink(copy_path.c_str());
    }
    return replaced;
}

namespace {

Result<void> replace_located_executable(const ExecutableLocator& locate_executable,
                                        const fs::path& replacement) {
    // A locator failure returns before any file is made.
    const auto executable = TRY(locate_executable());
    return replace_executable(executable, replacement);
}

}  // namespace

Result<std::optional<std::string>> apply_staged_update_if_ready(UpdaterState& state,
                                                                const UpdaterPaths& paths) {
    // The executable to replace is the one the process was started from.
    return apply_staged_update_to(state, paths, running_executable_path);
}

namespace {

// The staged record is of no use once its file is gone or is not the one
// staged: it is dropped, with the reason recorded, so that the next check
// stages the release anew.
Result<std::optional<std::string>> drop_staged_update(UpdaterState& state, const UpdaterPaths& paths,
                                                      std::string reason) {
    UpdaterState::record_error(state, std::move(reason));
    state.staged_update.reset();
    TRY(UpdaterState::save(state, paths));
    // An empty result tells the caller nothing was applied; a failed save is returned instead.
    return std::optional<std::string>();
}

}  // namespace

Result<std::optional<std::string>> apply_staged_update_to(UpdaterState& state, const UpdaterPaths& paths,
                                                          const ExecutableLocator& locate_executable) {
    // No record, or one not marked ready: nothing to do and nothing saved.
    if (!state.staged_update || !state.staged_update->ready) return std::optional<std::string>();
    // A copy, because the record is reset below and by drop_staged_update, while its version is
    // still needed for the return value.
    const StagedUpdate staged = *state.staged_update;

    struct stat info {};
    // stat tests only that something exists at the staged path; its contents are checked next by
    // matches_staged_record.
    if (::stat(staged.unpacked_binary_path.c_str(), &info) != 0)
        return drop_staged_update(state, paths,
                                  fmt::format("staged binary missing: {}", staged.unpacked_binary_path));
    if (!matches_staged_record(staged.unpacked_binary_path))
        return drop_staged_update(
            state, paths,
            fmt::format("staged binary does not match what was staged: {}", staged.unpacked_binary_path));
    TRY(paths.ensure_dirs());
    // A failed swap leaves the staged record in place and the state unsaved. The error, wrapped as
    // the Updater case with the cause's detail, reaches the caller.
    if (auto replaced = replace_located_executable(locate_executable, staged.unpacked_binary_path); !replaced)
        return error::fail(VexMoorError::updater(
            fmt::format("failed to replace current binary: {}", replaced.error().detail())));

    // After the swap the state names the staged version as current, clears the last error and the
    // staged record, and is saved.
    state.current_version = staged.version;
    state.last_check_result = "applied";
    state.last_error.reset();
    state.staged_update.reset();
    TRY(UpdaterState::save(state, paths));
    return std::optional<std::string>(staged.version);
}

namespace {

namespace log = platform::log;

void debug(std::string_view message) { log::emit(log::Level::Debug, log_target, message); }

void apply_with_lock_held(const UpdaterPaths& paths) {
    // Leftover cleanup needs the executable's path and is skipped when it cannot be found.
    if (const auto executable = running_executable_path()) remove_stale_temporary_files(paths, *executable);
    auto state = UpdaterState::load(paths);
    // A state that will not load is logged only at debug level, and nothing is applied.
    if (!state)
        return debug(
            fmt::format("failed to load updater state during bootstrap: {}", state.error().message()));
    auto applied = apply_staged_update_if_ready(*state, paths);
    // A failed apply is shown on standard error and written into the state as its last error. The
    // staged record stays, so the next start retries.
    if (!applied) {
        const auto message = applied.error().message();
        platform::write_stderr(fmt::format("Update apply failed: {}\n", message));
        UpdaterState::record_error(*state, message);
        // The failure is already on standard error and the command goes on
        // regardless: a state file that cannot be written loses only the record.
        error::ignore_failure(UpdaterState::save(*state, paths));
        return;
    }
    // Only an actual swap is announced; when nothing was staged, nothing is printed.
    if (*applied) platform::write_stderr(fmt::format("Update v{} applied.\n", **applied));
}

}  // namespace

void bootstrap_staged_update() {
    // The paths alone: a start builds no HTTP client and sets up no TLS for
    // a swap that reads and writes local files.
    const auto paths = UpdaterPaths::detect();
    if (!paths) return debug(fmt::format("updater bootstrap unavailable: {}", paths.error().message()));
    // Without a data directory nothing is staged and nothing was left
    // behind, and a start makes none.
    std::error_code failure;
    // Any error from is_directory counts as no directory.
    if (!fs::is_directory(paths->root, failure)) return;
    // Another process is checking, downloading or swapping: this start
    // leaves the swap to the next one rather than wait.
    const auto lock = lock_updater(*paths, std::chrono::milliseconds(0));
    // A zero wait makes the attempt return at once. The outer result fails on an error, and an
    // inner value that tests false means another process holds the lock. `lock` lives until this
    // function returns, so it covers the whole apply.
    if (!lock)
        return debug(fmt::format("updater lock unavailable during bootstrap: {}", lock.error().message()));
    if (!*lock)
        return debug("another vexmoor process holds the updater lock; the swap waits for the next start");
    apply_with_lock_held(*paths);
}

}  // namespace vexmoor::updater
