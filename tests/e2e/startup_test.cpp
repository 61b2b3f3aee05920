#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::testing {
namespace {

// Colour switches of the developer's shell must not leak into the runs.
ProcessOptions plain_output() {
    ProcessOptions options;
    options.env = {{"CLICOLOR_FORCE", std::nullopt}, {"NO_COLOR", std::nullopt}, {"CLICOLOR", std::nullopt}};
    return options;
}

TEST(StartupEndToEnd, CommandErrorIsOneRedLineAndStatus1) {
    TempDir dir;
    const auto plain = run_vexmoor({"validate", "-d", dir.path().string()}, plain_output());
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "✗ Project not initialized. Run 'vexmoor init' first.\n");

    // The error line follows standard output's colour decision.
    ProcessOptions forced = plain_output();
    forced.env["CLICOLOR_FORCE"] = "1";
    const auto coloured = run_vexmoor({"validate", "-d", dir.path().string()}, forced);
    EXPECT_EQ(coloured.err, "\x1b[31m✗\x1b[0m Project not initialized. Run 'vexmoor init' first.\n");
}

TEST(StartupEndToEnd, DeletedCurrentDirectory) {
    TempDir dir;
    const auto gone = dir.path() / "gone";
    std::filesystem::create_directory(gone);
    const std::string script = "cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && exec \"$0\" \"$@\"";

    const auto without_dir = run_process({"/bin/sh", "-c", script, vexmoor_binary(), "validate"}, plain_output());
    EXPECT_NE(without_dir.status, 0);
    EXPECT_NE(without_dir.err.find("Failed to get current directory"), std::string::npos) << without_dir.err;
    EXPECT_NE(without_dir.err.find("No such file or directory"), std::string::npos) << without_dir.err;

    // With --dir the current directory is never asked for.
    std::filesystem::create_directory(gone);
    const auto project = dir.path() / "project";
    const auto with_dir =
        run_process({"/bin/sh", "-c", script, vexmoor_binary(), "init", "--dir", project.string()}, plain_output());
    EXPECT_EQ(with_dir.status, 0) << with_dir.err;
    EXPECT_TRUE(std::filesystem::exists(project / ".vexmoor"));
}

TEST(StartupEndToEnd, ClosedStandardOutputIsAnIoError) {
    TempDir dir;
    const std::string script = "exec \"$0\" \"$@\" >&-";
    const auto result = run_process({"/bin/sh", "-c", script, vexmoor_binary(), "init", "-d", dir.path().string()},
                                    plain_output());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "✗ IO error: Bad file descriptor (os error 9)\n");
}

TEST(StartupEndToEnd, UpdateIsNotAvailableYet) {
    const auto result = run_vexmoor({"update", "--check"}, plain_output());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "✗ Configuration error: the update command is not available in this build\n");
}

}  // namespace
}  // namespace vexmoor::testing
