// A downloaded release archive: one byte that picks the format (odd: zip,
// even: tar.gz), then the archive. Only the binary entry may be written, and
// only to the staged path.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_input.hpp"
#include "updater/archive.hpp"

namespace {

namespace fs = std::filesystem;

// Each fuzzing process works in its own directory in TMPDIR, which
// scripts/fuzz.sh points at a scratch directory that it removes afterwards.
const fs::path& work_dir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "vexmoor-fuzz-archive-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    vexmoor::updater::ManifestFile file;
    file.archive_format = (data[0] & 1) != 0 ? "zip" : "tar.gz";
    const fs::path archive = work_dir() / "archive";
    const fs::path staged = work_dir() / "staged" / "vexmoor";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    std::error_code ignored;
    fs::remove_all(work_dir() / "staged", ignored);
    fs::create_directory(work_dir() / "staged", ignored);
    (void)vexmoor::updater::unpack_archive(file, archive, staged);
    for (const auto& entry : fs::directory_iterator(work_dir() / "staged", ignored))
        if (entry.path() != staged) vexmoor::fuzz::broken("the archive wrote beside the staged binary");
    for (const auto& entry : fs::directory_iterator(work_dir(), ignored))
        if (entry.path().filename() != "archive" && entry.path().filename() != "staged")
            vexmoor::fuzz::broken("the archive wrote outside the staged path");
    return 0;
}
