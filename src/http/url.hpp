#pragma once

#include <optional>
#include <string>

#include "http/headers.hpp"

namespace vexmoor::http {

// The URL that goes out: `url` with what may not appear raw after its
// authority percent-encoded, then the query pairs form-encoded after any
// query it already has, in front of a fragment.
std::string request_url(const std::string& url, const QueryMap& query);

// Scheme, host and port, for telling whether a redirect leaves the server;
// nothing for a URL that does not parse.
std::optional<std::string> origin_of(const std::string& url);

// The scheme in lower case; nothing for a URL that does not parse.
std::optional<std::string> scheme_of(const std::string& url);

// The host in lower case, an IPv6 address in its brackets; nothing for a
// URL that does not parse or names no host.
std::optional<std::string> host_of(const std::string& url);

}  // namespace vexmoor::http
