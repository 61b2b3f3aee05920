#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "error/error.hpp"
#include "platform/unique_fd.hpp"

namespace vexmoor::platform {

// A path as messages show it: bytes that are not UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// Whether the entry at `path`, links followed, can be looked at: a dangling
// link, or one behind a directory we may not search, counts as absent.
bool path_exists(const std::filesystem::path& path);

// An Io error of an operation on `path` names the path in front of the
// system's description, which still ends the text
// ("PATH: Is a directory (os error 21)"); other errors pass unchanged.
VexMoorError naming_path(const std::filesystem::path& path, VexMoorError error);

template <typename T>
Result<T> naming_path(const std::filesystem::path& path, Result<T> result) {
    if (result) return result;
    return error::fail(naming_path(path, std::move(result).error()));
}

// Writes all of `content` to `fd`, again after an interrupted or partial
// write. Io case with the OS text.
Result<void> write_all(int fd, std::string_view content);

// A name beside `path` that no other writer picks: "." + its file name + "." + `kind` + "-" + 12 letters
// and digits. The dot hides it from listings that skip hidden entries, the suffix from other writers.
std::filesystem::path temporary_sibling(const std::filesystem::path& path, std::string_view kind);

// The file name that `name` stands beside when it is a temporary_sibling name of that `kind`; none
// when it is not one.
std::optional<std::string_view> temporary_sibling_owner(std::string_view name, std::string_view kind);

// Writes `content` to a temporary file in path's directory, flushes and fsyncs it, then renames it over
// `path` (a symlink at `path` is replaced by the file, its target untouched). The new file keeps the
// permission bits of the regular file it replaces; with none there, it gets `new_file_mode` as limited by
// the file-creation mask. On failure the old file stays as it was and the temporary file is removed. Io
// case with the OS text.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content,
                                   mode_t new_file_mode = 0644);

// The same, written piece by piece: a temporary file beside `path` that only commit() renames over it.
// Dropped before a successful commit, it removes the temporary file and leaves `path` as it was.
class AtomicFile {
public:
    static Result<AtomicFile> create(const std::filesystem::path& path, mode_t new_file_mode = 0644);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    Result<void> append(std::string_view bytes);
    // Writes at `offset`; what lies between the end so far and `offset` stays a hole that reads as zeros.
    Result<void> write_at(std::uint64_t offset, std::string_view bytes);
    // Cuts or extends (with zeros) the file to `size` bytes.
    Result<void> resize(std::uint64_t size);
    // Exactly `mode`, whatever the file-creation mask.
    Result<void> set_permissions(mode_t mode);
    // Flushes, fsyncs and closes the file, then renames it over the path.
    Result<void> commit();

private:
    AtomicFile(std::filesystem::path path, std::filesystem::path temporary, UniqueFd fd);

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    UniqueFd fd_;
    bool pending_ = true;
};

// What one operation makes on disk, so that an operation that fails
// part-way leaves nothing of its own behind: dropped before keep(), it
// removes the entries it recorded, newest first. Only entries it made are
// recorded, and a directory goes only when empty, so nothing that stood
// there before, or that another process put there meanwhile, is removed.
class CreatedEntries {
public:
    CreatedEntries() = default;
    CreatedEntries(const CreatedEntries&) = delete;
    CreatedEntries& operator=(const CreatedEntries&) = delete;
    ~CreatedEntries();

    // Makes `path` and each missing parent, one at a time. Io case with the OS text.
    Result<void> create_directories(const std::filesystem::path& path);
    // write_file_atomically; the file is recorded when no entry stood at `path` before.
    Result<void> write_file(const std::filesystem::path& path, std::string_view content);
    // The operation is complete: everything recorded stays.
    void keep() { made_.clear(); }

private:
    std::vector<std::filesystem::path> made_;
};

// The whole content of a regular file (a link to one counts). Opening never
// waits (a FIFO is refused, not waited on), a directory fails with the
// system's text for reading one, another kind of entry with "not a regular
// file", and a file longer than `max_bytes` fails once that many bytes are
// read, so that a device without end cannot exhaust memory. Io case.
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// read_file, and content that is not UTF-8 fails with "stream did not
// contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace vexmoor::platform
