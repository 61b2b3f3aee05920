#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace vexmoor::updater {

// The file's SHA-256 digest as 64 lower-case hexadecimal digits; Io case when
// it cannot be read.
Result<std::string> sha256_hex_of_file(const std::filesystem::path& path);

// Compares byte for byte: an upper-case or padded digest never matches.
// Mismatch: the Updater case "checksum mismatch for <path>".
Result<void> verify_sha256(const std::filesystem::path& archive_path, std::string_view expected);

}  // namespace vexmoor::updater
