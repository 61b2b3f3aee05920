#pragma once

#include <cstddef>
#include <string_view>

#include <curl/curl.h>

namespace vexmoor::http {

// libcurl's own diagnostics get a target outside our crate's namespace, so
// "vexmoor=debug" keeps them quiet and a bare "debug" shows them.
inline constexpr std::string_view curl_log_target = "curl";

// CURLOPT_DEBUGFUNCTION: passes libcurl's text diagnostics to the log at
// debug level, without header or data dumps and without credentials.
int forward_curl_diagnostic(CURL* handle, curl_infotype type, char* data, std::size_t size, void* user);

}  // namespace vexmoor::http
