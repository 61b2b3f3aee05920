/*
 * Tests the macOS helpers. clear_quarantine runs whatever xattr is first on PATH to drop the
 * quarantine attribute from a file; finalize_unpacked_binary sets a binary's mode. The fixture
 * puts a shell script named xattr first on PATH. The tests read its argument log, its output on
 * both streams and the exit status they choose to see what was run and how failure reads.
 */
#include "updater/quarantine.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/support.hpp"

namespace vexmoor::updater {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A stand-in xattr on the search path that records its arguments, writes to
// both streams and ends with XATTR_STATUS.
class StandInXattr : public ::testing::Test {
protected:
    void SetUp() override {
        const auto script = bin_.write("xattr",
                                       "#!/bin/sh\n"
                                       "printf '%s\\n' \"$@\" > \"$XATTR_LOG\"\n"
                                       "echo xattr-out\n"
                                       "echo xattr-err >&2\n"
                                       "exit \"${XATTR_STATUS:-0}\"\n");
        // The script is found and run through PATH only if it is executable; owner_all gives the
        // owner read, write and execute.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        target_ = files_.write("staged/0.2.0/vexmoor", "binary");
    }

    TempDir bin_;
    TempDir files_;
    std::filesystem::path target_;
    // bin_ and files_ are declared before these members, so they exist when path_ and log_ are
    // built from their paths. bin_ comes first so the script shadows any system xattr, while
    // /usr/bin and /bin keep the usual tools reachable.
    ScopedEnv path_{"PATH", bin_.path().string() + ":/usr/bin:/bin"};
    ScopedEnv log_{"XATTR_LOG", (files_.path() / "xattr.log").string()};
};

TEST_F(StandInXattr, RunsXattrWithTheThreeArgumentsAndInheritedStreams) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto cleared = clear_quarantine(target_);
    const auto out = ::testing::internal::GetCapturedStdout();
    const auto err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(cleared) << cleared.error().message();
    // The log holds one argument per line: -dr, the attribute name, then the target path.
    EXPECT_EQ(testing::read_file(files_.path() / "xattr.log"),
              "-dr\ncom.apple.quarantine\n" + target_.string() + "\n");
    // The script's output shows up in this process's captured streams, so the child writes to
    // inherited streams rather than to pipes the helper reads.
    EXPECT_EQ(out, "xattr-out\n");
    EXPECT_EQ(err, "xattr-err\n");
}

TEST_F(StandInXattr, AnyEndButStatusZeroFails) {
    // Exit statuses 1 and 2 give the same message, so any nonzero status is a failure carrying no
    // detail from xattr.
    for (const char* status : {"1", "2"}) {
        ScopedEnv failing("XATTR_STATUS", status);
        ::testing::internal::CaptureStdout();
        const auto cleared = clear_quarantine(target_);
        ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(cleared);
        EXPECT_EQ(cleared.error().message(),
                  "Updater error: failed to clear macOS quarantine for " + target_.string());
    }
    // A script that kills itself with signal 9 ends with no exit status at all, and that must
    // count as a failure too.
    const auto killed = bin_.write("xattr", "#!/bin/sh\nkill -9 $$\n");
    std::filesystem::permissions(killed, std::filesystem::perms::owner_all);
    EXPECT_EQ(clear_quarantine(target_).error().message(),
              "Updater error: failed to clear macOS quarantine for " + target_.string());
}

TEST(RunCommand, AProgramThatCannotStart) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    // PATH holds only an empty directory, so xattr cannot be started, and the error carries the OS
    // text with errno 2.
    EXPECT_EQ(clear_quarantine(empty.path() / "vexmoor").error().message(),
              "Updater error: failed to run xattr: No such file or directory (os error 2)");
}

TEST(FinalizeUnpackedBinary, GivesMode0755WhateverItHad) {
    TempDir dir;
    const auto binary = dir.write("vexmoor", "binary");
    // Starting from owner read only shows the mode is set outright to 0755, not built by adding
    // bits.
    std::filesystem::permissions(binary, std::filesystem::perms::owner_read);
    ASSERT_TRUE(finalize_unpacked_binary(binary));
    struct stat info {};
    ::stat(binary.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // A file that does not exist gives an Io kind error.
    EXPECT_EQ(finalize_unpacked_binary(dir.path() / "gone").error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace vexmoor::updater
