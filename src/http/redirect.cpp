/*
 * Decides whether a redirect may be followed, and rewrites the Hop into the request it asks for:
 * method, body and headers.
 */
#include "http/redirect.hpp"

#include <utility>

#include "http/redact.hpp"
#include "http/url.hpp"

namespace vexmoor::http {

bool is_redirect(long status) {
    // 300 and 304 are not listed, so they come back as final responses.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> redirect_refusal(const std::string& from, const std::string& location) {
    // Only https to plain http is refused; every other pair of schemes passes.
    if (scheme_of(from) != "https" || scheme_of(location) != "http") return std::nullopt;
    return "refused to follow the redirect to " + url_for_message(location) +
           ": it leaves https for plain http";
}

Hop follow_redirect(Hop hop, long status, std::string location) {
    // A PUT answered by 303 becomes a GET, a PUT answered by 302 stays a PUT, and a HEAD stays a
    // HEAD even after a 303.
    const bool to_get = status == 303 ? hop.method != Method::Head
                                      : (status == 301 || status == 302) && hop.method == Method::Post;
    if (to_get) {
        hop.method = Method::Get;
        hop.body = nullptr;
        remove_headers(hop.headers,
                       {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"});
    }
    const auto from = origin_of(hop.url);
    const auto to = origin_of(location);
    // An origin that cannot be taken counts as another server. A hop from host a to host b drops
    // these headers and every header named in credentials.
    if (!from || !to || *from != *to) {
        remove_headers(hop.headers, {"Authorization", "Cookie", "Proxy-Authorization"});
        remove_headers(hop.headers, hop.credentials);
    }
    hop.url = std::move(location);
    return hop;
}

}  // namespace vexmoor::http
