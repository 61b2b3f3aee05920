#include "updater/leftovers.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file.hpp"

namespace vexmoor::updater {

namespace {

namespace fs = std::filesystem;

// Which temporary names of a directory are ours: of one kind, and beside
// one file or (none) beside any.
struct Leftovers {
    std::string_view kind;
    std::optional<std::string> beside;

    bool matches(const fs::path& entry) const {
        const std::string name = entry.filename().native();
        const auto owner = platform::temporary_sibling_owner(name, kind);
        return owner && (!beside || *owner == *beside);
    }
};

bool is_a(const fs::path& entry, fs::file_type type) {
    std::error_code failure;
    return fs::symlink_status(entry, failure).type() == type;
}

// Listed whole before anything is removed, so that the removals cannot
// disturb the listing.
std::vector<fs::path> entries_of(const fs::path& directory) {
    std::vector<fs::path> entries;
    std::error_code failure;
    for (fs::directory_iterator it(directory, failure), end; !failure && it != end; it.increment(failure))
        entries.push_back(it->path());
    return entries;
}

void remove_in(const fs::path& directory, const Leftovers& leftovers) {
    for (const auto& entry : entries_of(directory)) {
        if (!leftovers.matches(entry) || !is_a(entry, fs::file_type::regular)) continue;
        std::error_code ignored;
        fs::remove(entry, ignored);
    }
}

// downloads/<version>/ and staged/<version>/ hold the temporary files of
// their archive, executable and record.
void remove_in_version_directories(const fs::path& parent) {
    for (const auto& version : entries_of(parent))
        if (is_a(version, fs::file_type::directory)) remove_in(version, Leftovers{"tmp", std::nullopt});
}

}  // namespace

void remove_stale_temporary_files(const UpdaterPaths& paths, const fs::path& executable) {
    remove_in(paths.root, Leftovers{"tmp", paths.state_file.filename().native()});
    remove_in_version_directories(paths.downloads_dir);
    remove_in_version_directories(paths.staged_dir);
    remove_in(executable.parent_path(), Leftovers{"update", executable.filename().native()});
}

}  // namespace vexmoor::updater
