/*
 * Writes and checks a small record, "<digest> <size>\n", beside a staged executable, so the file
 * can later be compared with what was staged. Recording measures the size and the SHA-256 and
 * writes the record atomically. Matching reads the record, compares the size first, and hashes the
 * file only when the sizes agree.
 */
#include "updater/staged_binary.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/file.hpp"
#include "updater/checksum.hpp"

namespace vexmoor::updater {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t digest_length = 64;
// A digest, a blank, a size of at most 20 digits and a line feed.
constexpr std::uint64_t max_record_bytes = 128;

struct StagedRecord {
    std::string sha256;
    std::uint64_t size = 0;
};

fs::path record_path(const fs::path& binary) {
    fs::path path = binary;
    path += ".sha256";
    return path;
}

bool is_lower_hex(std::string_view text) {
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "<64 lower-case hex digits> <decimal size>\n", nothing else.
std::optional<StagedRecord> parse_record(std::string_view text) {
    // The shortest text accepted is 64 digits, a blank, one size digit and a line feed: 67 bytes.
    if (text.size() < digest_length + 3 || text[digest_length] != ' ' || !text.ends_with('\n'))
        return std::nullopt;
    const auto digest = text.substr(0, digest_length);
    // The size text is everything between the blank and the final line feed; for a 67-byte text
    // that is the single character at index 65.
    const auto size_text = text.substr(digest_length + 1, text.size() - digest_length - 2);
    if (!is_lower_hex(digest)) return std::nullopt;
    std::uint64_t size = 0;
    const auto [end, failure] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    // The whole size text must be digits: a sign, a blank, or a value above 2^64-1 fails.
    if (failure != std::errc() || end != size_text.data() + size_text.size()) return std::nullopt;
    return StagedRecord{std::string(digest), size};
}

std::optional<StagedRecord> read_record(const fs::path& binary) {
    const auto text = platform::read_file(record_path(binary), max_record_bytes);
    if (!text) return std::nullopt;
    return parse_record(*text);
}

Result<std::uint64_t> size_of(const fs::path& path) {
    std::error_code failure;
    const auto size = fs::file_size(path, failure);
    if (failure) return error::fail(VexMoorError::io_from(failure));
    return static_cast<std::uint64_t>(size);
}

}  // namespace

Result<void> record_staged_binary(const fs::path& binary) {
    const auto size = TRY(size_of(binary));
    const auto digest = TRY(sha256_hex_of_file(binary));
    return platform::write_file_atomically(record_path(binary), fmt::format("{} {}\n", digest, size));
}

bool matches_staged_record(const fs::path& binary) {
    const auto record = read_record(binary);
    if (!record) return false;
    const auto size = size_of(binary);
    // The size is compared first, so a file that was cut or grown is rejected without being
    // hashed.
    if (!size || *size != record->size) return false;
    const auto digest = sha256_hex_of_file(binary);
    return digest && *digest == record->sha256;
}

}  // namespace vexmoor::updater
