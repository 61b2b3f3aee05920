#pragma once

#include <functional>
#include <optional>
#include <string>

#include "error/error.hpp"
#include "http/headers.hpp"
#include "http/method.hpp"

namespace vexmoor::http {

inline constexpr long max_redirects = 10;

// One request on the way through redirects.
struct Hop {
    Method method;
    std::string url;
    HeaderMap headers;
    // Names of the request's own headers that carry credentials.
    HeaderNames credentials;
    const std::string* body;  // null: no body
};

// A caller's limit on where its requests may go, checked for the URL of each
// request and for every redirect location before anything goes there; its
// error ends the request.
using DestinationRule = std::function<Result<void>(const std::string& url)>;

bool is_redirect(long status);

// Why a redirect from `from` to `location` is not followed, or nothing. One
// from https to plain http would repeat the request, body and credentials
// included, unencrypted and to whoever answers there.
std::optional<std::string> redirect_refusal(const std::string& from, const std::string& location);

// The request a redirect to `location` asks for. A 303, and a 301 or 302
// answering a POST, turn into a GET without body (a HEAD stays a HEAD), as
// HTTP clients do; a 307 or 308 repeats the request as it was. Credentials
// meant for one server do not travel to another.
Hop follow_redirect(Hop hop, long status, std::string location);

}  // namespace vexmoor::http
