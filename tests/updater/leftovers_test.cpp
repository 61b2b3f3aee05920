/*
 * Tests remove_stale_temporary_files, which deletes leftovers of interrupted writes in the
 * updater's data tree and beside the executable. The cases pin down the exact name shapes it
 * deletes. Kept files, look-alike names, directories, links and the executable itself must all
 * survive one call.
 */
#include "updater/leftovers.hpp"

#include <gtest/gtest.h>

#include "support/support.hpp"

namespace vexmoor::updater {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(RemoveStaleTemporaryFiles, OnlyTheTemporaryNamesTheUpdaterWrites) {
    TempDir dir;
    // The data tree and the executable live in separate branches, so both places are scanned by a
    // single call.
    const auto paths = UpdaterPaths::under(dir.path() / "data");
    const auto executable = dir.write("bin/vexmoor", "program");
    struct Case {
        fs::path relative;
        bool removed;
    };
    // Each kept look-alike breaks one rule: another base name in the data root, a suffix of eleven
    // characters or in uppercase, an empty base name, one directory too deep, the wrong suffix
    // word beside the executable, or another program's name. The suffix need not be hex, as the z
    // case shows.
    const std::vector<Case> cases = {
        {"data/.updater-state.json.tmp-0a1b2c3d4e5f", true},
        {"data/downloads/0.2.0/.vexmoor.tar.gz.tmp-0a1b2c3d4e5f", true},
        {"data/staged/0.2.0/.vexmoor.tmp-zzzzzzzzzzzz", true},
        {"data/staged/0.2.0/.vexmoor.sha256.tmp-000000000000", true},
        {"bin/.vexmoor.update-0a1b2c3d4e5f", true},
        // What the updater keeps, and names it never writes.
        {"data/updater-state.json", false},
        {"data/downloads/0.2.0/vexmoor.tar.gz", false},
        {"data/staged/0.2.0/vexmoor", false},
        {"data/.notes.tmp-0a1b2c3d4e5f", false},
        {"data/staged/0.2.0/.vexmoor.tmp-0a1b2c3d4e5", false},
        {"data/staged/0.2.0/.vexmoor.tmp-0A1B2C3D4E5F", false},
        {"data/staged/0.2.0/..tmp-0a1b2c3d4e5f", false},
        {"data/staged/0.2.0/deeper/.vexmoor.tmp-0a1b2c3d4e5f", false},
        {"bin/.vexmoor.tmp-0a1b2c3d4e5f", false},
        {"bin/.other.update-0a1b2c3d4e5f", false},
    };
    for (const auto& c : cases) dir.write(c.relative, "left");
    // Only files: a directory or a link of such a name is not one we wrote.
    fs::create_directories(dir.path() / "data/staged/0.2.0/.dir.tmp-0a1b2c3d4e5f");
    fs::create_symlink(executable, dir.path() / "data/staged/0.2.0/.link.tmp-0a1b2c3d4e5f");

    // Every file, directory and link exists before the single call, so each result reflects that
    // one pass.
    remove_stale_temporary_files(paths, executable);

    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.relative), !c.removed) << c.relative;
    EXPECT_TRUE(fs::is_directory(dir.path() / "data/staged/0.2.0/.dir.tmp-0a1b2c3d4e5f"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "data/staged/0.2.0/.link.tmp-0a1b2c3d4e5f"));
    // The executable sits in a scanned directory, yet its contents must come through untouched.
    EXPECT_EQ(testing::read_file(executable), "program");
}

TEST(RemoveStaleTemporaryFiles, MissingDirectoriesAreNothingToRemove) {
    TempDir dir;
    // Neither the data root nor the executable's directory exists; the only check is that nothing
    // gets created.
    remove_stale_temporary_files(UpdaterPaths::under(dir.path() / "none"), dir.path() / "gone" / "vexmoor");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace vexmoor::updater
