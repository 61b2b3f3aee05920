#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "http/headers.hpp"
#include "http/method.hpp"
#include "platform/json.hpp"

namespace vexmoor::http {

class Transport;

// No response body is read beyond this: a server that never ends its body
// must not take all memory.
inline constexpr std::uint64_t max_response_body_bytes = std::uint64_t{100} * 1024 * 1024;

struct HttpResponse {
    std::uint16_t status = 0;
    platform::Json body;            // null when the body is not JSON
    std::uint64_t duration_ms = 0;  // to the response head, body excluded
};

class HttpClient;

// One prepared request; consumed by send().
class RequestBuilder {
public:
    RequestBuilder& header(std::string name, std::string value);
    // Marks a header of the request (any letter case) as a credential: it
    // is dropped, like Authorization and Cookie, on a redirect to another
    // origin.
    RequestBuilder& credential_header(std::string name);
    RequestBuilder& query(std::string name, std::string value);
    RequestBuilder& json(platform::Json body);
    Result<HttpResponse> send() &&;

    const std::string& url() const { return url_; }

private:
    friend class HttpClient;
    RequestBuilder(HttpClient& client, Method method, std::string url);

    HttpClient* client_;
    Method method_;
    std::string url_;
    HeaderMap headers_;
    HeaderNames credentials_;
    QueryMap query_;
    std::optional<platform::Json> body_;
};

// One per command; keeps its connections open across sends.
class HttpClient {
public:
    static Result<HttpClient> create(std::string base_url, std::chrono::seconds timeout);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    const std::string& base_url() const { return base_url_; }

    // base_url without its trailing slashes, then the path unchanged.
    RequestBuilder request(Method method, std::string_view path);

    // `credential_headers` names the headers that carry credentials besides
    // Authorization, Cookie and Proxy-Authorization.
    Result<HttpResponse> send(std::string_view method, std::string_view endpoint, const HeaderMap& headers,
                              const QueryMap& query, const std::optional<platform::Json>& body,
                              const HeaderNames& credential_headers = {});

private:
    friend class RequestBuilder;
    HttpClient(std::string base_url, std::unique_ptr<Transport> transport);

    // The libcurl set-up every request of this client goes through.
    Transport& transport() { return *transport_; }

    std::string base_url_;
    std::unique_ptr<Transport> transport_;
};

}  // namespace vexmoor::http
