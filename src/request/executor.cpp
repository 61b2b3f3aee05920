/*
 * Turns one configured request, or the login, into an HTTP exchange through the held client.
 * Endpoint, query and body are rendered from the variables, the JSON content type and the auth
 * header are added, and the response is validated and its named values extracted into an
 * ExecutionResult. Missing tokens, transport failures, failed checks and failed extractions become
 * error texts of that result, while rendering failures and running out of memory come back as the
 * Result's error. Debug events are formatted only when that level is on, and the token header,
 * login body and login response are shown as the mask.
 */
#include "request/executor.hpp"

#include <new>

#include <fmt/format.h>

#include "extractors/jsonpath.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"
#include "request/template.hpp"
#include "request/validator.hpp"

namespace vexmoor::request {

namespace {

namespace log = platform::log;
using platform::Json;

// Every event of this file goes to this target; debug_enabled checks it first so the header, query
// and body texts are only built when they will be logged.
constexpr std::string_view log_target = "vexmoor::app::executor";
// Stands in for credentials and tokens in log events.
constexpr std::string_view mask = "[REDACTED]";

bool debug_enabled() { return log::enabled(log::Level::Debug, log_target); }

// Copies each pair into a JSON object so headers and query print in the same debug form as bodies.
std::string map_text(const std::map<std::string, std::string>& map) {
    Json object = Json::object();
    for (const auto& [name, value] : map) object[name] = value;
    return platform::json_debug(object);
}

std::string optional_json_text(const std::optional<Json>& value) {
    return value ? platform::json_debug(*value) : std::string("none");
}

// The header map as the log shows it: the token-bearing header masked.
std::string logged_headers(const http::HeaderMap& headers, const std::string* masked_header) {
    // Only a copy gets the mask; the map that is actually sent keeps the real header value.
    if (masked_header == nullptr) return map_text(headers);
    http::HeaderMap shown = headers;
    shown[*masked_header] = std::string(mask);
    return map_text(shown);
}

// A token path without the root marker is taken as a member of the root.
std::string token_json_path(const std::string& token_path) {
    // For example "data.token" becomes "$.data.token" and "$.token" stays as it is; an empty path
    // becomes "$.".
    if (!token_path.empty() && token_path.front() == '$') return token_path;
    return fmt::format("$.{}", token_path);
}

// Memory a response, a rendered text or an extracted value asks for is
// bounded where it can be; should one request still exhaust it, that request
// fails alone and the run goes on.
template <typename Operation>
auto failing_when_out_of_memory(Operation operation) -> decltype(operation()) {
    // Error results of the operation pass through unchanged; only a std::bad_alloc thrown inside
    // it is turned into the out-of-memory error, after unwinding has released what it had
    // allocated.
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return error::fail(VexMoorError::out_of_memory());
    }
}

}  // namespace

Result<request::ExecutionResult> RequestExecutor::execute(
    const config::RequestConfig& request, const std::optional<config::AuthConfig>& auth_config,
    const std::optional<std::string>& token, const Variables& variables) {
    return failing_when_out_of_memory([&] { return send_request(request, auth_config, token, variables); });
}

Result<std::string> RequestExecutor::execute_login(const config::AuthConfig& auth_config,
                                                   const Variables& variables) {
    return failing_when_out_of_memory([&] { return send_login(auth_config, variables); });
}

Result<request::ExecutionResult> RequestExecutor::send_request(
    const config::RequestConfig& request, const std::optional<config::AuthConfig>& auth_config,
    const std::optional<std::string>& token, const Variables& variables) {
    ExecutionResult result;
    result.request_name = request.name;

    // A template error leaves through TRY at once, so no partial result with error texts is
    // returned for this request.
    const std::string endpoint = TRY(TemplateRenderer::render_template(request.endpoint, variables));

    // A copy, so the configured headers stay as they are for later executions of the same request.
    http::HeaderMap headers = request.headers;
    // Only the exact spelling counts: a lower-case content-type from the file
    // goes out next to ours.
    if (request.body && !headers.contains("Content-Type"))
        headers.emplace("Content-Type", "application/json");

    const std::string* auth_header = nullptr;
    // A missing token is recorded, but the request is still sent without the header, so its
    // validation and extraction messages are reported as well.
    if (auth_config && request.auth == config::AuthRequirement::Required) {
        if (token) {
            // Points into auth_config, which outlives this call; the same name is then masked in
            // the log and listed as a credential for redirects.
            auth_header = &auth_config->login.header_name;
            // Overrides a header of the same name that the request file set.
            headers.insert_or_assign(*auth_header, auth_config->get_header_value(*token));
        } else {
            result.errors.emplace_back("Authentication required but no token available");
        }
    }

    std::optional<Json> body;
    // Only string leaves of the body are rendered; all of them share one size limit.
    if (request.body) body = TRY(TemplateRenderer::render_json_template(*request.body, variables));

    http::QueryMap query;
    // A value that fails to render aborts the whole request through TRY, like the endpoint.
    for (const auto& [name, value] : request.query)
        query.emplace(name, TRY(TemplateRenderer::render_template(value, variables)));

    if (debug_enabled())
        log::emit(log::Level::Debug, log_target, "Executing request",
                  {{"request_name", request.name},
                   {"method", request.method},
                   {"endpoint", endpoint},
                   {"headers", logged_headers(headers, auth_header)},
                   {"query", map_text(query)},
                   {"body", optional_json_text(body)},
                   {"has_auth", token ? "true" : "false"}});

    // The token must not follow a redirect to another server.
    http::HeaderNames credentials;
    // Names the headers the client is to drop when a redirect leaves the server; empty when no
    // token was attached.
    if (auth_header != nullptr) credentials.insert(*auth_header);
    auto response = client_.send(request.method, endpoint, headers, query, body, credentials);
    // A transport failure is returned as a failed result, not as an error, so the runner records
    // its message like any other failure; nothing was timed, hence zero duration.
    if (!response) {
        const std::string message = response.error().message();
        if (debug_enabled())
            log::emit(log::Level::Debug, log_target, "Request execution failed",
                      {{"request_name", request.name},
                       {"method", request.method},
                       {"endpoint", endpoint},
                       {"error", message}});
        result.errors.push_back(fmt::format("Request failed: {}", message));
        result.duration_ms = 0;
        result.success = false;
        return result;
    }

    if (debug_enabled())
        log::emit(log::Level::Debug, log_target, "Received response",
                  {{"request_name", request.name},
                   {"status", std::to_string(response->status)},
                   {"duration_ms", std::to_string(response->duration_ms)},
                   {"body", platform::json_debug(response->body)}});

    // All failed checks arrive as one joined message, appended after a possible missing-token
    // text.
    if (auto checked = request::validate(*response, request); !checked)
        result.errors.push_back(checked.error().message());

    // Each extraction is tried independently, so one failure does not skip the rest; a later
    // extraction with the same name replaces an earlier value.
    for (const auto& extraction : request.extract) {
        auto value = extractors::extract_value(response->body, extraction.path);
        if (value) {
            result.extracted.insert_or_assign(extraction.name, std::move(*value));
        } else if (extraction.default_value) {
            result.extracted.insert_or_assign(extraction.name, *extraction.default_value);
        } else {
            std::string message = fmt::format("Failed to extract '{}' from response at path '{}'",
                                              extraction.name, extraction.path);
            // Whether nothing matched needs no telling; a refused copy does,
            // or the path would look wrong.
            if (extractors::is_size_refusal(value.error()))
                message += ": " + value.error().jsonpath_message();
            result.errors.push_back(std::move(message));
        }
    }

    result.duration_ms = response->duration_ms;
    // Success follows only from the error list, so a missing token alone makes the request fail
    // even if every check passed.
    result.success = result.errors.empty();
    return result;
}

Result<std::string> RequestExecutor::send_login(const config::AuthConfig& auth_config,
                                                const Variables& variables) {
    const config::LoginConfig& login = auth_config.login;
    // Unlike send_request, every failure here (rendering, sending, extracting the token) is
    // returned as the Result's error.
    const std::string endpoint = TRY(TemplateRenderer::render_template(login.endpoint, variables));

    Json credentials = Json::object();
    // Each login body value becomes a JSON string member before rendering, so every credential is
    // sent as a string.
    for (const auto& [name, value] : login.body) credentials[name] = value;
    const Json body = TRY(TemplateRenderer::render_json_template(credentials, variables));

    const http::HeaderMap headers{{"Content-Type", "application/json"}};

    // The body holds the credentials and the response the token: both stay
    // out of the log.
    if (debug_enabled())
        log::emit(log::Level::Debug, log_target, "Executing authentication request",
                  {{"method", login.method},
                   {"endpoint", endpoint},
                   {"headers", map_text(headers)},
                   {"body", std::string(mask)},
                   {"token_path", login.token_path}});

    // The login sends no query and names no credential headers to strip on redirect.
    const http::HttpResponse response = TRY(client_.send(login.method, endpoint, headers, {}, body));

    if (debug_enabled())
        log::emit(log::Level::Debug, log_target, "Received authentication response",
                  {{"status", std::to_string(response.status)},
                   {"duration_ms", std::to_string(response.duration_ms)},
                   {"body", std::string(mask)}});

    // The token is the string at the path; a missing or non-string value comes back as
    // extract_string's error.
    return extractors::extract_string(response.body, token_json_path(login.token_path));
}

}  // namespace vexmoor::request
