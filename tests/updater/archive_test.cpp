#include "updater/archive.hpp"

#include <gtest/gtest.h>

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

ManifestFile file_of_format(std::string format) {
    ManifestFile file;
    file.archive_format = std::move(format);
    return file;
}

int mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return static_cast<int>(info.st_mode & 07777);
}

struct Unpacked {
    Result<void> result;
    std::filesystem::path staged;
};

class UnpackArchive : public ::testing::Test {
protected:
    Unpacked unpack(ArchiveKind kind, std::string format, const std::vector<ArchiveEntry>& entries) {
        const auto archive = dir_.path() / "release.archive";
        testing::write_archive(archive, kind, entries);
        return unpack_file(archive, std::move(format));
    }
    Unpacked unpack_file(const std::filesystem::path& archive, std::string format) {
        const auto staged = dir_.path() / "staged" / "0.2.0" / "vexmoor";
        auto result = unpack_archive(file_of_format(std::move(format)), archive, staged);
        return {std::move(result), staged};
    }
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
    for (const auto& [kind, format] :
         {std::pair{ArchiveKind::TarGz, "tar.gz"}, std::pair{ArchiveKind::Zip, "zip"}}) {
        const auto unpacked = unpack(kind, format, entries);
        ASSERT_TRUE(unpacked.result) << format << ": " << unpacked.result.error().message();
        EXPECT_EQ(testing::read_file(unpacked.staged), "#!/bin/sh\necho new\n") << format;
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
        EXPECT_EQ(unpacked.result.error().message(), "Updater error: archive missing binary vexmoor");
    }
}

TEST_F(UnpackArchive, FormatsAreNamedExactlyAndReadAsNamed) {
    const std::vector<ArchiveEntry> entries = {{"vexmoor", "binary"}};
    for (const char* format : {"ZIP", "tgz", "tar.gz ", ""}) {
        const auto unpacked = unpack(ArchiveKind::Zip, format, entries);
        ASSERT_FALSE(unpacked.result) << format;
        EXPECT_EQ(unpacked.result.error().message(),
                  std::string("Updater error: unsupported archive format: ") + format);
        // The version directory is made before the format is looked at.
        EXPECT_TRUE(std::filesystem::is_directory(unpacked.staged.parent_path()));
    }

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

    const auto missing = unpack_file(dir_.path() / "missing.zip", "zip");
    ASSERT_FALSE(missing.result);
    EXPECT_EQ(missing.result.error().message(), "IO error: No such file or directory (os error 2)");
}

TEST_F(UnpackArchive, AStagedFileIsOverwritten) {
    const auto first = unpack(ArchiveKind::TarGz, "tar.gz", {{"vexmoor", "a much longer first executable"}});
    ASSERT_TRUE(first.result);
    const auto second = unpack(ArchiveKind::TarGz, "tar.gz", {{"vexmoor", "short"}});
    ASSERT_TRUE(second.result);
    EXPECT_EQ(testing::read_file(second.staged), "short");
}

TEST(VerifySha256, ComparesTheLowerCaseDigestExactly) {
    TempDir dir;
    const auto archive = dir.write("vexmoor.tar.gz", "archive bytes");
    const auto digest = testing::sha256_hex("archive bytes");
    EXPECT_TRUE(verify_sha256(archive, digest));

    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& wrong :
         {upper, digest + " ", digest + "\n", digest.substr(1), testing::sha256_hex("other")}) {
        const auto verified = verify_sha256(archive, wrong);
        ASSERT_FALSE(verified) << wrong;
        EXPECT_EQ(verified.error().message(), "Updater error: checksum mismatch for " + archive.string());
    }
    EXPECT_EQ(verify_sha256(dir.path() / "gone", digest).error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace vexmoor::updater
