#include "http/client.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "platform/log.hpp"

namespace vexmoor::http {

namespace {

namespace log = platform::log;

constexpr std::string_view log_target = "vexmoor::http::client";
// libcurl's own diagnostics get a target outside our crate's namespace, so
// "vexmoor=debug" keeps them quiet and a bare "debug" shows them.
constexpr std::string_view curl_log_target = "curl";
constexpr long max_redirects = 10;
constexpr std::string_view not_json_text = "error decoding response body";

constexpr std::array<std::pair<Method, std::string_view>, 7> method_names{{
    {Method::Get, "GET"},
    {Method::Post, "POST"},
    {Method::Put, "PUT"},
    {Method::Patch, "PATCH"},
    {Method::Delete, "DELETE"},
    {Method::Head, "HEAD"},
    {Method::Options, "OPTIONS"},
}};

// Upper-cases a method text. Beyond ASCII only the characters whose upper
// case is made of ASCII letters can turn into one of our method names: the
// dotless i, the long s and the two "st" ligatures. Every other character
// stays as it is, which can never match a name.
std::string upper_case_method(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> special{{
        {"\u0131", "I"},
        {"\u017f", "S"},
        {"\ufb05", "ST"},
        {"\ufb06", "ST"},
    }};
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        bool replaced = false;
        for (const auto& [from, to] : special) {
            if (text.starts_with(from)) {
                out += to;
                text.remove_prefix(from.size());
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        char c = text.front();
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        text.remove_prefix(1);
    }
    return out;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (equals_ignoring_case(text.substr(at, word.size()), word)) return true;
    return false;
}

bool has_header(const HeaderMap& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return equals_ignoring_case(entry.first, name); });
}

// RFC 9110 token characters.
bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_valid_header_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// Field values may hold visible characters, blanks and tabs; any other
// control character (CR and LF above all) would let a value start a new
// header line.
bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// A header name for an error message, its control characters escaped so the
// message stays one line.
std::string printable_name(std::string_view name) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (byte < 0x20 || byte == 0x7f)
            out += std::string("\\x") + hex[byte >> 4] + hex[byte & 0x0f];
        else
            out.push_back(c);
    }
    return out;
}

// The header is named but its value never shown: it may be a credential.
std::optional<std::string> header_problem(const HeaderMap& headers) {
    for (const auto& [name, value] : headers) {
        if (!is_valid_header_name(name)) return "invalid header name `" + printable_name(name) + "`";
        if (!is_valid_header_value(value))
            return "invalid value for header `" + name +
                   "`: it contains a line break or another control character";
    }
    return std::nullopt;
}

// application/x-www-form-urlencoded: letters, digits and *-._ stay, a blank
// becomes +, every other byte is percent-encoded.
std::string form_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || c == '*' ||
            c == '-' || c == '.' || c == '_') {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0f]);
        }
    }
    return out;
}

// Percent-encodes what may not appear raw after a URL's authority (blanks,
// quotes, angle brackets, braces, backticks and non-ASCII bytes), as URL
// parsers do; libcurl would reject a blank outright. Control characters are
// left for libcurl to refuse, and the host is left to its IDN handling.
std::string encode_unsafe_url_characters(const std::string& url) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto scheme_end = url.find("://");
    const auto authority_start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const auto authority_end = std::min(url.find_first_of("/?#", authority_start), url.size());
    std::string out = url.substr(0, authority_end);
    for (char c : std::string_view(url).substr(authority_end)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == ' ' || byte >= 0x80 || std::string_view("\"<>`{}").find(c) != std::string_view::npos) {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0f]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Adds the pairs after any query the URL already has, in front of a fragment.
std::string with_query(const std::string& url, const QueryMap& query) {
    if (query.empty()) return url;
    std::string pairs;
    for (const auto& [name, value] : query) {
        if (!pairs.empty()) pairs.push_back('&');
        pairs += form_encode(name);
        pairs.push_back('=');
        pairs += form_encode(value);
    }
    const auto fragment = url.find('#');
    std::string base = url.substr(0, fragment);
    const std::string rest = fragment == std::string::npos ? "" : url.substr(fragment);
    const auto question = base.find('?');
    if (question == std::string::npos)
        base.push_back('?');
    else if (question + 1 != base.size() && base.back() != '&')
        base.push_back('&');
    return base + pairs + rest;
}

std::optional<std::string> non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// Hides the password of any `scheme://user:password@` in a diagnostic line
// (libcurl names the proxy it took from the environment, credentials included).
std::string redact_credentials(std::string_view text) {
    std::string out;
    while (true) {
        const auto scheme_end = text.find("://");
        if (scheme_end == std::string_view::npos) break;
        const auto authority_start = scheme_end + 3;
        const auto authority_end = text.find_first_of("/?# '\"", authority_start);
        const auto authority = text.substr(authority_start, authority_end - authority_start);
        const auto at = authority.rfind('@');
        const auto colon = authority.find(':');
        out += text.substr(0, authority_start);
        if (at != std::string_view::npos && colon != std::string_view::npos && colon < at) {
            out += authority.substr(0, colon);
            out += ":***";
            out += authority.substr(at);
        } else {
            out += authority;
        }
        text.remove_prefix(std::min(text.size(), authority_start + authority.size()));
    }
    out += text;
    return out;
}

// libcurl's text diagnostics; header and data dumps are never passed on. Its
// HTTP/2 layer writes each request header as a text line ("h2h3 [name: value]",
// "[HTTP/2] [1] [name: value]"), so those are dropped too, as is any line that
// names an authorization header.
int forward_curl_diagnostic(CURL*, curl_infotype type, char* data, size_t size, void*) {
    if (type != CURLINFO_TEXT) return 0;
    std::string_view text(data, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty() || text.starts_with("h2h3 [") || text.starts_with("[HTTP/")) return 0;
    if (contains_ignoring_case(text, "authorization")) return 0;
    log::emit(log::Level::Debug, curl_log_target, redact_credentials(text));
    return 0;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

bool append_header_line(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    list.release();
    list.reset(grown);
    return true;
}

// What the callbacks learn during one exchange.
struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    // When the head of a response other than an interim (1xx) one ended.
    std::optional<std::chrono::steady_clock::time_point> head_at;
};

size_t on_header(char* buffer, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(buffer, size * count);
    if (line.starts_with("HTTP/")) {
        transfer.head_at.reset();
    } else if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200) transfer.head_at = std::chrono::steady_clock::now();
    }
    return size * count;
}

// One request on the way through redirects.
struct Hop {
    Method method;
    std::string url;
    HeaderMap headers;
    const std::string* body;  // null: no body
};

// Scheme, host and port, for telling whether a redirect leaves the server.
std::optional<std::string> origin_of(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return std::nullopt;
    std::optional<std::string> origin;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        origin.emplace();
        for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* text = nullptr;
            if (curl_url_get(parsed, part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
                origin.reset();
                break;
            }
            for (const char* c = text; *c != '\0'; ++c) origin->push_back(ascii_lower(*c));
            origin->push_back('|');
            curl_free(text);
        }
    }
    curl_url_cleanup(parsed);
    return origin;
}

void remove_headers(HeaderMap& headers, std::initializer_list<std::string_view> names) {
    std::erase_if(headers, [&](const auto& entry) {
        return std::any_of(names.begin(), names.end(),
                           [&](std::string_view name) { return equals_ignoring_case(entry.first, name); });
    });
}

// The request a redirect asks for. A 303, and a 301 or 302 answering a POST,
// turn into a GET without body (a HEAD stays a HEAD), as HTTP clients do; a
// 307 or 308 repeats the request as it was. Credentials meant for one server
// do not travel to another.
Hop follow_redirect(Hop hop, long status, std::string location) {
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
    if (!from || !to || *from != *to) remove_headers(hop.headers, {"Authorization", "Cookie"});
    hop.url = std::move(location);
    return hop;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * count);
    return size * count;
}

// The URL's password, if it has one, stays out of the message: it ends up in
// results and on the terminal.
VexMoorError send_error(const std::string& url, std::string_view reason) {
    return VexMoorError::http("error sending request for url (" + redact_credentials(url) +
                              "): " + std::string(reason));
}

void warn_body_not_json(std::string_view reason) {
    log::emit(log::Level::Warn, log_target, "Failed to parse response body as JSON: " + std::string(reason));
}

void initialise_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpClient::Inner {
    CURL* handle = nullptr;
    long timeout_seconds = 0;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};

    Inner(CURL* curl, long timeout) : handle(curl), timeout_seconds(timeout) {}
    Inner(const Inner&) = delete;
    Inner& operator=(const Inner&) = delete;
    ~Inner() { curl_easy_cleanup(handle); }

    Result<HttpResponse> perform(Method method, const std::string& url, const HeaderMap& headers,
                                 const QueryMap& query, const std::optional<platform::Json>& body);

private:
    std::string reason(CURLcode code) const;
    void set_common_options(const std::string& url, Transfer& transfer, long timeout_ms);
    long remaining_timeout_ms(std::chrono::steady_clock::time_point start) const;
    void set_trust_store();
    void set_proxy_from_upper_case_variable(const std::string& url);
    Result<HeaderList> set_method_and_body(Method method, const HeaderMap& headers,
                                           const std::string* body_text, const std::string& url);
};

Result<Method> method_try_from(std::string_view text) {
    const std::string upper = upper_case_method(text);
    for (const auto& [method, name] : method_names)
        if (upper == name) return method;
    return error::fail(VexMoorError::config("Invalid HTTP method: " + std::string(text)));
}

std::string_view method_name(Method method) {
    for (const auto& [candidate, name] : method_names)
        if (candidate == method) return name;
    return "GET";
}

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

Result<HttpResponse> RequestBuilder::send() && {
    return client_->inner_->perform(method_, url_, headers_, query_, body_);
}

HttpClient::HttpClient(std::string base_url, std::unique_ptr<Inner> inner)
    : base_url_(std::move(base_url)), inner_(std::move(inner)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(std::string base_url, std::chrono::seconds timeout) {
    initialise_curl_once();
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return error::fail(VexMoorError::http("failed to initialise the HTTP client"));
    // libcurl multiplies by 1000 internally; keep that within a long.
    const long seconds =
        static_cast<long>(std::clamp<std::chrono::seconds::rep>(timeout.count(), 0, LONG_MAX / 1000));
    return HttpClient(std::move(base_url), std::make_unique<Inner>(handle, seconds));
}

RequestBuilder HttpClient::request(Method method, std::string_view path) {
    std::string url = base_url_;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += path;
    return RequestBuilder(*this, method, std::move(url));
}

Result<HttpResponse> HttpClient::send(std::string_view method, std::string_view endpoint,
                                      const HeaderMap& headers, const QueryMap& query,
                                      const std::optional<platform::Json>& body) {
    const Method parsed = TRY(method_try_from(method));
    RequestBuilder builder = request(parsed, endpoint);
    for (const auto& [name, value] : headers) builder.header(name, value);
    for (const auto& [name, value] : query) builder.query(name, value);
    if (body) builder.json(*body);
    return std::move(builder).send();
}

std::string HttpClient::Inner::reason(CURLcode code) const {
    std::string text = error_buffer[0] != '\0' ? std::string(error_buffer.data()) : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The timeout covers the whole exchange, redirects included, so each hop
// gets what is left of it (libcurl's 0 means no limit).
long HttpClient::Inner::remaining_timeout_ms(std::chrono::steady_clock::time_point start) const {
    if (timeout_seconds == 0) return 0;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    return std::max<long>(1, timeout_seconds * 1000 - static_cast<long>(elapsed));
}

void HttpClient::Inner::set_common_options(const std::string& url, Transfer& transfer, long timeout_ms) {
    error_buffer[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer.data());
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Timeouts must not rely on signals: the process may have other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT is not the response head we time.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    if (log::enabled(log::Level::Debug, curl_log_target)) {
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, forward_curl_diagnostic);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    }
}

// OpenSSL's own variables, so that a private CA can be trusted the usual way.
void HttpClient::Inner::set_trust_store() {
    if (auto file = non_empty_env("SSL_CERT_FILE")) curl_easy_setopt(handle, CURLOPT_CAINFO, file->c_str());
    if (auto dir = non_empty_env("SSL_CERT_DIR")) curl_easy_setopt(handle, CURLOPT_CAPATH, dir->c_str());
}

// libcurl reads http_proxy only in lower case; HTTP_PROXY is taken here. It
// is left alone inside a CGI program, where a client can set it through a
// "Proxy:" request header.
void HttpClient::Inner::set_proxy_from_upper_case_variable(const std::string& url) {
    if (!starts_with_ignoring_case(url, "http://")) return;
    if (non_empty_env("http_proxy") || non_empty_env("REQUEST_METHOD")) return;
    const auto proxy = non_empty_env("HTTP_PROXY");
    if (!proxy) return;
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy->c_str());
    auto no_proxy = non_empty_env("no_proxy");
    if (!no_proxy) no_proxy = non_empty_env("NO_PROXY");
    if (no_proxy) curl_easy_setopt(handle, CURLOPT_NOPROXY, no_proxy->c_str());
}

Result<HeaderList> HttpClient::Inner::set_method_and_body(Method method, const HeaderMap& headers,
                                                          const std::string* body_text,
                                                          const std::string& url) {
    HeaderList list;
    bool ok = true;
    for (const auto& [name, value] : headers)
        // "Name;" is libcurl's way of sending a header with an empty value.
        ok = ok && append_header_line(list, value.empty() ? name + ";" : name + ": " + value);

    // POST, PUT and PATCH carry a body even when it is empty ("Content-Length:
    // 0"): servers may refuse them without a length.
    const bool always_has_body = method == Method::Post || method == Method::Put || method == Method::Patch;
    const bool sends_fields = always_has_body || (body_text != nullptr && method != Method::Head);
    if (method == Method::Head) {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (method == Method::Post) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
    } else if (method != Method::Get || body_text != nullptr) {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(method_name(method)).c_str());
    }
    if (sends_fields) {
        static const std::string empty;
        const std::string& fields = body_text != nullptr ? *body_text : empty;
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, fields.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(fields.size()));
        // Without these libcurl would label the body as a form and wait for
        // "100 Continue" before large bodies.
        if (!has_header(headers, "Content-Type"))
            ok = ok && append_header_line(
                           list, body_text != nullptr ? "Content-Type: application/json" : "Content-Type:");
        if (!has_header(headers, "Expect")) ok = ok && append_header_line(list, "Expect:");
    }
    if (!ok) return error::fail(send_error(url, "out of memory"));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
    return list;
}

Result<HttpResponse> HttpClient::Inner::perform(Method method, const std::string& url,
                                                const HeaderMap& headers, const QueryMap& query,
                                                const std::optional<platform::Json>& body) {
    const std::string full_url = with_query(encode_unsafe_url_characters(url), query);
    if (auto problem = header_problem(headers)) return error::fail(send_error(full_url, *problem));
    const std::string body_text = body ? platform::json_text(*body) : std::string();

    Hop hop{method, full_url, headers, body ? &body_text : nullptr};
    const auto start = std::chrono::steady_clock::now();
    // Redirects are followed here rather than by libcurl, which would repeat
    // a PUT or DELETE at the new location where a GET is asked for.
    for (long followed = 0;; ++followed) {
        // Reset keeps the open connections, which is why the handle is reused.
        curl_easy_reset(handle);
        Transfer transfer;
        transfer.handle = handle;
        set_common_options(hop.url, transfer, remaining_timeout_ms(start));
        set_trust_store();
        set_proxy_from_upper_case_variable(hop.url);
        const HeaderList header_list = TRY(set_method_and_body(hop.method, hop.headers, hop.body, hop.url));

        const CURLcode code = curl_easy_perform(handle);
        const auto finished = std::chrono::steady_clock::now();
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);

        // A failure after the head arrived happened while reading the body:
        // the response stands, only its body is lost.
        if (code != CURLE_OK && !transfer.head_at) return error::fail(send_error(hop.url, reason(code)));

        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        if (code == CURLE_OK && is_redirect(status) && location != nullptr) {
            if (followed == max_redirects)
                return error::fail(send_error(hop.url, "too many redirects: Maximum (" +
                                                           std::to_string(max_redirects) +
                                                           ") redirects followed"));
            hop = follow_redirect(std::move(hop), status, location);
            continue;
        }

        HttpResponse response;
        response.status = static_cast<std::uint16_t>(status);
        response.duration_ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(transfer.head_at.value_or(finished) - start)
                .count());

        if (code != CURLE_OK) {
            warn_body_not_json("error reading response body: " + reason(code));
            return response;
        }
        if (auto parsed = platform::parse_json(transfer.body)) {
            response.body = std::move(*parsed);
        } else {
            warn_body_not_json(not_json_text);
        }
        return response;
    }
}

}  // namespace vexmoor::http
