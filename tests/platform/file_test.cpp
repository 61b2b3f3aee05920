#include "platform/file.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

std::vector<std::string> entry_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomically, ReplacesTheEntryNeverWhatALinkPointsTo) {
    enum class Before { Nothing, File, LinkToFile, DanglingLink };
    for (const Before before : {Before::Nothing, Before::File, Before::LinkToFile, Before::DanglingLink}) {
        SCOPED_TRACE(static_cast<int>(before));
        TempDir dir;
        const fs::path path = dir.path() / "state.json";
        const fs::path target = dir.path() / "target";
        switch (before) {
            case Before::Nothing:
                break;
            case Before::File:
                dir.write("state.json", "old");
                break;
            case Before::LinkToFile:
                dir.write("target", "theirs");
                fs::create_symlink(target, path);
                break;
            case Before::DanglingLink:
                fs::create_symlink(target, path);
                break;
        }
        ASSERT_TRUE(write_file_atomically(path, "new"));
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(read_file(path), "new");
        EXPECT_EQ(fs::exists(target), before == Before::LinkToFile);
        if (before == Before::LinkToFile) {
            EXPECT_EQ(read_file(target), "theirs");
        }
        const std::vector<std::string> expected = before == Before::LinkToFile
                                                      ? std::vector<std::string>{"state.json", "target"}
                                                      : std::vector<std::string>{"state.json"};
        EXPECT_EQ(entry_names(dir.path()), expected);
    }
}

// Lowers the file-size limit of this process, so that writes past it fail
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t previous_handler_;
};

TEST(WriteFileAtomically, AFailedWriteKeepsTheOldContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path path = dir.write("state.json", "old");
    {
        FileSizeLimit limit(4);
        const auto written = write_file_atomically(path, "content longer than the limit");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(), "IO error: File too large (os error 27)");
    }
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(WriteFileAtomically, FailuresAreIoErrorsWithTheSystemText) {
    TempDir dir;
    fs::create_directories(dir.path() / "occupied" / "inside");
    const auto into_missing_directory = write_file_atomically(dir.path() / "missing" / "state.json", "new");
    ASSERT_FALSE(into_missing_directory);
    EXPECT_EQ(into_missing_directory.error().message(), "IO error: No such file or directory (os error 2)");

    const auto over_directory = write_file_atomically(dir.path() / "occupied", "new");
    ASSERT_FALSE(over_directory);
    EXPECT_EQ(over_directory.error().kind(), ErrorKind::Io);
    EXPECT_TRUE(fs::is_directory(dir.path() / "occupied" / "inside"));
    EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"occupied"});
}

}  // namespace
}  // namespace vexmoor::platform
