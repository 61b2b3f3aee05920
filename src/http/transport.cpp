#include "http/transport.hpp"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

#include "http/ascii.hpp"
#include "http/body_callback.hpp"
#include "http/diagnostic_callback.hpp"
#include "http/header_callback.hpp"
#include "http/redact.hpp"
#include "platform/environment.hpp"
#include "platform/log.hpp"

namespace vexmoor::http {

namespace {

namespace log = platform::log;

VexMoorError refused_option(std::string_view name, CURLcode code) {
    return VexMoorError::http("the HTTP client refused its option " + std::string(name) + ": " +
                              curl_easy_strerror(code));
}

// A refused option is an error, never dropped: a missing protocol
// restriction or certificate check would go unnoticed otherwise.
template <typename Value>
Result<void> set_option(CURL* handle, CURLoption option, std::string_view name, Value value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code == CURLE_OK) return {};
    return error::fail(refused_option(name, code));
}

std::optional<std::string> non_empty_env(const char* name) {
    auto value = platform::env_var(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

std::string url_too_large_text(std::size_t size) {
    return "the request's URL is too large to send: it is " + std::to_string(size) + " bytes long";
}

// libcurl refuses a text option past its length limit as a bad argument:
// for the URL that means a URL too large, not a fault of the set-up.
Result<void> set_target(CURL* handle, const std::string& url) {
    const CURLcode code = curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    if (code == CURLE_BAD_FUNCTION_ARGUMENT)
        return error::fail(VexMoorError::http(url_too_large_text(url.size())));
    if (code != CURLE_OK) return error::fail(refused_option("CURLOPT_URL", code));
    return set_option(handle, CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", "http,https");
}

// Redirects are followed by the transport itself rather than by libcurl,
// which would repeat a PUT or DELETE at the new location where a GET is
// asked for, and would carry every header along.
Result<void> set_redirect_policy(CURL* handle) {
    return set_option(handle, CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 0L);
}

Result<void> set_timeout(CURL* handle, long timeout_ms) {
    TRY(set_option(handle, CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS", timeout_ms));
    // Timeouts must not rely on signals: the process may have other threads.
    return set_option(handle, CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L);
}

Result<void> set_http_version(CURL* handle) {
    return set_option(handle, CURLOPT_HTTP_VERSION, "CURLOPT_HTTP_VERSION",
                      static_cast<long>(CURL_HTTP_VERSION_2TLS));
}

// The system's trust store, or OpenSSL's own variables, so that a private CA
// can be trusted the usual way.
Result<void> set_tls(CURL* handle) {
    TRY(set_option(handle, CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L));
    TRY(set_option(handle, CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L));
    if (auto file = non_empty_env("SSL_CERT_FILE"))
        TRY(set_option(handle, CURLOPT_CAINFO, "CURLOPT_CAINFO", file->c_str()));
    if (auto dir = non_empty_env("SSL_CERT_DIR"))
        TRY(set_option(handle, CURLOPT_CAPATH, "CURLOPT_CAPATH", dir->c_str()));
    return {};
}

// libcurl reads http_proxy only in lower case; HTTP_PROXY is taken here. It
// is left alone inside a CGI program, where a client can set it through a
// "Proxy:" request header.
Result<void> set_proxy(CURL* handle, const std::string& url) {
    // A proxy's answer to CONNECT is not the response head we time.
    TRY(set_option(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, "CURLOPT_SUPPRESS_CONNECT_HEADERS", 1L));
    if (!starts_with_ignoring_case(url, "http://")) return {};
    if (non_empty_env("http_proxy") || non_empty_env("REQUEST_METHOD")) return {};
    const auto proxy = non_empty_env("HTTP_PROXY");
    if (!proxy) return {};
    TRY(set_option(handle, CURLOPT_PROXY, "CURLOPT_PROXY", proxy->c_str()));
    auto no_proxy = non_empty_env("no_proxy");
    if (!no_proxy) no_proxy = non_empty_env("NO_PROXY");
    if (no_proxy) TRY(set_option(handle, CURLOPT_NOPROXY, "CURLOPT_NOPROXY", no_proxy->c_str()));
    return {};
}

Result<void> set_callbacks(CURL* handle, Transfer& transfer) {
    TRY(set_option(handle, CURLOPT_HEADERFUNCTION, "CURLOPT_HEADERFUNCTION", on_header));
    TRY(set_option(handle, CURLOPT_HEADERDATA, "CURLOPT_HEADERDATA", &transfer));
    TRY(set_option(handle, CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", on_body));
    TRY(set_option(handle, CURLOPT_WRITEDATA, "CURLOPT_WRITEDATA", &transfer));
    if (!log::enabled(log::Level::Debug, curl_log_target)) return {};
    TRY(set_option(handle, CURLOPT_DEBUGFUNCTION, "CURLOPT_DEBUGFUNCTION", forward_curl_diagnostic));
    return set_option(handle, CURLOPT_VERBOSE, "CURLOPT_VERBOSE", 1L);
}

Result<void> append_header_line(HeaderList& list, const std::string& line) {
    // libcurl answers the list's head: a new one when the list was empty,
    // none when out of memory (the list then unchanged).
    curl_slist* head = list.release();
    curl_slist* grown = curl_slist_append(head, line.c_str());
    list.reset(grown == nullptr ? head : grown);
    if (grown == nullptr) return error::fail(VexMoorError::http("out of memory"));
    return {};
}

// POST, PUT and PATCH carry a body even when it is empty ("Content-Length:
// 0"): servers may refuse them without a length.
bool sends_body(Method method, const std::string* body) {
    const bool always_has_body = method == Method::Post || method == Method::Put || method == Method::Patch;
    return always_has_body || (body != nullptr && method != Method::Head);
}

Result<void> set_method(CURL* handle, Method method, const std::string* body) {
    if (method == Method::Head) return set_option(handle, CURLOPT_NOBODY, "CURLOPT_NOBODY", 1L);
    if (method == Method::Post) return set_option(handle, CURLOPT_POST, "CURLOPT_POST", 1L);
    if (method == Method::Get && body == nullptr) return {};
    return set_option(handle, CURLOPT_CUSTOMREQUEST, "CURLOPT_CUSTOMREQUEST",
                      std::string(method_name(method)).c_str());
}

Result<void> set_body(CURL* handle, const std::string* body) {
    static const std::string empty;
    const std::string& fields = body != nullptr ? *body : empty;
    TRY(set_option(handle, CURLOPT_POSTFIELDS, "CURLOPT_POSTFIELDS", fields.c_str()));
    return set_option(handle, CURLOPT_POSTFIELDSIZE_LARGE, "CURLOPT_POSTFIELDSIZE_LARGE",
                      static_cast<curl_off_t>(fields.size()));
}

Result<HeaderList> header_list(const Hop& hop) {
    HeaderList list;
    for (const auto& [name, value] : hop.headers) TRY(append_header_line(list, header_line(name, value)));
    if (!sends_body(hop.method, hop.body)) return list;
    // Without these libcurl would label the body as a form and wait for
    // "100 Continue" before large bodies.
    if (!has_header(hop.headers, "Content-Type"))
        TRY(append_header_line(list,
                               hop.body != nullptr ? "Content-Type: application/json" : "Content-Type:"));
    if (!has_header(hop.headers, "Expect")) TRY(append_header_line(list, "Expect:"));
    return list;
}

Result<HeaderList> set_method_body_and_headers(CURL* handle, const Hop& hop) {
    TRY(set_method(handle, hop.method, hop.body));
    if (sends_body(hop.method, hop.body)) TRY(set_body(handle, hop.body));
    HeaderList list = TRY(header_list(hop));
    TRY(set_option(handle, CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", list.get()));
    return list;
}

void initialise_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string body_too_large_text(std::uint64_t limit) {
    return "the response body is larger than the limit of " + std::to_string(limit) + " bytes";
}

std::size_t header_bytes(const HeaderMap& headers) {
    std::size_t bytes = 0;
    for (const auto& [name, value] : headers) bytes += header_line(name, value).size() + 2;
    return bytes;
}

// The request head holds the URL and the headers; the larger of the two is
// the one to shorten.
std::string request_too_large_text(const Hop& hop) {
    const std::size_t headers = header_bytes(hop.headers);
    if (hop.url.size() >= headers) return url_too_large_text(hop.url.size());
    return "the request's headers are too large to send: they take " + std::to_string(headers) + " bytes";
}

}  // namespace

VexMoorError send_error(const std::string& url, std::string_view reason) {
    return VexMoorError::http("error sending request for url (" + url_for_message(url) +
                              "): " + std::string(reason));
}

VexMoorError body_error(const std::string& url, std::string_view reason) {
    return VexMoorError::http("error reading response body for url (" + url_for_message(url) +
                              "): " + std::string(reason));
}

Result<std::unique_ptr<Transport>> Transport::create(std::chrono::seconds timeout) {
    initialise_curl_once();
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return error::fail(VexMoorError::http("failed to initialise the HTTP client"));
    // libcurl multiplies by 1000 internally; keep that within a long.
    const long seconds =
        static_cast<long>(std::clamp<std::chrono::seconds::rep>(timeout.count(), 0, LONG_MAX / 1000));
    return std::make_unique<Transport>(handle, seconds);
}

Transport::~Transport() { curl_easy_cleanup(handle_); }

// libcurl says "Out of memory" for a request head larger than it builds,
// before sending a byte, and for a response head line longer than its
// buffer; either would send the user after the wrong cause.
std::string Transport::head_failure(CURLcode code, const Hop& hop) const {
    if (code != CURLE_OUT_OF_MEMORY) return reason(code);
    long sent = 0;
    curl_easy_getinfo(handle_, CURLINFO_REQUEST_SIZE, &sent);
    if (sent == 0) return request_too_large_text(hop);
    return "the response header is too large: a line of the response head is longer than " +
           std::to_string(CURL_MAX_HTTP_HEADER) + " bytes";
}

std::string Transport::reason(CURLcode code) const {
    std::string text =
        error_buffer_[0] != '\0' ? std::string(error_buffer_.data()) : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The timeout covers the whole exchange, redirects included, so each hop
// gets what is left of it, at least a millisecond: libcurl's 0 would mean no
// limit at all.
long Transport::remaining_timeout_ms(std::chrono::steady_clock::time_point start) const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    return std::max<long>(1, timeout_seconds_ * 1000 - static_cast<long>(elapsed));
}

Result<void> Transport::prepare(const Hop& hop, Transfer& transfer, long timeout_ms) {
    error_buffer_[0] = '\0';
    TRY(set_option(handle_, CURLOPT_ERRORBUFFER, "CURLOPT_ERRORBUFFER", error_buffer_.data()));
    TRY(set_target(handle_, hop.url));
    TRY(set_redirect_policy(handle_));
    TRY(set_timeout(handle_, timeout_ms));
    TRY(set_http_version(handle_));
    TRY(set_tls(handle_));
    TRY(set_proxy(handle_, hop.url));
    TRY(set_callbacks(handle_, transfer));
    header_list_ = TRY(set_method_body_and_headers(handle_, hop));
    return {};
}

// One hop, up to the head of its response and through the body of a final
// one: what came of it, or why nothing came.
Result<Transport::Exchange> Transport::exchange(const Hop& hop, BodySink& sink, std::uint64_t body_limit,
                                                long timeout_ms) {
    // Reset keeps the open connections, which is why the handle is reused.
    curl_easy_reset(handle_);
    Transfer transfer;
    transfer.handle = handle_;
    transfer.sink = &sink;
    transfer.body_limit = body_limit;
    transfer.body_expected = hop.method != Method::Head;
    if (auto prepared = prepare(hop, transfer, timeout_ms); !prepared)
        return error::fail(send_error(hop.url, prepared.error().detail()));

    const CURLcode code = curl_easy_perform(handle_);
    const auto finished = std::chrono::steady_clock::now();
    switch (transfer.stop) {
        case Transfer::Stop::BodyTooLarge:
            return error::fail(body_error(hop.url, body_too_large_text(body_limit)));
        case Transfer::Stop::SinkFailed:
            return error::fail(std::move(*transfer.sink_error));
        case Transfer::Stop::SinkSkipped:
        case Transfer::Stop::None:
            break;
    }
    // A failure after the head arrived happened while reading the body: the
    // response stands, only its body is lost.
    if (code != CURLE_OK && !transfer.head_at)
        return error::fail(send_error(hop.url, head_failure(code, hop)));

    Exchange exchanged;
    exchanged.head_at = transfer.head_at.value_or(finished);
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &exchanged.status);
    char* location = nullptr;
    curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &location);
    if (code == CURLE_OK && is_redirect(exchanged.status) && location != nullptr)
        exchanged.redirect_to = location;
    if (code != CURLE_OK && transfer.stop != Transfer::Stop::SinkSkipped)
        exchanged.body_failure = reason(code);
    return exchanged;
}

Result<void> Transport::check_redirect(const std::string& from, const std::string& location,
                                       long followed) const {
    if (followed == max_redirects)
        return error::fail(send_error(
            from, "too many redirects: Maximum (" + std::to_string(max_redirects) + ") redirects followed"));
    if (auto refusal = redirect_refusal(from, location)) return error::fail(send_error(from, *refusal));
    if (destination_rule_) TRY(destination_rule_(location));
    return {};
}

Result<Arrival> Transport::perform(Hop hop, BodySink& sink, std::uint64_t body_limit) {
    if (auto problem = header_problem(hop.headers)) return error::fail(send_error(hop.url, *problem));
    // Nothing completes within no time at all; a silent server must not make
    // a zero timeout wait forever.
    if (timeout_seconds_ == 0)
        return error::fail(send_error(hop.url, "operation timed out: the timeout is 0 seconds"));
    if (destination_rule_) TRY(destination_rule_(hop.url));
    const auto start = std::chrono::steady_clock::now();
    for (long followed = 0;; ++followed) {
        Exchange exchanged = TRY(exchange(hop, sink, body_limit, remaining_timeout_ms(start)));
        if (exchanged.redirect_to) {
            TRY(check_redirect(hop.url, *exchanged.redirect_to, followed));
            hop = follow_redirect(std::move(hop), exchanged.status, std::move(*exchanged.redirect_to));
            continue;
        }
        Arrival arrival;
        arrival.url = std::move(hop.url);
        arrival.status = exchanged.status;
        arrival.head_ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(exchanged.head_at - start).count());
        arrival.body_failure = std::move(exchanged.body_failure);
        return arrival;
    }
}

}  // namespace vexmoor::http
