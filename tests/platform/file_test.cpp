/*
 * Tests the file helpers. write_file_atomically replaces the directory entry itself and leaves no
 * stray file when it fails. CreatedEntries removes, when dropped, only the entries it made, unless
 * keep() was called first. naming_path puts a path in front of an IO error's system text.
 * read_file and read_utf8_file read regular files up to a byte limit. Errors are checked by their
 * full message, which ends in the OS text and error number.
 */
#include "platform/file.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Returns the directory's entry names, sorted so that comparisons do not depend on iteration order
// and any leftover temporary file shows up.
std::vector<std::string> entry_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomically, ReplacesTheEntryNeverWhatALinkPointsTo) {
    enum class Before { Nothing, File, LinkToFile, DanglingLink };
    // Each starting state runs in a fresh directory. The trace shows the enumerator's index, from
    // 0 for Nothing to 3 for DanglingLink.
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
                // The link points at target by an absolute path, so a write that followed it would
                // change target's content.
                fs::create_symlink(target, path);
                break;
            case Before::DanglingLink:
                fs::create_symlink(target, path);
                break;
        }
        ASSERT_TRUE(write_file_atomically(path, "new"));
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(testing::read_file(path), "new");
        // target exists only where the test made it. In the dangling case, a write through the
        // link would have created it.
        EXPECT_EQ(fs::exists(target), before == Before::LinkToFile);
        if (before == Before::LinkToFile) {
            EXPECT_EQ(testing::read_file(target), "theirs");
        }
        const std::vector<std::string> expected = before == Before::LinkToFile
                                                      ? std::vector<std::string>{"state.json", "target"}
                                                      : std::vector<std::string>{"state.json"};
        // No entry beyond the expected ones is left, so no temporary file remains.
        EXPECT_EQ(entry_names(dir.path()), expected);
    }
}

// Lowers the file-size limit of this process, so that writes past it fail
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // The current limit and SIGXFSZ disposition are saved first so the destructor can restore
    // both. Only the soft limit is lowered.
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
    // Copying is deleted because two copies would each restore the saved state in their
    // destructors.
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
        // The 4-byte limit is far below the 29 bytes of the content, so the write cannot complete.
        FileSizeLimit limit(4);
        const auto written = write_file_atomically(path, "content longer than the limit");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(), "IO error: File too large (os error 27)");
    }
    // The old content is still there, and the directory holds nothing but the original entry.
    EXPECT_EQ(testing::read_file(path), "old");
    EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(WriteFileAtomically, FailuresAreIoErrorsWithTheSystemText) {
    TempDir dir;
    fs::create_directories(dir.path() / "occupied" / "inside");
    const auto into_missing_directory = write_file_atomically(dir.path() / "missing" / "state.json", "new");
    ASSERT_FALSE(into_missing_directory);
    EXPECT_EQ(into_missing_directory.error().message(), "IO error: No such file or directory (os error 2)");

    // A non-empty directory cannot be replaced. Only the error kind is checked here, and the
    // directory keeps its content.
    const auto over_directory = write_file_atomically(dir.path() / "occupied", "new");
    ASSERT_FALSE(over_directory);
    EXPECT_EQ(over_directory.error().kind(), ErrorKind::Io);
    EXPECT_TRUE(fs::is_directory(dir.path() / "occupied" / "inside"));
    EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"occupied"});
}

TEST(CreatedEntries, DroppedBeforeKeepRemovesOnlyWhatItMade) {
    TempDir dir;
    dir.write("had/own.txt", "own");
    dir.write("had/replaced.txt", "old");
    {
        CreatedEntries created;
        // had already exists, so only had/new and had/new/deeper count as made here. After the
        // drop, had stays and new is gone.
        ASSERT_TRUE(created.create_directories(dir.path() / "had/new/deeper"));
        ASSERT_TRUE(created.write_file(dir.path() / "had/new/deeper/made.txt", "made"));
        // replaced.txt existed before. It is overwritten but not removed on drop, so it keeps its
        // new content.
        ASSERT_TRUE(created.write_file(dir.path() / "had/replaced.txt", "new"));
        ASSERT_TRUE(created.create_directories(dir.path() / "had/other"));
        // Another process puts something into a directory made here: it stays, and so does the directory.
        dir.write("had/other/theirs.txt", "theirs");
    }
    // new and its whole subtree are removed. other stays because it now holds a file it did not
    // make, and own.txt is untouched.
    EXPECT_EQ(entry_names(dir.path() / "had"),
              (std::vector<std::string>{"other", "own.txt", "replaced.txt"}));
    EXPECT_EQ(entry_names(dir.path() / "had/other"), std::vector<std::string>{"theirs.txt"});
    EXPECT_EQ(testing::read_file(dir.path() / "had/replaced.txt"), "new");

    {
        CreatedEntries created;
        ASSERT_TRUE(created.create_directories(dir.path() / "kept/inner"));
        ASSERT_TRUE(created.write_file(dir.path() / "kept/inner/file.txt", "kept"));
        // After keep(), dropping created removes none of the entries it recorded.
        created.keep();
    }
    EXPECT_EQ(testing::read_file(dir.path() / "kept/inner/file.txt"), "kept");

    CreatedEntries created;
    // own.txt is a regular file, so a directory below it fails with ENOTDIR.
    const auto under_a_file = created.create_directories(dir.path() / "had/own.txt/below");
    ASSERT_FALSE(under_a_file);
    EXPECT_EQ(under_a_file.error().message(), "IO error: Not a directory (os error 20)");
    // A file already at the target path is an EEXIST error, not a success.
    const auto over_a_file = created.create_directories(dir.path() / "had/own.txt");
    ASSERT_FALSE(over_a_file);
    EXPECT_EQ(over_a_file.error().message(), "IO error: File exists (os error 17)");
}

TEST(NamingPath, AnIoErrorNamesThePathInFrontOfTheSystemText) {
    // The lone byte 0xE9 is not valid UTF-8, so the path is shown with the replacement character's
    // three bytes in its place.
    const auto named = naming_path("/p/caf\xE9.yaml", VexMoorError::io_from_errno(EISDIR));
    EXPECT_EQ(named.message(), "IO error: /p/caf\xEF\xBF\xBD.yaml: Is a directory (os error 21)");
    // Errors other than IO errors come back unchanged, with no path.
    EXPECT_EQ(naming_path("/p", VexMoorError::yaml("x")).message(), "YAML parsing error: x");
}

TEST(ReadFile, RegularFilesOnlyAndNoMoreThanTheLimit) {
    TempDir dir;
    const fs::path file = dir.write("file", "0123456789");
    fs::create_directory(dir.path() / "directory");
    // Links are followed, but what they lead to must be a regular file. A link to a character
    // device is refused.
    fs::create_symlink("/dev/zero", dir.path() / "device");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink(file, dir.path() / "link");
    struct Case {
        fs::path path;
        std::uint64_t limit;
        const char* read;  // the content, or the error's message
    };
    // A size equal to the limit reads fine (10 of 10), while 10 bytes against a limit of 9 fail. A
    // directory gives the system's EISDIR text, and devices and FIFOs give a text of their own.
    const Case cases[] = {
        {file, 10, "0123456789"},
        {dir.path() / "link", 10, "0123456789"},
        {file, 9, "IO error: file is larger than the limit of 9 bytes"},
        {dir.path() / "missing", 10, "IO error: No such file or directory (os error 2)"},
        {dir.path() / "directory", 10, "IO error: Is a directory (os error 21)"},
        {dir.path() / "device", 10, "IO error: not a regular file"},
        {dir.path() / "fifo", 10, "IO error: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto content = read_file(c.path, c.limit);
        EXPECT_EQ(content ? *content : content.error().message(), c.read);
    }
}

// Files of /proc announce no size and still have content: the limit holds
// while reading, not only against the announced size.
TEST(ReadFile, TheLimitHoldsWhileReading) {
    if (!fs::exists("/proc/self/maps")) GTEST_SKIP() << "no /proc";
    const auto content = read_file("/proc/self/maps", 16);
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error().message(), "IO error: file is larger than the limit of 16 bytes");
}

TEST(ReadFile, Utf8FilesAreChecked) {
    TempDir dir;
    EXPECT_EQ(read_utf8_file(dir.write("text", "caf\xC3\xA9"), 100).value(), "caf\xC3\xA9");
    const auto latin1 = read_utf8_file(dir.write("latin1", "caf\xE9"), 100);
    ASSERT_FALSE(latin1);
    // Invalid UTF-8 is reported as an IO error, not replaced.
    EXPECT_EQ(latin1.error().message(), "IO error: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace vexmoor::platform
