#include "request/env.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/environment.hpp"
#include "platform/file.hpp"
#include "platform/utf8.hpp"

namespace vexmoor::request {

namespace {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The code point of the well-formed sequence that makes up all of `text`.
std::optional<char32_t> sole_code_point(std::string_view text) {
    const auto decoded = platform::decode_utf8(text, 0);
    if (!decoded || decoded->length != text.size()) return std::nullopt;
    return decoded->code_point;
}

// Trims Unicode White_Space at both ends of valid UTF-8 text.
std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = platform::decode_utf8(text, 0);
        if (!decoded || !is_white_space(decoded->code_point)) break;
        text.remove_prefix(decoded->length);
    }
    while (!text.empty()) {
        // Step back to the start of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const auto last = sole_code_point(text.substr(start));
        if (!last || !is_white_space(*last)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// A file that cannot be read as text, one of another kind than a regular
// file, or one past this size, adds no variables.
constexpr std::uint64_t max_env_file_bytes = std::uint64_t{64} << 20;

void parse_env_line(std::string_view line, Variables& variables) {
    line = trim(line);
    if (line.empty() || line.front() == '#') return;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    variables.insert_or_assign(std::string(trim(line.substr(0, equals))),
                               std::string(trim(line.substr(equals + 1))));
}

void load_env_file(const std::filesystem::path& path, Variables& variables) {
    const auto content = platform::read_utf8_file(path, max_env_file_bytes);
    if (!content) return;
    std::string_view rest = *content;
    while (true) {
        const auto newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        parse_env_line(line, variables);
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }
}

void load_process_environment(Variables& variables) {
    for (char** entry = platform::environment_block(); entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // A name may itself begin with "=", so the separator is searched after it.
        const auto equals = text.find('=', 1);
        if (equals == std::string_view::npos) continue;
        // Entries that are not text cannot become template variables; the
        // others still load.
        if (!platform::is_valid_utf8(text)) continue;
        variables.insert_or_assign(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
}

}  // namespace

Variables get_environment_variables(const std::filesystem::path& project_dir) {
    Variables variables;
    load_env_file(project_dir / ".env", variables);
    load_process_environment(variables);
    return variables;
}

}  // namespace vexmoor::request
