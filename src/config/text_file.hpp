#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace vexmoor::config {

// The whole content of a file as UTF-8 text; failures are `Io`, content that
// is not UTF-8 included.
Result<std::string> read_text_file(const std::filesystem::path& path);

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace vexmoor::config
