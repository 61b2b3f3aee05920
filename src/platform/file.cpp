/*
 * Reads and writes files through POSIX calls, reporting failures as Io errors. Whole-file writes
 * go to a randomly named hidden sibling, which AtomicFile fsyncs, closes and renames over the
 * target on commit, and unlinks if it is dropped before that. read_file checks the entry's kind
 * and announced size through the open descriptor before reading, then enforces the byte limit
 * again while reading. CreatedEntries records each directory and file an operation newly made, so
 * that its destructor can remove them newest first unless keep() was called.
 */
#include "platform/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"
#include "platform/utf8.hpp"

namespace vexmoor::platform {

namespace {

namespace fs = std::filesystem;

// The 36 characters a temporary_sibling suffix is drawn from; temporary_sibling_owner accepts only
// suffixes made of these.
constexpr std::string_view name_digits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t suffix_length = 12;

// The permission bits of the regular file at `path`, if there is one.
std::optional<mode_t> regular_file_permissions(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    return info.st_mode & 07777;
}

// The size a regular file announces. What read() might never end on or
// would fail on is refused before any byte is read; a directory keeps the
// text read() gives for it.
Result<std::uint64_t> regular_file_size(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    if (S_ISDIR(info.st_mode)) return error::fail(VexMoorError::io_from_errno(EISDIR));
    if (!S_ISREG(info.st_mode)) return error::fail(VexMoorError::io("not a regular file"));
    // A negative st_size is clamped to zero. This size only drives the early limit check and the
    // reserve; the read loop enforces the limit on its own.
    return static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
}

VexMoorError too_large(std::uint64_t max_bytes) {
    return VexMoorError::io("file is larger than the limit of " + std::to_string(max_bytes) + " bytes");
}

}  // namespace

std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

bool path_exists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

VexMoorError naming_path(const fs::path& path, VexMoorError error) {
    if (error.kind() != ErrorKind::Io) return error;
    return VexMoorError::io(path_text(path) + ": " + error.detail());
}

fs::path temporary_sibling(const fs::path& path, std::string_view kind) {
    // Each thread has its own generator, seeded once from random_device, so concurrent threads
    // never share its state. For "/a/b.txt" with kind "tmp" the result is "/a/.b.txt.tmp-"
    // followed by 12 characters.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix(suffix_length, '0');
    for (char& c : suffix) c = name_digits[generator() % name_digits.size()];
    return path.parent_path() / ("." + path.filename().native() + "." + std::string(kind) + "-" + suffix);
}

std::optional<std::string_view> temporary_sibling_owner(std::string_view name, std::string_view kind) {
    const std::string marker = "." + std::string(kind) + "-";
    // Trace for kind "tmp": the marker is ".tmp-", so the name must have at least 1+5+12 = 18
    // bytes. For ".b.txt.tmp-0123456789ab", rest is "b.txt.tmp-", which ends with the marker, so
    // the result is "b.txt". A rest that is only the marker would mean an empty owner name, so it
    // is refused.
    if (name.size() < 1 + marker.size() + suffix_length || !name.starts_with('.')) return std::nullopt;
    const auto suffix = name.substr(name.size() - suffix_length);
    if (suffix.find_first_not_of(name_digits) != std::string_view::npos) return std::nullopt;
    const auto rest = name.substr(1, name.size() - 1 - suffix_length);
    if (!rest.ends_with(marker) || rest.size() == marker.size()) return std::nullopt;
    return rest.substr(0, rest.size() - marker.size());
}

Result<void> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return error::fail(VexMoorError::io_from_errno(errno));
        }
        // A partial write drops the bytes already taken, and the loop writes the remainder.
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<std::string> read_file(const fs::path& path, std::uint64_t max_bytes) {
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer, and O_CLOEXEC keeps the
    // descriptor out of spawned children.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) return error::fail(VexMoorError::io_from_errno(errno));
    const std::uint64_t announced = TRY(regular_file_size(file.get()));
    if (announced > max_bytes) return error::fail(too_large(max_bytes));
    std::string content;
    content.reserve(static_cast<std::size_t>(announced));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return error::fail(VexMoorError::io_from_errno(errno));
        }
        if (got == 0) break;
        // The check compares against the room left, which cannot underflow because content never
        // grows past max_bytes. With a limit of 10 and 8 bytes held, a 3-byte read fails.
        if (static_cast<std::uint64_t>(got) > max_bytes - content.size())
            return error::fail(too_large(max_bytes));
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

Result<std::string> read_utf8_file(const fs::path& path, std::uint64_t max_bytes) {
    std::string content = TRY(read_file(path, max_bytes));
    if (!is_valid_utf8(content)) return error::fail(VexMoorError::io("stream did not contain valid UTF-8"));
    return content;
}

Result<AtomicFile> AtomicFile::create(const fs::path& path, mode_t new_file_mode) {
    // A name collision (EEXIST) retries with a fresh suffix. Any other open error fails at once,
    // and running out of all 100 attempts reports EEXIST.
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        fs::path candidate = temporary_sibling(path, "tmp");
        // O_EXCL makes creation fail when the candidate already exists, so two writers never share
        // one temporary file.
        UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode));
        if (!fd.valid()) {
            if (errno != EEXIST) return error::fail(VexMoorError::io_from_errno(errno));
            continue;
        }
        AtomicFile file(path, std::move(candidate), std::move(fd));
        // A user's chmod of the file survives its replacement.
        if (const auto kept = regular_file_permissions(path)) TRY(file.set_permissions(*kept));
        return file;
    }
    return error::fail(VexMoorError::io_from_errno(EEXIST));
}

AtomicFile::AtomicFile(fs::path path, fs::path temporary, UniqueFd fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(std::move(fd)) {}

// The moved-from object's pending_ becomes false, so its destructor leaves alone the temporary
// that now belongs to this object.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::move(other.fd_)),
      pending_(std::exchange(other.pending_, false)) {}

AtomicFile::~AtomicFile() {
    if (!pending_) return;
    // Only an uncommitted file gets here; the descriptor is closed before the temporary is
    // unlinked.
    fd_.reset();
    ::unlink(temporary_.c_str());
}

Result<void> AtomicFile::append(std::string_view bytes) { return write_all(fd_.get(), bytes); }

Result<void> AtomicFile::write_at(std::uint64_t offset, std::string_view bytes) {
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
        return error::fail(VexMoorError::io_from_errno(errno));
    return write_all(fd_.get(), bytes);
}

Result<void> AtomicFile::resize(std::uint64_t size) {
    if (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0)
        return error::fail(VexMoorError::io_from_errno(errno));
    return {};
}

Result<void> AtomicFile::set_permissions(mode_t mode) {
    if (::fchmod(fd_.get(), mode) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    return {};
}

Result<void> AtomicFile::commit() {
    // The order fsync, close, rename puts the content on disk before the name points at it. Any
    // step that fails returns with pending_ still true, so the destructor removes the temporary
    // and `path` keeps its old file.
    if (::fsync(fd_.get()) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    if (fd_.close() != 0) return error::fail(VexMoorError::io_from_errno(errno));
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
        return error::fail(VexMoorError::io_from_errno(errno));
    pending_ = false;
    return {};
}

// Walking in reverse removes files and inner directories before the directories that hold them.
// Failures of remove are ignored.
CreatedEntries::~CreatedEntries() {
    // remove() takes a directory only when it is empty.
    for (auto entry = made_.rbegin(); entry != made_.rend(); ++entry) std::remove(entry->c_str());
}

Result<void> CreatedEntries::create_directories(const fs::path& path) {
    fs::path prefix;
    // The loop grows the prefix one component at a time and records each successful mkdir; EEXIST
    // passes over entries that already stand. For "a/b/c" with "a" present, only "a/b" and "a/b/c"
    // are recorded.
    for (const auto& component : path) {
        if (component.empty()) continue;
        prefix /= component;
        if (::mkdir(prefix.c_str(), 0777) == 0) {
            made_.push_back(prefix);
        } else if (errno != EEXIST) {
            return error::fail(VexMoorError::io_from_errno(errno));
        }
    }
    // An entry of another kind in the directory's place is no directory.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return error::fail(VexMoorError::io_from_errno(errno));
    if (!S_ISDIR(info.st_mode)) return error::fail(VexMoorError::io_from_errno(EEXIST));
    return {};
}

Result<void> CreatedEntries::write_file(const fs::path& path, std::string_view content) {
    struct stat info {};
    // lstat counts a dangling symlink as standing, so replacing such a link is not recorded and
    // the destructor never removes an entry that predates the operation.
    const bool stood_before = ::lstat(path.c_str(), &info) == 0;
    TRY(write_file_atomically(path, content));
    if (!stood_before) made_.push_back(path);
    return {};
}

Result<void> write_file_atomically(const fs::path& path, std::string_view content, mode_t new_file_mode) {
    AtomicFile file = TRY(AtomicFile::create(path, new_file_mode));
    TRY(file.append(content));
    return file.commit();
}

}  // namespace vexmoor::platform
