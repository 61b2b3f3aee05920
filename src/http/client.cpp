#include "http/client.hpp"

namespace vexmoor::http {

struct HttpClient::Inner {
    std::chrono::seconds timeout;
};

Result<Method> method_try_from(std::string_view text) {
    return error::fail(VexMoorError::config("Invalid HTTP method: " + std::string(text)));
}

std::string_view method_name(Method) { return "GET"; }

RequestBuilder::RequestBuilder(HttpClient& client, Method method, std::string url)
    : client_(&client), method_(method), url_(std::move(url)) {}

RequestBuilder& RequestBuilder::header(std::string name, std::string value) {
    headers_.emplace(std::move(name), std::move(value));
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
Result<HttpResponse> RequestBuilder::send() && { return error::fail(VexMoorError::http("not built yet")); }

HttpClient::HttpClient(std::string base_url, std::unique_ptr<Inner> inner)
    : base_url_(std::move(base_url)), inner_(std::move(inner)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(std::string base_url, std::chrono::seconds timeout) {
    return HttpClient(std::move(base_url), std::make_unique<Inner>(Inner{timeout}));
}

RequestBuilder HttpClient::request(Method method, std::string_view path) {
    return RequestBuilder(*this, method, base_url_ + std::string(path));
}

Result<HttpResponse> HttpClient::send(std::string_view, std::string_view, const HeaderMap&, const QueryMap&,
                                      const std::optional<platform::Json>&) {
    return error::fail(VexMoorError::http("not built yet"));
}

}  // namespace vexmoor::http
