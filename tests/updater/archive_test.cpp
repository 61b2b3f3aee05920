/*
 * Checks unpack_archive and verify_sha256. unpack_archive reads a release archive in the format a
 * ManifestFile names and stages one executable from it. verify_sha256 compares a file's digest
 * with the expected hex text. The UnpackArchive fixture writes an archive into a temporary
 * directory and unpacks it to staged/0.2.0/vexmoor there, so each test can inspect the staged
 * file, its mode, and anything else created beside it. Crafted tar headers let the size test
 * declare gigabytes without writing them, and a seeded generator supplies bytes that compression
 * cannot shrink.
 */
#include "updater/archive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

#include <sys/stat.h>

#include "support/archives.hpp"
#include "support/support.hpp"
#include "updater/checksum.hpp"

namespace vexmoor::updater {
namespace {

using testing::ArchiveEntry;
using testing::ArchiveKind;
using testing::EntryType;
using testing::TempDir;

// Only archive_format is filled; the other fields keep their defaults.
ManifestFile file_of_format(std::string format) {
    ManifestFile file;
    file.archive_format = std::move(format);
    return file;
}

// The mask keeps the permission bits plus setuid, setgid and sticky, so the file-type bits stay
// out of the comparison. The return of stat is not checked, so a failed call leaves the zeroed
// info and gives 0.
int mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return static_cast<int>(info.st_mode & 07777);
}

// The staged path is kept beside the result, so a test can still inspect the file after a failure.
struct Unpacked {
    Result<void> result;
    std::filesystem::path staged;
};

class UnpackArchive : public ::testing::Test {
protected:
    // Every call rewrites the same release.archive, while the staged path stays fixed across the
    // test.
    Unpacked unpack(ArchiveKind kind, std::string format, const std::vector<ArchiveEntry>& entries) {
        const auto archive = dir_.path() / "release.archive";
        testing::write_archive(archive, kind, entries);
        return unpack_file(archive, std::move(format));
    }
    Unpacked unpack_file(const std::filesystem::path& archive, std::string format) {
        // The version directory 0.2.0 is not created here; unpack_archive has to make it.
        const auto staged = dir_.path() / "staged" / "0.2.0" / "vexmoor";
        auto result = unpack_archive(file_of_format(std::move(format)), archive, staged);
        return {std::move(result), staged};
    }
    // One directory is shared by every unpack in a test, which lets the overwrite and failure
    // tests see an earlier staged file.
    TempDir dir_;
};

TEST_F(UnpackArchive, TakesTheFirstRegularFileNamedVexmoorInBothFormats) {
    const std::vector<ArchiveEntry> entries = {
        {"README", "read me"},
        {"vexmoor.bin", "not it"},
        {"VEXMOOR", "not it either"},
        {"vexmoor/", "", EntryType::Directory, 0755},
        {"link/vexmoor", "/bin/sh", EntryType::Symlink, 0777},
        {"release/vexmoor", "#!/bin/sh\necho new\n", EntryType::File, 0600},
        {"vexmoor", "second match"},
        {"../outside", "never written"},
    };
    // The entry chosen is release/vexmoor, the first regular file whose last component is exactly
    // vexmoor. It precedes the top-level vexmoor. The directory, the symlink, and names that
    // differ in case or suffix are passed over.
    for (const auto& [kind, format] :
         {std::pair{ArchiveKind::TarGz, "tar.gz"}, std::pair{ArchiveKind::Zip, "zip"}}) {
        const auto unpacked = unpack(kind, format, entries);
        ASSERT_TRUE(unpacked.result) << format << ": " << unpacked.result.error().message();
        EXPECT_EQ(testing::read_file(unpacked.staged), "#!/bin/sh\necho new\n") << format;
        // The archive gave this entry mode 0600, yet the staged copy comes out 0755.
        EXPECT_EQ(mode_of(unpacked.staged), 0755) << format;
        // Nothing but the executable is written.
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "outside"));
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "staged" / "0.2.0" / "README"));
    }
}

TEST_F(UnpackArchive, AnArchiveWithoutTheExecutable) {
    const std::vector<ArchiveEntry> entries = {
        {"vexmoor.bin", "x"}, {"Vexmoor", "x"}, {"vexmoor", "", EntryType::Directory}};
    for (const auto& [kind, format] :
         {std::pair{ArchiveKind::TarGz, "tar.gz"}, std::pair{ArchiveKind::Zip, "zip"}}) {
        const auto unpacked = unpack(kind, format, entries);
        ASSERT_FALSE(unpacked.result) << format;
        // Neither a directory named vexmoor nor names differing in case or suffix count, in either
        // format.
        EXPECT_EQ(unpacked.result.error().message(), "Updater error: archive missing binary vexmoor");
    }
}

TEST_F(UnpackArchive, FormatsAreNamedExactlyAndReadAsNamed) {
    const std::vector<ArchiveEntry> entries = {{"vexmoor", "binary"}};
    // Upper case, an alias, a trailing blank and the empty string are all refused, so the name
    // must match exactly.
    for (const char* format : {"ZIP", "tgz", "tar.gz ", ""}) {
        const auto unpacked = unpack(ArchiveKind::Zip, format, entries);
        ASSERT_FALSE(unpacked.result) << format;
        EXPECT_EQ(unpacked.result.error().message(),
                  std::string("Updater error: unsupported archive format: ") + format);
        // The version directory is made before the format is looked at.
        EXPECT_TRUE(std::filesystem::is_directory(unpacked.staged.parent_path()));
    }

    // A zip, or a tar without gzip, read as tar.gz fails with an Io error. A tar.gz read as zip
    // fails with an Updater error about opening the zip.
    const auto zip_as_tar = unpack(ArchiveKind::Zip, "tar.gz", entries);
    ASSERT_FALSE(zip_as_tar.result);
    EXPECT_EQ(zip_as_tar.result.error().kind(), ErrorKind::Io);

    const auto plain_tar = unpack(ArchiveKind::Tar, "tar.gz", entries);
    ASSERT_FALSE(plain_tar.result);
    EXPECT_EQ(plain_tar.result.error().kind(), ErrorKind::Io);

    const auto tar_as_zip = unpack(ArchiveKind::TarGz, "zip", entries);
    ASSERT_FALSE(tar_as_zip.result);
    EXPECT_TRUE(
        tar_as_zip.result.error().message().starts_with("Updater error: failed to open zip archive: "))
        << tar_as_zip.result.error().message();

    // A missing archive is reported with the operating system's message and error code.
    const auto missing = unpack_file(dir_.path() / "missing.zip", "zip");
    ASSERT_FALSE(missing.result);
    EXPECT_EQ(missing.result.error().message(), "IO error: No such file or directory (os error 2)");
}

TEST_F(UnpackArchive, AStagedFileIsOverwritten) {
    // The first executable is longer, so if the file were not truncated its tail would remain
    // after short.
    const auto first = unpack(ArchiveKind::TarGz, "tar.gz", {{"vexmoor", "a much longer first executable"}});
    ASSERT_TRUE(first.result);
    const auto second = unpack(ArchiveKind::TarGz, "tar.gz", {{"vexmoor", "short"}});
    ASSERT_TRUE(second.result);
    EXPECT_EQ(testing::read_file(second.staged), "short");
}

// 2 to the 30th, the 1 GiB cap that unpacking enforces.
constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// Sorted, so the comparison does not depend on directory iteration order.
std::vector<std::string> names_in(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that a gzip stream cannot shrink, so that an archive cut in half
// ends inside its executable.
std::string incompressible(std::size_t size) {
    // A fixed seed gives the same bytes on every run; each 64-bit draw becomes one byte when
    // truncated to char.
    std::mt19937_64 generator(42);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

// Reads the last count bytes by seeking back from the end.
std::string tail_of(const std::filesystem::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(-static_cast<std::streamoff>(count), std::ios::end);
    std::string tail(count, '\0');
    in.read(tail.data(), static_cast<std::streamsize>(count));
    return tail;
}

// What an entry declares, holes included, counts before a byte is written;
// crafted headers declare sizes without the bytes to fill them.
TEST_F(UnpackArchive, TheOneGibCapCountsTheDeclaredSizeHolesIncluded) {
    using testing::CraftedTarEntry;
    struct Case {
        const char* label;
        CraftedTarEntry entry;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"declares 1 GiB + 1 byte", {"vexmoor", gib + 1, "", std::nullopt}, false},
        {"sparse, 3 GiB around 4 bytes", {"vexmoor", 3 * gib, "tail", 3 * gib - 4}, false},
        {"sparse, 1 GiB + 1 byte", {"vexmoor", gib + 1, "tail", gib - 3}, false},
        {"sparse, exactly 1 GiB", {"vexmoor", gib, "tail", gib - 4}, true},
    };
    // In the accepted case, tail sits at offset gib - 4, so the staged file is exactly 1 GiB and
    // ends with those four bytes. Any declared size one byte larger is refused, even when only 4
    // real bytes follow the hole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const auto archive = dir.path() / "release.tar.gz";
        testing::write_crafted_tar_gz(archive, c.entry);
        const auto staged = dir.path() / "staged" / "vexmoor";
        const auto unpacked = unpack_archive(file_of_format("tar.gz"), archive, staged);
        if (c.accepted) {
            ASSERT_TRUE(unpacked) << unpacked.error().message();
            // The file's size equals the declared size, so the hole before the tail is kept as
            // length.
            EXPECT_EQ(std::filesystem::file_size(staged), c.entry.declared_size);
            EXPECT_EQ(tail_of(staged, 4), "tail");
        } else {
            ASSERT_FALSE(unpacked);
            EXPECT_EQ(unpacked.error().message(), "Updater error: archive binary is larger than 1 GiB");
            // After a refusal the staged directory is empty, not even a partial file remains.
            EXPECT_EQ(names_in(staged.parent_path()), std::vector<std::string>{});
        }
    }
}

TEST_F(UnpackArchive, AFailedUnpackingLeavesTheEarlierStagedFileAndNothingBesideIt) {
    // 256 KiB of random bytes, so half of the gzip stream ends well inside the executable.
    const auto release = incompressible(256uz * 1024);
    struct Case {
        const char* label;
        std::function<void(const std::filesystem::path&)> write;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a gzip stream cut in half",
         [&](const std::filesystem::path& archive) {
             testing::write_archive(archive, ArchiveKind::TarGz, {{"vexmoor", release}});
             // Halving the file cuts the gzip stream in the middle of the entry.
             std::filesystem::resize_file(archive, std::filesystem::file_size(archive) / 2);
         },
         "IO error: truncated gzip input"},
        {"an entry past the cap",
         [](const std::filesystem::path& archive) {
             testing::write_crafted_tar_gz(archive, {"vexmoor", 2 * gib, "tail", 2 * gib - 4});
         },
         "Updater error: archive binary is larger than 1 GiB"},
        {"no executable",
         [](const std::filesystem::path& archive) {
             testing::write_archive(archive, ArchiveKind::TarGz, {{"other", "x"}});
         },
         "Updater error: archive missing binary vexmoor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case first stages a good executable, then fails a second unpack onto the same path.
        const auto good = unpack(ArchiveKind::TarGz, "tar.gz", {{"vexmoor", "the good executable"}});
        ASSERT_TRUE(good.result);
        const auto archive = dir_.path() / "damaged.tar.gz";
        c.write(archive);
        const auto failed = unpack_file(archive, "tar.gz");
        ASSERT_FALSE(failed.result);
        EXPECT_EQ(failed.result.error().message(), c.message);
        EXPECT_TRUE(testing::read_file(failed.staged) == "the good executable") << "the staged file changed";
        // Only vexmoor remains in the version directory, so the failed unpack left nothing beside
        // it.
        EXPECT_EQ(names_in(failed.staged.parent_path()), std::vector<std::string>{"vexmoor"});
    }
}

TEST(VerifySha256, ComparesTheLowerCaseDigestOfTheWholeFileExactly) {
    const std::string small = "archive bytes";
    const auto digest = testing::sha256_hex(small);
    // An upper-case copy of the digest, refused below because the comparison is exact.
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Longer than any one block a reader takes: a byte past the first 64 KiB
    // counts as much as the first.
    const std::string large = incompressible(200uz * 1024);
    std::string changed_late = large;
    // Flips the low bit of one byte at 100 KiB, past the first 64 KiB.
    changed_late[100uz * 1024] ^= 1;
    struct Case {
        std::string on_disk;
        std::string expected;
        bool matches;
    };
    const std::vector<Case> cases = {
        {small, digest, true},
        {small, upper, false},
        {small, digest + " ", false},
        {small, digest + "\n", false},
        {small, digest.substr(1), false},
        {small, testing::sha256_hex("other"), false},
        {large, testing::sha256_hex(large), true},
        {changed_late, testing::sha256_hex(large), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        TempDir dir;
        const auto archive = dir.write("vexmoor.tar.gz", cases[i].on_disk);
        const auto verified = verify_sha256(archive, cases[i].expected);
        ASSERT_EQ(verified.has_value(), cases[i].matches);
        if (!cases[i].matches) {
            EXPECT_EQ(verified.error().message(), "Updater error: checksum mismatch for " + archive.string());
        }
    }
    TempDir empty;
    // A file that does not exist gives an Io error rather than a checksum mismatch.
    EXPECT_EQ(verify_sha256(empty.path() / "gone", digest).error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace vexmoor::updater
