#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexmoor::http {

// Hides the password of any `scheme://user:password@` in a text bound for a
// log line or a message (libcurl names the proxy it took from the
// environment, credentials included).
std::string redact_credentials(std::string_view text);

// A message shows at most this much of a URL: a rendered endpoint can run to
// megabytes, and each message of a run ends up in its summary.
inline constexpr std::size_t max_url_bytes_in_message = 2048;

// `url` as every message shows it: its password hidden and, past
// max_url_bytes_in_message, cut with a mark that says so.
std::string url_for_message(std::string_view url);

}  // namespace vexmoor::http
