/*
 * Tests FileLock::try_acquire. Its result holds an error on failure, or otherwise a flag that
 * tells whether the lock was taken. A held lock blocks other processes, and other opens in this
 * same process, until it is dropped.
 */
#include "platform/file_lock.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "support/support.hpp"

namespace vexmoor::platform {
namespace {

// Whether another process could take the lock now.
bool free_for_another_process(const std::filesystem::path& path) {
    // The child ends with _exit, so the copy of this process runs no atexit handlers or test
    // teardown.
    const pid_t child = ::fork();
    if (child == 0) {
        const auto lock = FileLock::try_acquire(path);
        ::_exit(lock && *lock ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was killed by a signal counts as not free.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileLock, HeldUntilDroppedAgainstEveryOtherOpener) {
    testing::TempDir dir;
    const auto path = dir.path() / "updater.lock";
    {
        auto first = FileLock::try_acquire(path);
        ASSERT_TRUE(first && *first) << (first ? "held" : first.error().message());
        EXPECT_FALSE(free_for_another_process(path));
        // A second open in the same process is another holder too.
        const auto second = FileLock::try_acquire(path);
        ASSERT_TRUE(second);
        EXPECT_FALSE(*second);
    }
    EXPECT_TRUE(free_for_another_process(path));
    // A missing parent directory is not created. The open fails with the system's ENOENT text.
    EXPECT_EQ(FileLock::try_acquire(dir.path() / "missing" / "updater.lock").error().message(),
              "IO error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vexmoor::platform
