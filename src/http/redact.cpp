/*
 * Hides passwords in URLs inside any text and shortens an over-long URL for a message.
 */
#include "http/redact.hpp"

#include <algorithm>

#include "platform/utf8.hpp"

namespace vexmoor::http {

std::string redact_credentials(std::string_view text) {
    std::string out;
    while (true) {
        const auto scheme_end = text.find("://");
        if (scheme_end == std::string_view::npos) break;
        const auto authority_start = scheme_end + 3;
        // With no such character the authority runs to the end of the text.
        const auto authority_end = text.find_first_of("/?# '\"", authority_start);
        const auto authority = text.substr(authority_start, authority_end - authority_start);
        const auto at = authority.rfind('@');
        const auto colon = authority.find(':');
        out += text.substr(0, authority_start);
        if (at != std::string_view::npos && colon != std::string_view::npos && colon < at) {
            out += authority.substr(0, colon);
            out += ":***";
            out += authority.substr(at);
        } else {
            out += authority;
        }
        // The rest of the text is scanned again for more URLs; min keeps this within the text when
        // the authority ran to its end.
        text.remove_prefix(std::min(text.size(), authority_start + authority.size()));
    }
    out += text;
    return out;
}

std::string url_for_message(std::string_view url) {
    std::string shown = redact_credentials(url);
    if (shown.size() <= max_url_bytes_in_message) return shown;
    const std::size_t whole = shown.size();
    shown.resize(platform::utf8_prefix(shown, max_url_bytes_in_message).size());
    // The count is the whole redacted URL's length in bytes.
    return shown + "…[cut, " + std::to_string(whole) + " bytes in all]";
}

}  // namespace vexmoor::http
