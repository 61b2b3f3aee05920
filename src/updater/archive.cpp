#include "updater/archive.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>

#include <fmt/format.h>

#include "platform/file.hpp"
#include "platform/unique_fd.hpp"
#include "updater/quarantine.hpp"

namespace vexmoor::updater {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view binary_name = "vexmoor";

enum class Format { Zip, TarGz };

struct ArchiveDeleter {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveDeleter>;

std::string reader_text(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "unknown archive error";
}

// "release/vexmoor" and "vexmoor/" both end in "vexmoor"; the type test
// afterwards passes over the directory.
bool last_component_is_binary(const char* pathname) {
    if (pathname == nullptr) return false;
    std::string_view path(pathname);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last == binary_name;
}

bool is_binary_entry(archive_entry* entry) {
    return last_component_is_binary(archive_entry_pathname(entry)) &&
           archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
}

// The reader's failures are the Io case for tar.gz, the two ZIP texts for zip.
struct FormatErrors {
    Format format;

    VexMoorError on_open(std::string text) const {
        if (format == Format::Zip)
            return VexMoorError::updater(fmt::format("failed to open zip archive: {}", text));
        return VexMoorError::io(std::move(text));
    }
    VexMoorError on_entry(std::string text) const {
        if (format == Format::Zip)
            return VexMoorError::updater(fmt::format("failed to read zip entry: {}", text));
        return VexMoorError::io(std::move(text));
    }
};

Result<ArchiveReader> open_reader(Format format, const fs::path& archive_path) {
    // Opening the file ourselves first gives the operating system's text for
    // a missing or unreadable archive.
    if (const platform::UniqueFd probe(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC)); !probe.valid())
        return error::fail(VexMoorError::io_from_errno(errno));
    ArchiveReader reader(archive_read_new());
    if (!reader) return error::fail(VexMoorError::io("cannot allocate an archive reader"));
    if (format == Format::Zip) {
        archive_read_support_format_zip_seekable(reader.get());
    } else {
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
    }
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK)
        return error::fail(FormatErrors{format}.on_open(reader_text(reader.get())));
    return reader;
}

VexMoorError larger_than_the_cap() { return VexMoorError::updater("archive binary is larger than 1 GiB"); }

// What the entry says it unpacks to, the holes of a sparse entry included,
// is known before a byte of it is written.
bool declares_more_than_the_cap(archive_entry* entry) {
    return archive_entry_size_is_set(entry) != 0 &&
           static_cast<std::uint64_t>(archive_entry_size(entry)) > max_unpacked_binary_bytes;
}

// The entry goes to a temporary file beside the staged path that takes its
// place only once it is whole: a reader of the staged path never sees part
// of it, and a failure leaves an earlier staged file as it was.
Result<void> copy_entry(archive* reader, archive_entry* entry, const fs::path& staged_path) {
    if (declares_more_than_the_cap(entry)) return error::fail(larger_than_the_cap());
    auto file = TRY(platform::AtomicFile::create(staged_path));
    std::uint64_t end = 0;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) return error::fail(VexMoorError::io(reader_text(reader)));
        // Sparse entries place their data past holes: where the data ends
        // counts against the cap, not how much of it there is.
        const auto start = static_cast<std::uint64_t>(offset);
        if (offset < 0 || start > max_unpacked_binary_bytes || size > max_unpacked_binary_bytes - start)
            return error::fail(larger_than_the_cap());
        TRY(file.write_at(start, std::string_view(static_cast<const char*>(block), size)));
        end = std::max(end, start + size);
    }
    // A sparse entry may end in a hole that no block reaches.
    if (archive_entry_size_is_set(entry) != 0)
        TRY(file.resize(std::max(end, static_cast<std::uint64_t>(archive_entry_size(entry)))));
    // The umask must not take the execute bits from the staged program.
    TRY(file.set_permissions(0755));
    return file.commit();
}

// Reads entries in archive order and stops at the first match, so nothing
// behind it is decompressed.
Result<void> extract_binary(Format format, const fs::path& archive_path, const fs::path& staged_path) {
    const FormatErrors errors{format};
    auto reader = TRY(open_reader(format, archive_path));
    bool first = true;
    while (true) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            auto text = reader_text(reader.get());
            return error::fail(first ? errors.on_open(std::move(text)) : errors.on_entry(std::move(text)));
        }
        // Without gzip the tar reader would take a plain tar as well.
        if (first && format == Format::TarGz && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
            return error::fail(VexMoorError::io("invalid gzip header"));
        first = false;
        if (!is_binary_entry(entry)) continue;
        TRY(copy_entry(reader.get(), entry, staged_path));
        return finalize_unpacked_binary(staged_path);
    }
    return error::fail(VexMoorError::updater(fmt::format("archive missing binary {}", binary_name)));
}

}  // namespace

Result<void> unpack_archive(const ManifestFile& file, const fs::path& archive_path,
                            const fs::path& staged_path) {
    std::error_code failure;
    fs::create_directories(staged_path.parent_path(), failure);
    if (failure) return error::fail(VexMoorError::io_from(failure));
    if (file.archive_format == "zip") return extract_binary(Format::Zip, archive_path, staged_path);
    if (file.archive_format == "tar.gz") return extract_binary(Format::TarGz, archive_path, staged_path);
    return error::fail(
        VexMoorError::updater(fmt::format("unsupported archive format: {}", file.archive_format)));
}

}  // namespace vexmoor::updater
