/*
 * Builds archive files for tests. write_archive has libarchive write zip, plain tar or
 * gzip-compressed tar from a list of entries. write_crafted_tar_gz assembles one GNU tar header
 * and its data byte by byte, and libarchive only gzips the result through its raw format. Each
 * libarchive status goes through check, so a failure surfaces as std::runtime_error carrying
 * libarchive's message. sha256_hex hex-encodes a SHA-256 digest computed with OpenSSL.
 */
#include "support/archives.hpp"

#include <memory>
#include <stdexcept>
#include <string_view>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

namespace vexmoor::testing {

namespace {

struct WriterDeleter {
    void operator()(archive* writer) const { archive_write_free(writer); }
};

void check(archive* writer, int status) {
    // Warnings pass; only statuses below ARCHIVE_WARN throw.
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
            // Only a regular file gets a size, and it is the length of the content written below.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(spec.content.size()));
            break;
        case EntryType::Directory:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case EntryType::Symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            // For a symlink, content is the target and no data follows the header.
            archive_entry_set_symlink(entry.get(), spec.content.c_str());
            break;
    }
    check(writer, archive_write_header(writer, entry.get()));
    // An empty file gets its header only.
    if (spec.type == EntryType::File && !spec.content.empty())
        if (archive_write_data(writer, spec.content.data(), spec.content.size()) < 0)
            throw std::runtime_error(archive_error_string(writer));
}

// A tar header field: `value` in octal, zero-padded to fill all but the
// field's final NUL.
void put_octal(std::string& header, std::size_t at, std::size_t width, std::uint64_t value) {
    std::string digits;
    do {
        // Digits are built least significant first by prepending. For example, width 8 and 0755
        // give "755", padded to "0000755" in the seven bytes before the field's last byte, which
        // stays NUL from the header's initialization.
        digits.insert(digits.begin(), static_cast<char>('0' + value % 8));
        value /= 8;
    } while (value != 0);
    // A value needing more than width - 1 digits would spill into the next field, so it throws
    // instead.
    if (digits.size() > width - 1) throw std::runtime_error("tar field too small");
    header.replace(at, width - 1, std::string(width - 1 - digits.size(), '0') + digits);
}

void put_text(std::string& header, std::size_t at, std::string_view text) {
    header.replace(at, text.size(), text);
}

// The 512-byte GNU header: a plain entry ('0'), or an old-style sparse one
// ('S') with its one data region in the header's sparse map.
std::string gnu_tar_header(const CraftedTarEntry& entry) {
    std::string header(512, '\0');
    put_text(header, 0, entry.name);
    put_octal(header, 100, 8, 0755);
    put_octal(header, 108, 8, 0);
    put_octal(header, 116, 8, 0);
    put_octal(header, 136, 12, 0);
    // The GNU magic is eight bytes including its trailing NUL; the explicit string_view length
    // keeps the embedded NUL.
    put_text(header, 257, std::string_view("ustar  \0", 8));
    if (entry.sparse_offset) {
        header[156] = 'S';
        // In the sparse case, the size field holds only the stored bytes. The first sparse map
        // slot at 386 gives the region's offset and length, and the field at 483 holds
        // declared_size as the whole file's size.
        put_octal(header, 124, 12, entry.data.size());
        put_octal(header, 386, 12, *entry.sparse_offset);
        put_octal(header, 398, 12, entry.data.size());
        put_octal(header, 483, 12, entry.declared_size);
    } else {
        header[156] = '0';
        put_octal(header, 124, 12, entry.declared_size);
    }
    // The checksum counts its own field as blanks.
    put_text(header, 148, "        ");
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    // Writes six octal digits at 148, then a NUL and a space, replacing the eight blanks that were
    // counted in the sum.
    put_octal(header, 148, 7, sum);
    header[154] = '\0';
    header[155] = ' ';
    return header;
}

}  // namespace

void write_crafted_tar_gz(const std::filesystem::path& path, const CraftedTarEntry& entry) {
    // Example: 100 data bytes give 612 bytes of tar, so (512 - 100) % 512 = 412 bytes of padding
    // plus 1024 make 2048, a whole number of blocks. With no data the padding is 0, and only the
    // two end blocks are added.
    std::string tar = gnu_tar_header(entry) + entry.data;
    // A header that declares more than its data is a cut archive: nothing
    // may follow it. Whole ones end in padding and two empty blocks.
    if (entry.sparse_offset || entry.declared_size == entry.data.size())
        tar += std::string((512 - tar.size() % 512) % 512 + 1024, '\0');
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    check(writer.get(), archive_write_add_filter_gzip(writer.get()));
    // The raw format writes one entry's data with no archive framing, so the gzip stream holds the
    // tar bytes exactly as built; the entry below carries their size.
    check(writer.get(), archive_write_set_format_raw(writer.get()));
    check(writer.get(), archive_write_open_filename(writer.get(), path.c_str()));
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> raw(archive_entry_new(),
                                                                      archive_entry_free);
    archive_entry_set_pathname(raw.get(), "tar");
    archive_entry_set_filetype(raw.get(), AE_IFREG);
    archive_entry_set_size(raw.get(), static_cast<la_int64_t>(tar.size()));
    check(writer.get(), archive_write_header(writer.get(), raw.get()));
    if (archive_write_data(writer.get(), tar.data(), tar.size()) < 0)
        throw std::runtime_error(archive_error_string(writer.get()));
    // Closing finishes the gzip stream and the file, and its status is checked like the others.
    check(writer.get(), archive_write_close(writer.get()));
}

void write_archive(const std::filesystem::path& path, ArchiveKind kind,
                   const std::vector<ArchiveEntry>& entries) {
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    switch (kind) {
        case ArchiveKind::Zip:
            // Zip gets no filter. Both tar kinds use the restricted pax format, and the compressed
            // one adds gzip.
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
    // EVP_MAX_MD_SIZE bounds any digest; for SHA-256 the length comes back as 32, which gives 64
    // hex digits.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble comes first, so byte 0xa5 becomes "a5".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace vexmoor::testing
