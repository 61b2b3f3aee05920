#include "http/diagnostic_callback.hpp"

#include <new>

#include "http/ascii.hpp"
#include "http/redact.hpp"
#include "platform/log.hpp"

namespace vexmoor::http {

// Its HTTP/2 layer writes each request header as a text line ("h2h3 [name:
// value]", "[HTTP/2] [1] [name: value]"), so those are dropped too, as is any
// line that names an authorization header.
int forward_curl_diagnostic(CURL*, curl_infotype type, char* data, std::size_t size, void*) {
    namespace log = platform::log;
    if (type != CURLINFO_TEXT) return 0;
    std::string_view text(data, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty() || text.starts_with("h2h3 [") || text.starts_with("[HTTP/")) return 0;
    if (contains_ignoring_case(text, "authorization")) return 0;
    // No exception may cross libcurl's frames: a line that finds no memory is dropped.
    try {
        log::emit(log::Level::Debug, curl_log_target, redact_credentials(text));
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

}  // namespace vexmoor::http
