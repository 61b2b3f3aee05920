#include "http/url.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "http/ascii.hpp"
#include "platform/hex.hpp"

namespace vexmoor::http {

namespace {

void append_percent_encoded(std::string& out, unsigned char byte) {
    out.push_back('%');
    platform::append_hex_byte(out, byte, platform::HexCase::Upper);
}

// application/x-www-form-urlencoded: letters, digits and *-._ stay, a blank
// becomes +, every other byte is percent-encoded.
std::string form_encode(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || c == '*' ||
            c == '-' || c == '.' || c == '_') {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            append_percent_encoded(out, byte);
        }
    }
    return out;
}

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

bool is_unsafe_after_authority(unsigned char byte) {
    return is_control(byte) || byte == ' ' || byte >= 0x80 ||
           std::string_view("\"<>`{}").find(static_cast<char>(byte)) != std::string_view::npos;
}

// Percent-encodes what may not appear raw after a URL's authority (control
// characters, blanks, quotes, angle brackets, braces, backticks and non-ASCII
// bytes), as URL parsers do; libcurl would reject a blank outright, and a NUL
// would end the URL where libcurl reads it. In the authority only control
// characters are encoded, which libcurl then refuses as a host; the rest of
// the host is left to its IDN handling.
std::string encode_unsafe_url_characters(const std::string& url) {
    const auto scheme_end = url.find("://");
    const auto authority_start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const auto authority_end = std::min(url.find_first_of("/?#", authority_start), url.size());
    std::string out;
    out.reserve(url.size());
    for (std::size_t at = 0; at < url.size(); ++at) {
        const auto byte = static_cast<unsigned char>(url[at]);
        const bool unsafe = at < authority_end ? is_control(byte) : is_unsafe_after_authority(byte);
        if (unsafe)
            append_percent_encoded(out, byte);
        else
            out.push_back(url[at]);
    }
    return out;
}

std::string with_query(const std::string& url, const QueryMap& query) {
    if (query.empty()) return url;
    std::string pairs;
    for (const auto& [name, value] : query) {
        if (!pairs.empty()) pairs.push_back('&');
        pairs += form_encode(name);
        pairs.push_back('=');
        pairs += form_encode(value);
    }
    const auto fragment = url.find('#');
    std::string base = url.substr(0, fragment);
    const std::string rest = fragment == std::string::npos ? "" : url.substr(fragment);
    const auto question = base.find('?');
    if (question == std::string::npos)
        base.push_back('?');
    else if (question + 1 != base.size() && base.back() != '&')
        base.push_back('&');
    return base + pairs + rest;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using ParsedUrl = std::unique_ptr<CURLU, UrlDeleter>;

// Null for a URL that does not parse.
ParsedUrl parse_url(const std::string& url) {
    ParsedUrl parsed(curl_url());
    if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) parsed.reset();
    return parsed;
}

std::optional<std::string> lower_case_part(const ParsedUrl& url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return std::nullopt;
    std::string lowered;
    for (const char* c = text; *c != '\0'; ++c) lowered.push_back(ascii_lower(*c));
    curl_free(text);
    return lowered;
}

}  // namespace

std::string request_url(const std::string& url, const QueryMap& query) {
    return with_query(encode_unsafe_url_characters(url), query);
}

std::optional<std::string> origin_of(const std::string& url) {
    const ParsedUrl parsed = parse_url(url);
    if (!parsed) return std::nullopt;
    std::string origin;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        const auto text = lower_case_part(parsed, part);
        if (!text) return std::nullopt;
        origin += *text;
        origin.push_back('|');
    }
    return origin;
}

std::optional<std::string> scheme_of(const std::string& url) {
    const ParsedUrl parsed = parse_url(url);
    if (!parsed) return std::nullopt;
    return lower_case_part(parsed, CURLUPART_SCHEME);
}

std::optional<std::string> host_of(const std::string& url) {
    const ParsedUrl parsed = parse_url(url);
    if (!parsed) return std::nullopt;
    return lower_case_part(parsed, CURLUPART_HOST);
}

}  // namespace vexmoor::http
