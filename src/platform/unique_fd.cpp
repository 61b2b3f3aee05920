#include "platform/unique_fd.hpp"

#include <unistd.h>

namespace vexmoor::platform {

// Move assignment takes the other's descriptor through release and reset, closing any held before;
// self-move is skipped.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int UniqueFd::close() {
    if (fd_ < 0) return 0;
    return ::close(release());
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace vexmoor::platform
