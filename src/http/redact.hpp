#pragma once

#include <string>
#include <string_view>

namespace vexmoor::http {

// Hides the password of any `scheme://user:password@` in a text bound for a
// log line or a message (libcurl names the proxy it took from the
// environment, credentials included).
std::string redact_credentials(std::string_view text);

}  // namespace vexmoor::http
