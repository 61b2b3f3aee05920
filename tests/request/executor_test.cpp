/*
 * Exercises RequestExecutor against local HttpServer instances. execute renders a RequestConfig
 * with Variables, adds the token header an AuthConfig asks for, and sends it. It then validates
 * the status and runs extractions, collecting every problem in the result's errors; execute_login
 * posts the login body and reads a token through a JSONPath. Each test starts a server with its
 * routes and builds an executor for the server's URL through executor_for. It then checks both the
 * returned result and the requests the server recorded, including redirects and what the logger
 * writes.
 */
#include "request/executor.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "extractors/jsonpath.hpp"
#include "platform/log.hpp"
#include "support/http_server.hpp"
#include "support/proxy_free.hpp"
#include "support/support.hpp"
#include "support/tls.hpp"

namespace vexmoor::request {
namespace {

using config::AuthConfig;
using config::AuthRequirement;
using config::ExtractionConfig;
using config::RequestConfig;
using platform::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::HttpServer;
using ::testing::Not;
using testing::RecordedRequest;
using ::testing::StartsWith;
using namespace std::chrono_literals;

namespace log = platform::log;

using testing::reply_json;

// Every value recorded under one header name, sorted so that ElementsAre checks do not depend on
// the order the headers went out in; an absent header gives an empty vector.
std::vector<std::string> header_values(const RecordedRequest& request, const std::string& name) {
    std::vector<std::string> values;
    auto [begin, end] = request.headers.equal_range(name);
    for (auto it = begin; it != end; ++it) values.push_back(it->second);
    std::sort(values.begin(), values.end());
    return values;
}

// A request named "req", the name each result's request_name is checked against; with no method
// set it goes out as GET.
RequestConfig request_to(std::string endpoint) {
    RequestConfig request;
    request.name = "req";
    request.endpoint = std::move(endpoint);
    return request;
}

// A login at /login whose token goes into header_name; a null prefix sends the bare token, while a
// prefix of "Bearer" gives "Bearer tok".
AuthConfig auth_with(std::optional<std::string> prefix, std::string header_name = "Authorization") {
    AuthConfig auth;
    auth.login.endpoint = "/login";
    auth.login.header_name = std::move(header_name);
    auth.login.header_prefix = std::move(prefix);
    return auth;
}

// A URL on which nothing listens: the port of a server that has been stopped.
std::string closed_url() {
    // The URL string is returned by value, so it stays usable after the server, local to this
    // function, has gone.
    HttpServer server;
    server.start();
    return server.url();
}

class ExecutorTest : public ::testing::Test {
protected:
    static RequestExecutor executor_for(const std::string& base_url) {
        return RequestExecutor(http::HttpClient::create(base_url, 10s).value());
    }

    // Read both as {{env.NAME}} and {{config.NAME}}: the first outgoing case renders
    // "/items/{{env.ID}}/{{config.USER}}" to "/items/42/ann".
    Variables variables_{{"ID", "42"}, {"USER", "ann"}, {"PATH", "login"}};

private:
    // A fixture member, so it is in place for the whole of every test.
    testing::ProxyFreeEnvironment no_proxy_;
};

// configure edits the request built by request_to, auth and token are passed straight to execute,
// and check inspects the one request the server recorded for the case.
struct OutgoingCase {
    const char* label;
    std::function<void(RequestConfig&)> configure;
    std::optional<AuthConfig> auth;
    std::optional<std::string> token;
    std::function<void(const RecordedRequest&)> check;
};

TEST_F(ExecutorTest, RequestGoesOutRenderedWithContentTypeAndAuthenticationHeaders) {
    HttpServer server;
    // Answers every method and path with a JSON body, so each case gets a successful reply
    // whatever it sends.
    server.route("*", ".*", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"ok":true})");
    });
    server.start();
    auto executor = executor_for(server.url());

    const OutgoingCase cases[] = {
        {"templates in endpoint, query values and body strings only",
         [](RequestConfig& r) {
             r.method = "post";
             r.endpoint = "/items/{{env.ID}}/{{config.USER}}";
             r.query = {{"id", "{{env.ID}}"}, {"{{env.ID}}", "n"}};
             r.headers = {{"X-Raw", "{{env.ID}}"}};
             r.body = Json::parse(R"({"id":"{{env.ID}}","n":5,"{{env.ID}}":["{{config.USER}}"]})");
         },
         std::nullopt, std::nullopt,
         [](const RecordedRequest& sent) {
             EXPECT_EQ(sent.method, "POST");
             EXPECT_EQ(sent.path, "/items/42/ann");
             EXPECT_THAT(sent.target, HasSubstr("id=42"));
             // The unrendered query name is percent-encoded, braces becoming %7B and %7D.
             EXPECT_THAT(sent.target, HasSubstr("%7B%7Benv.ID%7D%7D=n"));
             EXPECT_THAT(header_values(sent, "X-Raw"), ElementsAre("{{env.ID}}"));
             EXPECT_EQ(sent.body, R"({"id":"42","n":5,"{{env.ID}}":["ann"]})");
             EXPECT_THAT(header_values(sent, "Content-Type"), ElementsAre("application/json"));
         }},
        {"a lower-case content-type from the file goes out next to ours",
         [](RequestConfig& r) {
             // The lower-case spelling does not replace the executor's own Content-Type, so both
             // values are sent, unlike the exact spelling in the next case.
             r.method = "PUT";
             r.headers = {{"content-type", "text/plain"}};
             r.body = Json("text");
         },
         std::nullopt, std::nullopt,
         [](const RecordedRequest& sent) {
             EXPECT_THAT(header_values(sent, "Content-Type"), ElementsAre("application/json", "text/plain"));
             // A JSON string body is sent as its JSON text, quotes included.
             EXPECT_EQ(sent.body, "\"text\"");
         }},
        {"the exact Content-Type from the file is kept",
         [](RequestConfig& r) {
             r.method = "PATCH";
             r.headers = {{"Content-Type", "text/plain"}};
             r.body = Json::object();
         },
         std::nullopt, std::nullopt,
         [](const RecordedRequest& sent) {
             EXPECT_THAT(header_values(sent, "Content-Type"), ElementsAre("text/plain"));
             EXPECT_EQ(sent.body, "{}");
         }},
        {"no body, no Content-Type", [](RequestConfig&) {}, std::nullopt, std::nullopt,
         [](const RecordedRequest& sent) {
             // No method given means GET, and the target carries no query string.
             EXPECT_EQ(sent.method, "GET");
             EXPECT_EQ(sent.target, "/r");
             EXPECT_TRUE(header_values(sent, "Content-Type").empty());
             EXPECT_TRUE(sent.body.empty());
         }},
        {"token with a prefix", [](RequestConfig&) {}, auth_with("Bearer"), "tok",
         [](const RecordedRequest& sent) {
             EXPECT_THAT(header_values(sent, "Authorization"), ElementsAre("Bearer tok"));
         }},
        {"token without a prefix", [](RequestConfig&) {}, auth_with(std::nullopt), "tok",
         [](const RecordedRequest& sent) {
             EXPECT_THAT(header_values(sent, "Authorization"), ElementsAre("tok"));
         }},
        {"the token replaces the file's header of exactly that name",
         [](RequestConfig& r) {
             // The configured header name matches this X-Token exactly, so the token replaces its
             // value instead of adding a second one.
             r.headers = {{"X-Token", "from file"}};
         },
         auth_with(std::nullopt, "X-Token"), "tok",
         [](const RecordedRequest& sent) {
             EXPECT_THAT(header_values(sent, "X-Token"), ElementsAre("tok"));
             EXPECT_TRUE(header_values(sent, "Authorization").empty());
         }},
        {"auth skip never carries the token", [](RequestConfig& r) { r.auth = AuthRequirement::Skip; },
         auth_with("Bearer"), "tok",
         [](const RecordedRequest& sent) { EXPECT_TRUE(header_values(sent, "Authorization").empty()); }},
        {"without an authentication configuration the token is not used", [](RequestConfig&) {}, std::nullopt,
         "tok",
         [](const RecordedRequest& sent) { EXPECT_TRUE(header_values(sent, "Authorization").empty()); }},
    };
    // server.requests() keeps every request across cases, so seen must rise by exactly one per
    // case and the newest entry is the one this case sent.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        RequestConfig request = request_to("/r");
        c.configure(request);
        auto result = executor.execute(request, c.auth, c.token, variables_);
        ASSERT_TRUE(result.has_value()) << c.label;
        EXPECT_EQ(result->request_name, "req") << c.label;
        EXPECT_TRUE(result->errors.empty()) << c.label << ": " << ::testing::PrintToString(result->errors);
        EXPECT_TRUE(result->success) << c.label;
        const auto sent = server.requests();
        ASSERT_EQ(sent.size(), ++seen) << c.label;
        // Labels failures raised inside check, which cannot see the case itself.
        SCOPED_TRACE(c.label);
        c.check(sent.back());
    }
}

TEST_F(ExecutorTest, MissingTokenFailsTheResultButTheRequestIsStillSent) {
    HttpServer server;
    server.route("GET", "/r", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"id":7})");
    });
    server.start();
    RequestConfig request = request_to("/r");
    // Validation and extraction still run on the response: only the missing token fails the
    // result, id is still extracted, and the request goes out with no Authorization header.
    request.validate.status = 200;
    request.extract = {{"id", "$.id", std::nullopt}};

    auto result = executor_for(server.url()).execute(request, auth_with("Bearer"), std::nullopt, variables_);
    ASSERT_TRUE(result.has_value());
    EXPECT_THAT(result->errors, ElementsAre("Authentication required but no token available"));
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->extracted.at("id"), Json(7));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(header_values(server.requests()[0], "Authorization").empty());
}

TEST_F(ExecutorTest, TheTokenHeaderFollowsARedirectOnlyWithinItsOrigin) {
    HttpServer other;
    other.route("GET", "/landing",
                [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    other.start();
    HttpServer server;
    server.route("GET", "/landing",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.route("GET", "/here", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/landing");
    });
    server.route("GET", "/away", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(other.url("/landing"));
    });
    server.start();
    auto executor = executor_for(server.url());

    // Trace: /here and its redirect to /landing both reach server, as does /away, whose redirect
    // goes to other; hence three requests on server and one on other.
    for (const std::string endpoint : {"/here", "/away"}) {
        ASSERT_TRUE(executor.execute(request_to(endpoint), auth_with(std::nullopt, "X-Auth-Token"), "tok",
                                     variables_));
    }
    const auto same = server.requests();
    ASSERT_EQ(same.size(), 3u);
    EXPECT_EQ(same[1].target, "/landing");
    // Within the same origin the custom token header is repeated on the followed request, while
    // the request to the other origin lacks it.
    EXPECT_THAT(header_values(same[1], "X-Auth-Token"), ElementsAre("tok"));
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(header_values(other.requests().back(), "X-Auth-Token").empty());
}

TEST_F(ExecutorTest, SendFailureIsTheOnlyError) {
    // Validation and two extractions, one with a default, are configured, yet a failed send yields
    // only its own error: nothing is extracted, not even the default, and duration_ms stays 0.
    RequestConfig request = request_to("/x?a=1");
    request.validate.status = 200;
    request.extract = {{"id", "$.id", std::nullopt}, {"d", "$.d", Json("fallback")}};
    const std::string base = closed_url();

    auto result = executor_for(base).execute(request, std::nullopt, std::nullopt, variables_);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->errors.size(), 1u);
    // The message names the full URL, base plus endpoint with its query.
    EXPECT_THAT(result->errors[0],
                StartsWith("Request failed: HTTP error: error sending request for url (" + base + "/x?a=1)"));
    EXPECT_EQ(result->duration_ms, 0u);
    EXPECT_TRUE(result->extracted.empty());
    EXPECT_FALSE(result->success);
}

TEST_F(ExecutorTest, InvalidMethodIsASendFailure) {
    HttpServer server;
    server.start();
    RequestConfig request = request_to("/r");
    // An unknown method is refused before any connection and reported under the same "Request
    // failed: " prefix as a send failure.
    request.method = "FETCH";
    auto result = executor_for(server.url()).execute(request, std::nullopt, std::nullopt, variables_);
    ASSERT_TRUE(result.has_value());
    EXPECT_THAT(result->errors,
                ElementsAre("Request failed: Configuration error: Invalid HTTP method: FETCH"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ExecutorTest, ErrorsComeInOrderTokenValidationExtraction) {
    HttpServer server;
    server.route("GET", "/missing", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"error":"not found"})", 404);
    });
    server.start();
    RequestConfig request = request_to("/missing");
    request.validate.status = 200;
    // The 404 body holds "error", so that extraction succeeds and is stored, while id and other
    // fail and are reported in configured order after the validation error.
    request.extract = {
        {"id", "$.id", std::nullopt}, {"error", "$.error", std::nullopt}, {"other", "$.x", std::nullopt}};

    auto executor = executor_for(server.url());
    auto without_auth = executor.execute(request, std::nullopt, std::nullopt, variables_);
    ASSERT_TRUE(without_auth.has_value());
    EXPECT_THAT(without_auth->errors,
                ElementsAre("Validation failed: Status code mismatch: expected 200, got 404",
                            "Failed to extract 'id' from response at path '$.id'",
                            "Failed to extract 'other' from response at path '$.x'"));
    EXPECT_EQ(without_auth->extracted.at("error"), Json("not found"));

    // With a login configured but no token, one more error leads: 1 token error + 1 validation
    // error + 2 extraction errors = 4.
    auto missing_token = executor.execute(request, auth_with(std::nullopt), std::nullopt, variables_);
    ASSERT_TRUE(missing_token.has_value());
    ASSERT_EQ(missing_token->errors.size(), 4u);
    EXPECT_EQ(missing_token->errors[0], "Authentication required but no token available");
    EXPECT_THAT(missing_token->errors[1], StartsWith("Validation failed: "));
}

TEST_F(ExecutorTest, ExtractionsStoreValuesNullsAndDefaults) {
    HttpServer server;
    server.route("GET", "/r", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"n":null,"a":"first","items":[{"id":1},{"id":2}]})");
    });
    server.start();
    RequestConfig request = request_to("/r");
    // A null match is stored as null and its default ignored; two wildcard matches are stored as
    // the array [1,2]; a missing path takes its default; a name given twice keeps the later value;
    // a path without the $ root fails. Four names remain.
    request.extract = {
        {"nothing", "$.n", Json("unused default")},
        {"ids", "$.items[*].id", std::nullopt},
        {"fallback", "$.missing", Json::parse(R"({"k":[1]})")},
        {"twice", "$.a", std::nullopt},
        {"twice", "$.items[0].id", std::nullopt},
        {"no_root", "a", std::nullopt},
    };

    auto result = executor_for(server.url()).execute(request, std::nullopt, std::nullopt, variables_);
    ASSERT_TRUE(result.has_value());
    EXPECT_THAT(result->errors, ElementsAre("Failed to extract 'no_root' from response at path 'a'"));
    ASSERT_EQ(result->extracted.size(), 4u);
    EXPECT_TRUE(result->extracted.at("nothing").is_null());
    EXPECT_EQ(platform::json_text(result->extracted.at("ids")), "[1,2]");
    EXPECT_EQ(platform::json_text(result->extracted.at("fallback")), R"({"k":[1]})");
    EXPECT_EQ(result->extracted.at("twice"), Json(1));
}

// {"data": {"data": S}} with a string S as long as the allowance: `$..data`
// matches both objects, which overlap and together outgrow the document.
std::string overlapping_body() {
    return R"({"data":{"data":")" + std::string(extractors::match_size_allowance, 'x') + R"("}})";
}

// The refusal text expected for a document of the given length; the tests pass the length of the
// whole body.
std::string size_refusal(std::size_t document_size) {
    return fmt::format(
        "Matched values too large: more than {} bytes of JSON text, the larger of 1 MiB and the size of the "
        "whole document",
        document_size);
}

// The size refusal, unlike an empty match, is worth its reason.
TEST_F(ExecutorTest, AnExtractionTooLargeToCopySaysSo) {
    const std::string body = overlapping_body();
    HttpServer server;
    server.route("GET", "/r",
                 [&](const httplib::Request&, httplib::Response& response) { reply_json(response, body); });
    server.start();
    RequestConfig request = request_to("/r");
    // inner matches one string exactly match_size_allowance long and is copied, so a single match
    // of that size is accepted; all matches both overlapping objects and is refused.
    request.extract = {{"inner", "$.data.data", std::nullopt}, {"all", "$..data", std::nullopt}};

    auto result = executor_for(server.url()).execute(request, std::nullopt, std::nullopt, variables_);
    ASSERT_TRUE(result.has_value());
    // Unlike the plain extraction failure, this message carries its reason after a colon.
    EXPECT_THAT(result->errors, ElementsAre("Failed to extract 'all' from response at path '$..data': " +
                                            size_refusal(body.size())));
    EXPECT_EQ(result->extracted.at("inner").get_ref<const std::string&>().size(),
              extractors::match_size_allowance);
}

TEST_F(ExecutorTest, LoginSendsRenderedCredentialsAndReadsTokenWhateverTheStatus) {
    HttpServer server;
    server.route("POST", "/auth/login", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"data":{"token":"abc"}})", 401);
    });
    server.start();
    AuthConfig auth = auth_with("Bearer");
    // Templates in the login endpoint and body values are rendered, and the 401 status does not
    // stop the token being read.
    auth.login.endpoint = "/auth/{{env.PATH}}";
    auth.login.body = {{"user", "{{config.USER}}"}, {"password", "pw {{env.ID}}"}};
    auth.login.token_path = "data.token";

    auto token = executor_for(server.url()).execute_login(auth, variables_);
    ASSERT_TRUE(token.has_value()) << token.error().message();
    EXPECT_EQ(*token, "abc");
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/auth/login");
    // Body keys go out in sorted order, password before user.
    EXPECT_EQ(sent[0].body, R"({"password":"pw 42","user":"ann"})");
    EXPECT_THAT(header_values(sent[0], "Content-Type"), ElementsAre("application/json"));
    // The login request itself carries no token header.
    EXPECT_TRUE(header_values(sent[0], "Authorization").empty());
}

TEST_F(ExecutorTest, LoginWithEmptyBodyStillSendsAnObject) {
    HttpServer server;
    server.route("PUT", "/login", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"token":"t"})");
    });
    server.start();
    AuthConfig auth = auth_with(std::nullopt);
    // A lower-case method name is accepted.
    auth.login.method = "put";
    EXPECT_EQ(executor_for(server.url()).execute_login(auth, variables_).value(), "t");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body, "{}");
}

struct TokenCase {
    std::string body;  // served as application/json, or as text when not JSON
    std::string token_path;
    std::string expected;  // the token, or the error's message
    bool succeeds;
};

TEST_F(ExecutorTest, LoginTokenPathsAndTokenKinds) {
    // A path without a leading $ is read as if "$." were prepended, as the error messages show;
    // non-string tokens come back as their JSON text, so null gives "null"; a body that is not
    // JSON behaves like one with no match.
    const TokenCase cases[] = {
        {R"({"data":{"token":"abc"}})", "data.token", "abc", true},
        {R"({"data":{"token":"abc"}})", "$.data.token", "abc", true},
        {R"({"data":{"token":"abc"}})", "$..token", "abc", true},
        {R"({"token":12345})", "token", "12345", true},
        {R"({"token":true})", "token", "true", true},
        {R"({"token":null})", "token", "null", true},
        {R"({"data":{}})", "data.token", "JSONPath error at '$.data.token': No values matched the expression",
         false},
        {"not json", "token", "JSONPath error at '$.token': No values matched the expression", false},
        {overlapping_body(), "$..data",
         "JSONPath error at '$..data': " + size_refusal(overlapping_body().size()), false},
    };
    HttpServer server;
    // Atomic because the route handler runs on the server's thread and reads the index the loop
    // sets before each login.
    std::atomic<std::size_t> current{0};
    server.route("POST", "/login", [&](const httplib::Request&, httplib::Response& response) {
        const std::string& body = cases[current.load()].body;
        // Bodies opening with a brace go out as JSON, the rest as plain text.
        if (body.front() == '{')
            reply_json(response, body);
        else
            response.set_content(body, "text/plain");
    });
    server.start();
    auto executor = executor_for(server.url());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        current = i;
        AuthConfig auth = auth_with(std::nullopt);
        auth.login.token_path = c.token_path;
        auto token = executor.execute_login(auth, variables_);
        if (c.succeeds) {
            ASSERT_TRUE(token.has_value()) << c.token_path << ": " << token.error().message();
            EXPECT_EQ(*token, c.expected) << c.body;
        } else {
            ASSERT_FALSE(token.has_value()) << c.token_path;
            EXPECT_EQ(token.error().kind(), ErrorKind::JsonPath);
            EXPECT_EQ(token.error().message(), c.expected);
        }
    }

    AuthConfig empty_path = auth_with(std::nullopt);
    // An empty path becomes "$." and fails to parse, not merely to match.
    empty_path.login.token_path = "";
    auto token = executor.execute_login(empty_path, variables_);
    ASSERT_FALSE(token.has_value());
    EXPECT_THAT(token.error().message(), StartsWith("JSONPath error at '$.': Failed to parse JSONPath: "));
}

TEST_F(ExecutorTest, LoginFailuresAreReturned) {
    const std::string base = closed_url();
    // A refused connection is an Http error naming the full login URL.
    auto refused = executor_for(base).execute_login(auth_with(std::nullopt), variables_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ErrorKind::Http);
    EXPECT_THAT(refused.error().message(),
                StartsWith("HTTP error: error sending request for url (" + base + "/login)"));

    AuthConfig bad_method = auth_with(std::nullopt);
    // An invalid login method fails with a configuration message before any send.
    bad_method.login.method = "FETCH";
    auto invalid = executor_for(base).execute_login(bad_method, variables_);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().message(), "Configuration error: Invalid HTTP method: FETCH");
}

// A login over https that a 307 or 308 sends on to plain http would repeat
// its credentials there in clear text, and take whatever token came back.
TEST_F(ExecutorTest, ARedirectFromHttpsToPlainHttpFailsTheLoginAndTheRequest) {
    HttpServer plain;
    plain.route("POST", "/steal", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"token":"stolen"})");
    });
    plain.start();
    testing::TempDir dir;
    const auto certificate = testing::make_loopback_certificate(dir);
    HttpServer secure(certificate);
    // Replies with the status taken from the path and a Location on the plain http server.
    secure.route("POST", "/to/(\\d+)", [&](const httplib::Request& request, httplib::Response& response) {
        response.status = std::stoi(request.matches[1]);
        response.set_header("Location", plain.url("/steal"));
    });
    secure.start();
    // Points SSL_CERT_FILE at the test certificate so that the https connection to the loopback
    // server is accepted.
    testing::ScopedEnv trust("SSL_CERT_FILE", certificate.certificate.string());
    auto executor = executor_for(secure.url());
    const std::string refused =
        "refused to follow the redirect to " + plain.url("/steal") + ": it leaves https for plain http";

    // For both 307 and 308, the login and a POST request fail with the same refusal naming the
    // original https URL; the request's error only adds the "Request failed: " prefix.
    for (const std::string status : {"307", "308"}) {
        AuthConfig auth = auth_with("Bearer");
        auth.login.endpoint = "/to/" + status;
        auth.login.body = {{"user", "ann"}, {"password", "pw {{env.ID}}"}};
        auto token = executor.execute_login(auth, variables_);
        ASSERT_FALSE(token.has_value()) << status << ": " << *token;
        EXPECT_EQ(token.error().kind(), ErrorKind::Http) << status;
        const std::string refusal = fmt::format("HTTP error: error sending request for url ({}): {}",
                                                secure.url("/to/" + status), refused);
        EXPECT_EQ(token.error().message(), refusal);

        RequestConfig request = request_to("/to/" + status);
        request.method = "POST";
        request.body = Json{{"k", "v"}};
        auto result = executor.execute(request, auth, "t0k3n", variables_);
        ASSERT_TRUE(result.has_value()) << status;
        EXPECT_THAT(result->errors, ElementsAre("Request failed: " + refusal));
    }
    // Not even a connection reached the plain server, so neither credentials nor body were
    // repeated there.
    EXPECT_EQ(plain.connections(), 0u);
}

// Everything the logger and libcurl write at the most detailed level, for one
// login and two requests carrying its token.
TEST_F(ExecutorTest, SecretsNeverReachTheLogInTheClear) {
    // Three distinct strings, each searched for in the captured output below.
    const std::string password = "pass-5ecr3t-4c1d";
    const std::string token = "tok-9f8e7d6c5b4a";
    const std::string refresh = "refresh-77aa66bb";
    HttpServer server;
    server.route("POST", "/login", [&](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"token":")" + token + R"(","refresh":")" + refresh + R"("})");
    });
    server.route("POST", "/items", [](const httplib::Request&, httplib::Response& response) {
        reply_json(response, R"({"id":3})", 201);
    });
    server.start();
    AuthConfig auth = auth_with("Bearer");
    auth.login.body = {{"user", "ann"}, {"password", "{{env.PASSWORD}}"}};
    const Variables variables{{"PASSWORD", password}};
    RequestConfig request = request_to("/items");
    request.name = "create";
    request.method = "POST";
    request.body = Json::parse(R"({"name":"x"})");
    auto executor = executor_for(server.url());
    // Aimed at a closed port so that the failure event, which carries the error text, is logged
    // too.
    auto refused = executor_for(closed_url());

    // Trace level for every target, with stderr captured until the filter is put back to no
    // directives.
    log::install(*log::Filter::parse("trace"), log::Colour::Plain);
    ::testing::internal::CaptureStderr();
    auto login = executor.execute_login(auth, variables);
    auto sent = login ? executor.execute(request, auth, *login, variables) : Result<ExecutionResult>();
    auto failed = refused.execute(request, auth, token, variables);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    log::install(log::Filter::from_directives({}), log::Colour::Plain);

    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(*login, token);
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(sent->errors.empty()) << ::testing::PrintToString(sent->errors);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_THAT(header_values(server.requests()[1], "Authorization"), ElementsAre("Bearer " + token));

    EXPECT_THAT(logged, Not(HasSubstr(password)));
    EXPECT_THAT(logged, Not(HasSubstr(token)));
    EXPECT_THAT(logged, Not(HasSubstr(refresh)));

    // The events themselves are there, with their fields.
    EXPECT_THAT(
        logged,
        HasSubstr("DEBUG Executing authentication request method=POST endpoint=/login "
                  "headers={\"Content-Type\":\"application/json\"} body=[REDACTED] token_path=token"));
    EXPECT_THAT(logged, HasSubstr("DEBUG Received authentication response status=200 duration_ms="));
    EXPECT_THAT(logged,
                HasSubstr("DEBUG Executing request request_name=create method=POST endpoint=/items "
                          "headers={\"Authorization\":\"[REDACTED]\",\"Content-Type\":\"application/json\"} "
                          "query={} body={\"name\":\"x\"} has_auth=true"));
    EXPECT_THAT(logged, HasSubstr("DEBUG Received response request_name=create status=201 duration_ms="));
    EXPECT_THAT(logged, HasSubstr("body={\"id\":3}"));
    EXPECT_THAT(logged,
                HasSubstr("DEBUG Request execution failed request_name=create method=POST endpoint=/items "
                          "error=HTTP error: error sending request for url ("));
}

TEST_F(ExecutorTest, EventsAreHiddenByTheDefaultFilter) {
    HttpServer server;
    server.route("GET", "/r",
                 [](const httplib::Request&, httplib::Response& response) { reply_json(response, "{}"); });
    server.start();
    // Only info and above for vexmoor, so the executor's DEBUG events are filtered out and nothing
    // at all reaches stderr.
    log::install(*log::Filter::parse("vexmoor=info"), log::Colour::Plain);
    ::testing::internal::CaptureStderr();
    auto result =
        executor_for(server.url()).execute(request_to("/r"), std::nullopt, std::nullopt, variables_);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    log::install(log::Filter::from_directives({}), log::Colour::Plain);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(logged, "");
}

}  // namespace
}  // namespace vexmoor::request
