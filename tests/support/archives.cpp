#include "support/archives.hpp"

#include <memory>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

namespace vexmoor::testing {

namespace {

struct WriterDeleter {
    void operator()(archive* writer) const { archive_write_free(writer); }
};

void check(archive* writer, int status) {
    if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer));
}

void add_entry(archive* writer, const ArchiveEntry& spec) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), spec.name.c_str());
    archive_entry_set_perm(entry.get(), static_cast<mode_t>(spec.mode));
    switch (spec.type) {
        case EntryType::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(spec.content.size()));
            break;
        case EntryType::Directory:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case EntryType::Symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), spec.content.c_str());
            break;
    }
    check(writer, archive_write_header(writer, entry.get()));
    if (spec.type == EntryType::File && !spec.content.empty())
        if (archive_write_data(writer, spec.content.data(), spec.content.size()) < 0)
            throw std::runtime_error(archive_error_string(writer));
}

}  // namespace

void write_archive(const std::filesystem::path& path, ArchiveKind kind,
                   const std::vector<ArchiveEntry>& entries) {
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    switch (kind) {
        case ArchiveKind::Zip:
            check(writer.get(), archive_write_set_format_zip(writer.get()));
            break;
        case ArchiveKind::TarGz:
            check(writer.get(), archive_write_add_filter_gzip(writer.get()));
            check(writer.get(), archive_write_set_format_pax_restricted(writer.get()));
            break;
        case ArchiveKind::Tar:
            check(writer.get(), archive_write_set_format_pax_restricted(writer.get()));
            break;
    }
    check(writer.get(), archive_write_open_filename(writer.get(), path.c_str()));
    for (const auto& entry : entries) add_entry(writer.get(), entry);
    check(writer.get(), archive_write_close(writer.get()));
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace vexmoor::testing
