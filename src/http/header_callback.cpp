/*
 * Follows the head lines libcurl hands the header callback so that only the final response's body
 * reaches the sink. A status line starts a new head, and a Location line with a value is
 * remembered. The blank line ending a head of status 200 or above decides whether the body is
 * dropped as a followed redirect's, refused as too large, skipped by the sink or opened.
 */
#include "http/header_callback.hpp"

#include <string_view>

#include "http/ascii.hpp"
#include "http/redirect.hpp"
#include "http/transfer.hpp"

namespace vexmoor::http {

namespace {

// As libcurl takes it: a Location header with a value.
bool names_location(std::string_view line) {
    if (!starts_with_ignoring_case(line, "Location:")) return false;
    // 9 is the length of "Location:". A line of "Location: \r\n" has only blanks after it and does
    // not count.
    return line.substr(9).find_first_not_of(" \t\r\n") != std::string_view::npos;
}

bool has_no_body(long status) { return status == 204 || status == 304; }

std::optional<std::uint64_t> announced_length(Transfer& transfer, long status) {
    // A HEAD, 204 or 304 response carries no body, so a Content-Length on it is not a body length.
    if (!transfer.body_expected || has_no_body(status)) return std::nullopt;
    curl_off_t length = -1;
    // libcurl gives -1 when no length was announced.
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

// The head of a final response ended: a redirect that will be followed
// keeps its body away from the sink. Returns false to end the transfer.
bool final_head_ended(Transfer& transfer, long status) {
    transfer.head_at = std::chrono::steady_clock::now();
    // The sink is not opened here, so body_to_sink stays false and the redirect's body is dropped.
    if (is_redirect(status) && transfer.location_seen) return true;
    const auto announced = announced_length(transfer, status);
    // With a limit of 1000 and a Content-Length of 5000, the transfer stops before a byte of body
    // is read.
    if (announced && *announced > transfer.body_limit) {
        transfer.stop = Transfer::Stop::BodyTooLarge;
        return false;
    }
    if (transfer.sink->begin(status, announced) == BodyWanted::Skip) {
        transfer.stop = Transfer::Stop::SinkSkipped;
        return false;
    }
    transfer.body_to_sink = true;
    return true;
}

}  // namespace

std::size_t on_header(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(buffer, size * count);
    if (line.starts_with("HTTP/")) {
        transfer.head_started = true;
        // Every new head resets this, so a Location from an earlier response does not mark a later
        // one.
        transfer.location_seen = false;
        transfer.head_at.reset();
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        // Below 200 the head is interim and its end is ignored. Returning 0 instead of the line's
        // size makes libcurl abort the transfer.
        if (status >= 200 && !final_head_ended(transfer, status)) return 0;
    } else if (names_location(line)) {
        transfer.location_seen = true;
    }
    return size * count;
}

}  // namespace vexmoor::http
