/*
 * Spawns external commands and waits for them. This is used to finish an unpacked executable: it
 * sets mode 0755 and, on macOS only, strips the quarantine attribute with xattr. The platform
 * choice is a compile-time constant, so other systems never try to run xattr.
 */
#include "updater/quarantine.hpp"

#include <cerrno>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include "platform/environment.hpp"

namespace vexmoor::updater {

namespace {

// Only macOS marks downloaded files with a quarantine attribute; elsewhere
// there is neither the attribute nor the xattr command.
constexpr bool system_quarantines_downloads() {
#if defined(__APPLE__)
    return true;
#else
    return false;
#endif
}

Result<int> wait_for(pid_t child) {
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error becomes the Io case.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return error::fail(VexMoorError::io_from_errno(errno));
    return status;
}

}  // namespace

Result<CommandOutcome> run_command(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // argv[0] is the program name itself, and the list ends with the null pointer that
    // posix_spawnp requires.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    // posix_spawnp returns an error number instead of setting errno, so that returned value is
    // what becomes the Io case.
    if (const int failure = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(),
                                           platform::environment_block());
        failure != 0)
        return error::fail(VexMoorError::io_from_errno(failure));
    const int status = TRY(wait_for(child));
    if (WIFSIGNALED(status)) return CommandOutcome{CommandEnd::Signalled, WTERMSIG(status)};
    // Anything not signalled is read as an exit; for example, exit code 3 gives {Exited, 3}.
    return CommandOutcome{CommandEnd::Exited, WEXITSTATUS(status)};
}

Result<void> clear_quarantine(const std::filesystem::path& path) {
    const auto outcome = run_command("xattr", {"-dr", "com.apple.quarantine", path.string()});
    if (!outcome)
        return error::fail(
            VexMoorError::updater(fmt::format("failed to run xattr: {}", outcome.error().detail())));
    if (outcome->end != CommandEnd::Exited || outcome->status != 0)
        return error::fail(
            VexMoorError::updater(fmt::format("failed to clear macOS quarantine for {}", path.string())));
    return {};
}

Result<void> finalize_unpacked_binary(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    if (::chmod(path.c_str(), 0755) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    if constexpr (system_quarantines_downloads()) return clear_quarantine(path);
    return {};
}

}  // namespace vexmoor::updater
