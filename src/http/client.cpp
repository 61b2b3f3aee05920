/*
 * Builds and sends JSON requests over one client's shared transport. HttpClient::request joins the
 * base URL and path into a RequestBuilder, which gathers headers, credential header names, query
 * pairs and an optional JSON body until send() consumes it. send() serializes the body, hands a
 * single hop to the transport with a memory sink capped at max_response_body_bytes, and turns the
 * arrival into an HttpResponse. The string-based send() parses the method name and replays its
 * maps into a builder.
 */
#include "http/client.hpp"

#include <utility>

#include "http/transport.hpp"
#include "http/url.hpp"
#include "platform/log.hpp"

namespace vexmoor::http {

namespace {

namespace log = platform::log;

constexpr std::string_view log_target = "vexmoor::http::client";
constexpr std::string_view not_json_text = "error decoding response body";

void warn_body_not_json(std::string_view reason) {
    log::emit(log::Level::Warn, log_target, "Failed to parse response body as JSON: " + std::string(reason));
}

}  // namespace

RequestBuilder::RequestBuilder(HttpClient& client, Method method, std::string url)
    : client_(&client), method_(method), url_(std::move(url)) {}

RequestBuilder& RequestBuilder::header(std::string name, std::string value) {
    headers_.emplace(std::move(name), std::move(value));
    return *this;
}

RequestBuilder& RequestBuilder::credential_header(std::string name) {
    credentials_.insert(std::move(name));
    return *this;
}

RequestBuilder& RequestBuilder::query(std::string name, std::string value) {
    query_.emplace(std::move(name), std::move(value));
    return *this;
}

RequestBuilder& RequestBuilder::json(platform::Json body) {
    body_ = std::move(body);
    return *this;
}

Result<HttpResponse> RequestBuilder::send() && {
    // body_text must outlive perform(), because the hop carries only a pointer to it, or nullptr
    // when no body was set.
    const std::string body_text = body_ ? platform::json_text(*body_) : std::string();
    Hop hop{method_, request_url(url_, query_), std::move(headers_), std::move(credentials_),
            body_ ? &body_text : nullptr};
    MemorySink sink(max_response_body_bytes);
    const Arrival arrival = TRY(client_->transport().perform(std::move(hop), sink, max_response_body_bytes));

    HttpResponse response;
    response.status = static_cast<std::uint16_t>(arrival.status);
    response.duration_ms = arrival.head_ms;
    // A body that failed to arrive still yields the status and head time, with the body left at
    // its default, which the header documents as null.
    if (arrival.body_failure) {
        warn_body_not_json("error reading response body: " + *arrival.body_failure);
        return response;
    }
    // A body that parses is kept; otherwise only a warning is logged and the status is still
    // returned.
    if (auto parsed = platform::parse_json(sink.body())) {
        response.body = std::move(*parsed);
    } else {
        warn_body_not_json(not_json_text);
    }
    return response;
}

HttpClient::HttpClient(std::string base_url, std::unique_ptr<Transport> transport)
    : base_url_(std::move(base_url)), transport_(std::move(transport)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(std::string base_url, std::chrono::seconds timeout) {
    auto transport = TRY(Transport::create(timeout));
    return HttpClient(std::move(base_url), std::move(transport));
}

RequestBuilder HttpClient::request(Method method, std::string_view path) {
    std::string url = base_url_;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += path;
    return RequestBuilder(*this, method, std::move(url));
}

Result<HttpResponse> HttpClient::send(std::string_view method, std::string_view endpoint,
                                      const HeaderMap& headers, const QueryMap& query,
                                      const std::optional<platform::Json>& body,
                                      const HeaderNames& credential_headers) {
    // An unknown method name fails here, before any request is built.
    const Method parsed = TRY(method_try_from(method));
    RequestBuilder builder = request(parsed, endpoint);
    for (const auto& [name, value] : headers) builder.header(name, value);
    for (const auto& name : credential_headers) builder.credential_header(name);
    for (const auto& [name, value] : query) builder.query(name, value);
    if (body) builder.json(*body);
    return std::move(builder).send();
}

}  // namespace vexmoor::http
