#include "platform/file.hpp"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace vexmoor::platform {

namespace {

namespace fs = std::filesystem;

// A name beside `path` that no other writer picks: the dot hides it from
// listings that skip hidden entries, the suffix from other writers.
fs::path temporary_sibling(const fs::path& path) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix(12, '0');
    for (char& c : suffix) c = digits[generator() % (sizeof digits - 1)];
    fs::path name = path.parent_path() / ("." + path.filename().native() + ".tmp-" + suffix);
    return name;
}

struct TemporaryFile {
    fs::path path;
    UniqueFd fd;
};

Result<TemporaryFile> create_temporary_sibling(const fs::path& path) {
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        fs::path candidate = temporary_sibling(path);
        UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.valid()) return TemporaryFile{std::move(candidate), std::move(fd)};
        if (errno != EEXIST) return error::fail(VexMoorError::io_from_errno(errno));
    }
    return error::fail(VexMoorError::io_from_errno(EEXIST));
}

Result<void> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return error::fail(VexMoorError::io_from_errno(errno));
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> fill_and_close(TemporaryFile& file, std::string_view content) {
    TRY(write_all(file.fd.get(), content));
    if (::fsync(file.fd.get()) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    if (file.fd.close() != 0) return error::fail(VexMoorError::io_from_errno(errno));
    return {};
}

Result<void> fill_and_rename(TemporaryFile& file, const fs::path& path, std::string_view content) {
    TRY(fill_and_close(file, content));
    if (::rename(file.path.c_str(), path.c_str()) != 0)
        return error::fail(VexMoorError::io_from_errno(errno));
    return {};
}

}  // namespace

Result<void> write_file_atomically(const fs::path& path, std::string_view content) {
    TemporaryFile file = TRY(create_temporary_sibling(path));
    auto written = fill_and_rename(file, path, content);
    if (!written) {
        file.fd.reset();
        ::unlink(file.path.c_str());
    }
    return written;
}

}  // namespace vexmoor::platform
