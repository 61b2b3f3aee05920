#include "config/readers.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include <dirent.h>

#include <fmt/format.h>

#include "platform/file.hpp"

namespace vexmoor::config {

namespace {

// Far above any hand-written project file; a device or a runaway file in the
// project's place stops here instead of filling memory.
constexpr std::uint64_t max_project_file_bytes = std::uint64_t{64} << 20;

// Among many project files, a failure names the one it concerns.
Result<std::string> read_project_file(const std::filesystem::path& path) {
    return platform::naming_path(path, platform::read_utf8_file(path, max_project_file_bytes));
}

// The part after the last dot; a name without one, or whose only dot leads
// it (".yaml"), has none.
std::string_view extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
    return name.substr(dot + 1);
}

bool is_request_file_name(std::string_view name) {
    const std::string_view ext = extension(name);
    return ext == "yaml" || ext == "yml";
}

class DirectoryListing {
public:
    explicit DirectoryListing(const std::filesystem::path& path) : dir_(::opendir(path.c_str())) {}
    ~DirectoryListing() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    bool is_open() const { return dir_ != nullptr; }
    // The next entry's name other than "." and ".."; nullopt at the end.
    Result<std::optional<std::string>> next() {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir_);
            if (entry == nullptr) {
                if (errno != 0) return error::fail(VexMoorError::io_from_errno(errno));
                return std::optional<std::string>{};
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            return std::optional<std::string>(name);
        }
    }

private:
    DIR* dir_;
};

// A file that must be there: a missing one is the Config error of
// `not_found` followed by the path.
template <typename Record>
Result<Record> load_required_record(const std::filesystem::path& path, std::string_view not_found,
                                    Result<Record> (*parse)(std::string_view)) {
    if (!platform::path_exists(path))
        return error::fail(VexMoorError::config(std::string(not_found) + platform::path_text(path)));
    const std::string text = TRY(read_project_file(path));
    return parse(text);
}

}  // namespace

Result<std::optional<AuthConfig>> load_auth_config(const std::filesystem::path& path) {
    if (!platform::path_exists(path)) return std::optional<AuthConfig>{};
    const std::string text = TRY(read_project_file(path));
    return std::optional<AuthConfig>(TRY(parse_auth_config(text)));
}

Result<ProjectConfig> load_project_config(const std::filesystem::path& path) {
    return load_required_record(path, "Config file not found: ", parse_project_config);
}

Result<RequestConfig> load_request_config(const std::filesystem::path& path) {
    return load_required_record(path, "Request file not found: ", parse_request_config);
}

Result<std::vector<RequestConfig>> load_request_configs(const std::filesystem::path& dir) {
    if (!platform::path_exists(dir))
        return error::fail(
            VexMoorError::config(fmt::format("Requests directory not found: {}", platform::path_text(dir))));
    DirectoryListing listing(dir);
    if (!listing.is_open())
        return error::fail(platform::naming_path(dir, VexMoorError::io_from_errno(errno)));
    std::vector<RequestConfig> requests;
    for (;;) {
        const std::optional<std::string> name = TRY(platform::naming_path(dir, listing.next()));
        if (!name) break;
        if (!is_request_file_name(*name)) continue;
        const std::string text = TRY(read_project_file(dir / *name));
        requests.push_back(TRY(parse_request_config(text)));
    }
    std::stable_sort(
        requests.begin(), requests.end(),
        [](const RequestConfig& left, const RequestConfig& right) { return left.name < right.name; });
    return requests;
}

}  // namespace vexmoor::config
