/*
 * Tests for applying a staged update and for replacing an executable file, run inside a temporary
 * directory. The fixture writes an old executable under bin, builds UpdaterPaths under data, and
 * stages a new binary together with the record that record_staged_binary leaves beside it. apply
 * passes the fixture's executable to apply_staged_update_to in place of the running program. Each
 * test then checks the returned version, the executable's contents and the saved updater state.
 */
#include "updater/swap.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>

#include "support/support.hpp"
#include "updater/staged_binary.hpp"

namespace vexmoor::updater {
namespace {

using testing::TempDir;

// The binary path is the only field that varies; ready defaults to true, so only the not-ready
// case passes false.
StagedUpdate staged_at(const std::filesystem::path& binary, bool ready = true) {
    return StagedUpdate{
        "0.2.0", "x86_64-unknown-linux-gnu", "https://127.0.0.1/a.tar.gz", "00", "/a.tar.gz", binary.string(),
        ready};
}

class ApplyStagedUpdate : public ::testing::Test {
protected:
    // paths_ is built from dir_, which works because dir_ is declared first and so is constructed
    // first. The executable starts with owner_all (0700), so the later 0755 check shows that the
    // replacement sets its own mode.
    ApplyStagedUpdate() : paths_(UpdaterPaths::under(dir_.path() / "data")) {
        executable_ = dir_.write("bin/vexmoor", "old program");
        std::filesystem::permissions(executable_, std::filesystem::perms::owner_all);
    }

    // A staged executable with the record the unpacking leaves beside it.
    std::filesystem::path stage(std::string_view content) {
        // Every call writes to the same staged/vexmoor path, so repeated calls overwrite both the
        // file and its record.
        auto staged = dir_.write("staged/vexmoor", content);
        EXPECT_TRUE(record_staged_binary(staged));
        return staged;
    }

    Result<std::optional<std::string>> apply(UpdaterState& state) {
        return apply_staged_update_to(state, paths_,
                                      [this]() -> Result<std::filesystem::path> { return executable_; });
    }

    TempDir dir_;
    UpdaterPaths paths_;
    std::filesystem::path executable_;
};

// The first call has no staged update and the second has one that is not ready. Both return
// nullopt without an error, keep the record, write no state file and leave the executable alone.
TEST_F(ApplyStagedUpdate, NothingStagedOrNotReadyChangesNothing) {
    auto state = UpdaterState::initial();
    EXPECT_EQ(apply(state).value(), std::nullopt);
    state.staged_update = staged_at(stage("new"), false);
    EXPECT_EQ(apply(state).value(), std::nullopt);
    EXPECT_TRUE(state.staged_update);
    EXPECT_FALSE(std::filesystem::exists(paths_.state_file));
    EXPECT_EQ(testing::read_file(executable_), "old program");
}

// The staged file is never written. The result is still a value rather than an error, while the
// saved state records the failure and drops the record.
TEST_F(ApplyStagedUpdate, AMissingStagedFileIsDroppedAndRecorded) {
    auto state = UpdaterState::initial();
    const auto gone = dir_.path() / "staged" / "gone";
    state.staged_update = staged_at(gone);
    EXPECT_EQ(apply(state).value(), std::nullopt);
    auto saved = UpdaterState::load(paths_);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->last_error, "staged binary missing: " + gone.string());
    EXPECT_EQ(saved->last_check_result, "error");
    EXPECT_TRUE(saved->last_check_at);
    EXPECT_FALSE(saved->staged_update);
}

TEST_F(ApplyStagedUpdate, ReplacesTheExecutableAndRecordsTheVersion) {
    const auto staged = stage("new program");
    auto state = UpdaterState::initial();
    state.last_seen_version = "0.2.0";
    // A leftover error is set so the test can show that a successful apply clears it.
    state.last_error = "an earlier failure";
    state.staged_update = staged_at(staged);
    EXPECT_EQ(apply(state).value(), "0.2.0");

    EXPECT_EQ(testing::read_file(executable_), "new program");
    struct stat info {};
    ::stat(executable_.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // The staged file stays, and nothing else is left beside the executable.
    EXPECT_TRUE(std::filesystem::exists(staged));
    // Counting the entries in bin checks that no temporary or backup file is left beside the
    // executable; only the executable itself may remain.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(executable_.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u);

    const auto saved = testing::read_file(paths_.state_file);
    // The raw JSON is checked as well, because the reloaded state below has no current_version
    // check.
    EXPECT_NE(saved.find("\"current_version\": \"0.2.0\""), std::string::npos) << saved;
    auto reloaded = UpdaterState::load(paths_);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->last_check_result, "applied");
    EXPECT_FALSE(reloaded->last_error);
    EXPECT_FALSE(reloaded->staged_update);
    EXPECT_EQ(reloaded->last_seen_version, "0.2.0");
}

// Each case stages fresh content and then alters the staged file or its .sha256 record. In every
// case the executable must stay unchanged and the record must be dropped with a mismatch error.
TEST_F(ApplyStagedUpdate, AStagedFileThatIsNotTheOneStagedIsDroppedAndRecorded) {
    struct Case {
        const char* label;
        std::function<void()> after_staging;
    };
    const std::vector<Case> cases = {
        {"one byte changed", [&] { dir_.write("staged/vexmoor", "New program"); }},
        {"cut short", [&] { std::filesystem::resize_file(dir_.path() / "staged/vexmoor", 3); }},
        {"grown", [&] { dir_.write("staged/vexmoor", "new program, and more"); }},
        {"no record (staged before records were kept)",
         [&] { std::filesystem::remove(dir_.path() / "staged/vexmoor.sha256"); }},
        {"a record that is not one", [&] { dir_.write("staged/vexmoor.sha256", "0 11\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Staging again at the start of each case restores the file and its record that the
        // previous case altered.
        const auto staged = stage("new program");
        c.after_staging();
        auto state = UpdaterState::initial();
        state.staged_update = staged_at(staged);
        EXPECT_EQ(apply(state).value(), std::nullopt);
        EXPECT_EQ(testing::read_file(executable_), "old program");
        auto saved = UpdaterState::load(paths_);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->last_error, "staged binary does not match what was staged: " + staged.string());
        EXPECT_EQ(saved->last_check_result, "error");
        EXPECT_FALSE(saved->staged_update);
    }
}

// The target path lies in a directory that does not exist, so the replacement fails with ENOENT.
// The error is returned and nothing is saved, leaving the record ready for a later attempt.
TEST_F(ApplyStagedUpdate, AFailedReplacementKeepsTheRecordReady) {
    auto state = UpdaterState::initial();
    state.staged_update = staged_at(stage("new"));
    const auto unreachable = dir_.path() / "no-such-dir" / "vexmoor";
    const auto applied =
        apply_staged_update_to(state, paths_, [&]() -> Result<std::filesystem::path> { return unreachable; });
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message(),
              "Updater error: failed to replace current binary: No such file or directory (os error 2)");
    ASSERT_TRUE(state.staged_update);
    EXPECT_TRUE(state.staged_update->ready);
    EXPECT_FALSE(std::filesystem::exists(paths_.state_file));
}

TEST(ReplaceExecutable, TheRunningFileIsFoundAndAnOpenCopyKeepsItsContents) {
    const auto running = running_executable_path();
    ASSERT_TRUE(running) << running.error().message();
    EXPECT_TRUE(running->is_absolute());
    EXPECT_EQ(running->filename(), "vexmoor_unit_tests");

    TempDir dir;
    const auto target = dir.write("vexmoor", "old");
    const auto replacement = dir.write("new", "new");
    // The stream is opened before the replacement. Reading "old" afterwards shows that the
    // target's directory entry now names a new file, which would not hold if the bytes were
    // rewritten in place.
    std::ifstream still_open(target);
    ASSERT_TRUE(replace_executable(target, replacement));
    std::string old_text;
    still_open >> old_text;
    EXPECT_EQ(old_text, "old");
    EXPECT_EQ(testing::read_file(target), "new");
}

}  // namespace
}  // namespace vexmoor::updater
