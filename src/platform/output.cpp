#include "platform/output.hpp"

#include <cerrno>

#include <unistd.h>

namespace vexmoor::platform {

namespace {

// Returns 0 or the errno of the failed write.
int write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

Result<void> write_stdout(std::string_view text) {
    if (int error_number = write_all(STDOUT_FILENO, text); error_number != 0)
        return error::fail(VexMoorError::io_from_errno(error_number));
    return {};
}

void write_stderr(std::string_view text) { (void)write_all(STDERR_FILENO, text); }

Result<void> write_stderr_checked(std::string_view text) {
    if (int error_number = write_all(STDERR_FILENO, text); error_number != 0)
        return error::fail(VexMoorError::io_from_errno(error_number));
    return {};
}

}  // namespace vexmoor::platform
