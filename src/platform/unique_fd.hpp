#pragma once

namespace vexmoor::platform {

// Owns one open file descriptor and closes it when it goes; -1 owns nothing.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives up ownership without closing.
    int release();
    // Closes now and reports close()'s result: 0, or -1 with errno set. A
    // descriptor that owns nothing closes successfully.
    int close();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

}  // namespace vexmoor::platform
