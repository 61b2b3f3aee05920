#include "platform/file_lock.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

namespace vexmoor::platform {

namespace {

// flock, which Linux and macOS both have: the lock belongs to the open
// file, so two opens conflict even within one process.
enum class Taken { Yes, HeldElsewhere };

Result<Taken> lock_without_waiting(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Taken::HeldElsewhere;
        if (errno != EINTR) return error::fail(VexMoorError::io_from_errno(errno));
    }
    return Taken::Yes;
}

}  // namespace

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& path) {
    // Read access is all a lock needs, so a lock file the user made
    // read-only still serves.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.valid()) return error::fail(VexMoorError::io_from_errno(errno));
    if (TRY(lock_without_waiting(fd.get())) == Taken::HeldElsewhere) return std::optional<FileLock>();
    return std::optional<FileLock>(FileLock(std::move(fd)));
}

}  // namespace vexmoor::platform
