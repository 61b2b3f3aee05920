/*
 * Tells client and server error statuses apart and builds the Http error for them. The message
 * names the status with its reason phrase from a fixed table, and the URL as url_for_message shows
 * it.
 */
#include "http/status.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "http/redact.hpp"

namespace vexmoor::http {

namespace {

// Holds only 4xx and 5xx codes, the ones status_error names. A code not listed, such as 419, gets
// the unknown mark.
constexpr std::array<std::pair<long, std::string_view>, 40> reason_phrases{{
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

// A linear search: 404 gives "404 Not Found" and 499 gives "499 <unknown status code>".
std::string status_text(long status) {
    std::string text = std::to_string(status);
    for (const auto& [code, phrase] : reason_phrases)
        if (code == status) return text + " " + std::string(phrase);
    return text + " <unknown status code>";
}

}  // namespace

// 1xx, 2xx and 3xx statuses are not errors here. download_to_file refuses the non-2xx ones itself.
bool is_error_status(long status) { return status >= 400 && status <= 599; }

VexMoorError status_error(long status, const std::string& url) {
    // The split is at 500. 503 gives "HTTP status server error (503 Service Unavailable) for url
    // (…)", and 429 gives "client error" with "429 Too Many Requests".
    const std::string_view range = status < 500 ? "client error" : "server error";
    return VexMoorError::http("HTTP status " + std::string(range) + " (" + status_text(status) +
                              ") for url (" + url_for_message(url) + ")");
}

}  // namespace vexmoor::http
