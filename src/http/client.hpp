#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "platform/json.hpp"

namespace vexmoor::http {

enum class Method { Get, Post, Put, Patch, Delete, Head, Options };

// Any letter case; anything else is the Config error "Invalid HTTP method: {}".
Result<Method> method_try_from(std::string_view text);
std::string_view method_name(Method method);

using HeaderMap = std::map<std::string, std::string>;
using QueryMap = std::map<std::string, std::string>;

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

    Result<HttpResponse> send(std::string_view method, std::string_view endpoint, const HeaderMap& headers,
                              const QueryMap& query, const std::optional<platform::Json>& body);

private:
    friend class RequestBuilder;
    struct Inner;
    HttpClient(std::string base_url, std::unique_ptr<Inner> inner);

    std::string base_url_;
    std::unique_ptr<Inner> inner_;
};

}  // namespace vexmoor::http
