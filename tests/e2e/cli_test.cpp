/*
 * Drives the built binary with command-line arguments alone and checks its exit status and both
 * output streams. Version and help go to standard output with status 0, no arguments prints that
 * same help on standard error with status 2, and malformed invocations also exit 2.
 */
#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::testing {
namespace {

TEST(CliEndToEnd, VersionAndHelpGoToStandardOutput) {
    for (const char* flag : {"--version", "-V"}) {
        const auto result = run_vexmoor({flag});
        EXPECT_EQ(result.status, 0) << flag;
        EXPECT_EQ(result.out, "vexmoor 0.1.0\n") << flag;
        EXPECT_EQ(result.err, "") << flag;
    }
    const auto help = run_vexmoor({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: vexmoor [OPTIONS] SUBCOMMAND"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

TEST(CliEndToEnd, NoArgumentsPrintsTheHelpOnStandardErrorWithStatus2) {
    const auto none = run_vexmoor({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    // The help text comes from a second run, so the two texts must match byte for byte.
    EXPECT_EQ(none.err, run_vexmoor({"--help"}).out);
}

TEST(CliEndToEnd, UsageErrorsExitWith2AndTouchNothing) {
    TempDir dir;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"validate", "--check"}, {"run", "--version"}, {"--verbose"}, {"init", "--bogus"}}) {
        auto with_dir = args;
        with_dir.insert(with_dir.end(), {"--dir", dir.path().string()});
        const auto result = run_vexmoor(with_dir);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_NE(result.err.find("Usage: vexmoor"), std::string::npos) << args[0];
    }
    // Every case also passed --dir, so an empty directory shows that no case created anything.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace vexmoor::testing
