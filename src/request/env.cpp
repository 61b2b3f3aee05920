#include "request/env.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

extern char** environ;

namespace vexmoor::request {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when it
// is malformed (overlong forms, surrogates and code points past U+10FFFF
// included).
std::size_t utf8_sequence_length(std::string_view text, char32_t* code_point = nullptr) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        if (code_point) *code_point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (code_point) *code_point = value;
    return length;
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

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

// Trims Unicode White_Space at both ends of valid UTF-8 text.
std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = utf8_sequence_length(text, &c);
        if (length == 0 || !is_white_space(c)) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Step back to the start of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        char32_t c = 0;
        const std::string_view last = text.substr(start);
        if (utf8_sequence_length(last, &c) != last.size() || !is_white_space(c)) break;
        text.remove_suffix(last.size());
    }
    return text;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return content;
}

void parse_env_line(std::string_view line, Variables& variables) {
    line = trim(line);
    if (line.empty() || line.front() == '#') return;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    variables.insert_or_assign(std::string(trim(line.substr(0, equals))),
                               std::string(trim(line.substr(equals + 1))));
}

void load_env_file(const std::filesystem::path& path, Variables& variables) {
    const auto content = read_text_file(path);
    if (!content || !is_valid_utf8(*content)) return;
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
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // A name may itself begin with "=", so the separator is searched after it.
        const auto equals = text.find('=', 1);
        if (equals == std::string_view::npos) continue;
        // Entries that are not text cannot become template variables; the
        // others still load.
        if (!is_valid_utf8(text)) continue;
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
