#include "http/headers.hpp"

#include <algorithm>

#include "http/ascii.hpp"
#include "platform/hex.hpp"

namespace vexmoor::http {

namespace {

// RFC 9110 token characters.
bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_valid_header_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// Field values may hold visible characters, blanks and tabs; any other
// control character (CR and LF above all) would let a value start a new
// header line.
bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// A header name for an error message, its control characters escaped so the
// message stays one line.
std::string printable_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            platform::append_hex_byte(out, byte, platform::HexCase::Lower);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

bool has_header(const HeaderMap& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return equals_ignoring_case(entry.first, name); });
}

void remove_headers(HeaderMap& headers, const HeaderNames& names) {
    std::erase_if(headers, [&](const auto& entry) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& name) { return equals_ignoring_case(entry.first, name); });
    });
}

std::optional<std::string> header_problem(const HeaderMap& headers) {
    for (const auto& [name, value] : headers) {
        if (!is_valid_header_name(name)) return "invalid header name `" + printable_name(name) + "`";
        if (!is_valid_header_value(value))
            return "invalid value for header `" + name +
                   "`: it contains a line break or another control character";
    }
    return std::nullopt;
}

// "Name;" is libcurl's way of sending a header with an empty value ("Name:"
// alone would remove the header).
std::string header_line(const std::string& name, const std::string& value) {
    return value.empty() ? name + ";" : name + ": " + value;
}

}  // namespace vexmoor::http
