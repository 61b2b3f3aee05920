/*
 * Checks what the string parsers put into ProjectConfig, AuthConfig and RequestConfig when the
 * YAML is valid. It covers defaults for absent keys, how scalars become text, numbers or JSON,
 * which value each enumeration word selects, and how aliases and repeated keys resolve. parsed()
 * unwraps each Result, so a failed parse is reported and the test goes on against a default
 * record. The operator test passes parsed rules to request::validate and tells each check by its
 * message. The last test builds one document from many one-line cases and checks that each value
 * lands in its own member.
 */
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/auth.hpp"
#include "config/project.hpp"
#include "config/request.hpp"
#include "platform/json.hpp"
#include "request/validator.hpp"

namespace vexmoor::config {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Unwraps a Result: on an error it records a non-fatal failure carrying the message and returns a
// default-constructed T, so the test keeps running and its later checks report against default
// values. T must be default-constructible and copyable.
template <typename T>
T parsed(const Result<T>& result) {
    if (!result) ADD_FAILURE() << result.error().message();
    return result ? *result : T{};
}

// The leading comment, and keys the project record does not have (headers, with its nested mapping
// and list), are passed over without error.
TEST(ProjectRecordTest, ReadsKeysAndSkipsForeignOnes) {
    const ProjectConfig config =
        parsed(parse_project_config("# starter project\n"
                                    "name: 123\n"
                                    "base_url: http://127.0.0.1:8080\n"
                                    "timeout: 0x1e\n"
                                    "headers:\n"
                                    "  Accept: application/json\n"
                                    "  nested: {deep: [1, 2, {x: y}]}\n"
                                    "variables:\n"
                                    "  port: 5\n"
                                    "  flag: true\n"
                                    "  nothing: ~\n"
                                    "  empty:\n"
                                    "  port: '6'\n"));
    // A scalar that looks like a number is kept as text when the member is a string.
    EXPECT_EQ(config.name, "123");
    EXPECT_EQ(config.base_url, "http://127.0.0.1:8080");
    // 0x1e is hexadecimal for 30, so the unsigned timeout accepts hex.
    EXPECT_EQ(config.timeout, 30u);
    // Variables is a map sorted by key. Every value is kept as its raw text: true becomes "true",
    // ~ stays "~", an empty value is "", and the repeated port keeps its last value, '6'.
    EXPECT_THAT(config.variables, ElementsAre(Pair("empty", ""), Pair("flag", "true"), Pair("nothing", "~"),
                                              Pair("port", "6")));
}

// An empty value for name reads as an empty string, not an error, and an empty variables key gives
// an empty map.
TEST(ProjectRecordTest, DefaultsAndEmptyValues) {
    const ProjectConfig config = parsed(parse_project_config("name:\nbase_url: u\nvariables:\n"));
    EXPECT_EQ(config.name, "");
    // With no timeout key the default of 30 applies.
    EXPECT_EQ(config.timeout, 30u);
    EXPECT_TRUE(config.variables.empty());

    // The whole document may be one flow mapping, and a leading + is accepted on the timeout.
    EXPECT_EQ(parsed(parse_project_config("{name: a, base_url: b, timeout: +7}")).timeout, 7u);
    // 0b11 is binary for 3.
    EXPECT_EQ(parsed(parse_project_config("name: a\nbase_url: b\ntimeout: 0b11\n")).timeout, 3u);
    // The largest 64-bit unsigned value is accepted; one more is refused, as the timeout messages
    // show.
    EXPECT_EQ(parsed(parse_project_config("name: a\nbase_url: b\ntimeout: 18446744073709551615\n")).timeout,
              18446744073709551615u);
}

// Only type and the login endpoint are given, so every other login member shows its default.
TEST(AuthRecordTest, LoginDefaults) {
    const AuthConfig config = parsed(parse_auth_config("type: oauth2\nlogin:\n  endpoint: /login\n"));
    EXPECT_EQ(config.type, AuthType::Oauth2);
    EXPECT_EQ(config.login.endpoint, "/login");
    EXPECT_EQ(config.login.method, "POST");
    EXPECT_EQ(config.login.token_path, "token");
    EXPECT_EQ(config.login.header_name, "Authorization");
    EXPECT_TRUE(config.login.body.empty());
    EXPECT_EQ(config.login.header_prefix, std::nullopt);
    EXPECT_EQ(config.login.expires_in, std::nullopt);
    // With no prefix the header value is the token unchanged.
    EXPECT_EQ(config.get_header_value("t"), "t");
}

// Every login key set at once, each to a value other than its default.
TEST(AuthRecordTest, EveryLoginKey) {
    const AuthConfig config =
        parsed(parse_auth_config("type: api_key\n"
                                 "login:\n"
                                 "  endpoint: /auth/{{env.TENANT}}\n"
                                 "  method: PUT\n"
                                 "  body:\n"
                                 "    username: \"{{env.USER}}\"\n"
                                 "    pin: 0042\n"
                                 "  token_path: data.token\n"
                                 "  header_name: X-Key\n"
                                 "  header_prefix: Bearer\n"
                                 "  expires_in: 3600\n"));
    EXPECT_EQ(config.type, AuthType::ApiKey);
    EXPECT_EQ(config.login.method, "PUT");
    // Login body values stay text: 0042 keeps its leading zeros, and the placeholder braces are
    // not expanded.
    EXPECT_THAT(config.login.body, ElementsAre(Pair("pin", "0042"), Pair("username", "{{env.USER}}")));
    EXPECT_EQ(config.login.token_path, "data.token");
    EXPECT_EQ(config.login.header_name, "X-Key");
    EXPECT_EQ(config.login.expires_in, 3600u);
    // A present prefix is joined to the token with one space.
    EXPECT_EQ(config.get_header_value("t"), "Bearer t");
}

// Each of the four type words; the quoted 'jwt' selects the same value as the plain word.
TEST(AuthRecordTest, EveryAuthTypeValue) {
    const std::pair<const char*, AuthType> cases[] = {
        {"bearer_token", AuthType::BearerToken},
        {"oauth2", AuthType::Oauth2},
        {"api_key", AuthType::ApiKey},
        {"'jwt'", AuthType::Jwt},
    };
    for (const auto& [word, type] : cases)
        EXPECT_EQ(parsed(parse_auth_config(std::string("type: ") + word + "\nlogin: {endpoint: /l}\n")).type,
                  type)
            << word;
}

// A quoted empty string is a present, empty prefix, while ~, null and an empty value leave the
// prefix absent, like a missing key. A quoted "~" is the text ~.
TEST(AuthRecordTest, HeaderPrefixPresentEmptyDiffersFromAbsent) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  header_prefix: \"\"\n", std::string()},
        {"  header_prefix: ''\n", std::string()},
        {"  header_prefix: ~\n", std::nullopt},
        {"  header_prefix: null\n", std::nullopt},
        {"  header_prefix:\n", std::nullopt},
        {"  header_prefix: \"~\"\n", std::string("~")},
        {"", std::nullopt},
    };
    for (const auto& [line, prefix] : cases) {
        const AuthConfig config =
            parsed(parse_auth_config(std::string("type: jwt\nlogin:\n  endpoint: /l\n") + line));
        EXPECT_EQ(config.login.header_prefix, prefix) << line;
        // A present empty prefix still adds the space, so the token comes out as " t"; only an
        // absent prefix gives the bare token.
        EXPECT_EQ(config.get_header_value("t"), prefix ? *prefix + " t" : "t") << line;
    }
}

// Only the two required keys, so every other member must show its default: method GET, auth
// Required, the optional members absent and the collections empty.
TEST(RequestRecordTest, NameAndEndpointAloneGiveTheDefaults) {
    const RequestConfig request = parsed(parse_request_config("name: list\nendpoint: /items\n"));
    EXPECT_EQ(request.name, "list");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.endpoint, "/items");
    EXPECT_TRUE(request.headers.empty());
    EXPECT_TRUE(request.query.empty());
    EXPECT_EQ(request.body, std::nullopt);
    EXPECT_EQ(request.auth, AuthRequirement::Required);
    EXPECT_EQ(request.validate.status, std::nullopt);
    EXPECT_TRUE(request.validate.body.empty());
    EXPECT_EQ(request.validate.response_time_ms, std::nullopt);
    EXPECT_TRUE(request.extract.empty());
    EXPECT_TRUE(request.depends_on.empty());
}

// Every request key at once, plus a key the record does not have, which is passed over.
TEST(RequestRecordTest, EveryKey) {
    const RequestConfig request =
        parsed(parse_request_config("description: ignored, like any key the record does not have\n"
                                    "name: create\n"
                                    "method: POST\n"
                                    "endpoint: /items/{{config.id}}\n"
                                    "headers:\n"
                                    "  X-Count: 5\n"
                                    "  X-Count: 6\n"
                                    "query: {page: '2'}\n"
                                    "body: {b: 1, a: [x]}\n"
                                    "auth: skip\n"
                                    "validate:\n"
                                    "  status: 201\n"
                                    "  response_time_ms: 500\n"
                                    "  body:\n"
                                    "    - path: $.id\n"
                                    "      operator: exists\n"
                                    "    - {path: $.count, operator: greater_than_or_equal, value: 200}\n"
                                    "    - path: $.code\n"
                                    "      operator: equals\n"
                                    "      value: \"200\"\n"
                                    "    - path: $.name\n"
                                    "      operator: matches\n"
                                    "      value: ~\n"
                                    "extract:\n"
                                    "  - name: id\n"
                                    "    path: $.id\n"
                                    "    default: 0\n"
                                    "  - name: token\n"
                                    "    path: $.token\n"
                                    "depends_on: [login, setup]\n"));
    EXPECT_EQ(request.name, "create");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.endpoint, "/items/{{config.id}}");
    // The repeated header keeps its last value, and the number 6 is kept as the text "6".
    EXPECT_THAT(request.headers, ElementsAre(Pair("X-Count", "6")));
    EXPECT_THAT(request.query, ElementsAre(Pair("page", "2")));
    ASSERT_TRUE(request.body);
    // json_text prints keys sorted and without spaces, so {b: 1, a: [x]} comes out as
    // {"a":["x"],"b":1}.
    EXPECT_EQ(platform::json_text(*request.body), R"({"a":["x"],"b":1})");
    EXPECT_EQ(request.auth, AuthRequirement::Skip);
    EXPECT_EQ(request.validate.status, 201);
    EXPECT_EQ(request.validate.response_time_ms, 500u);
    ASSERT_EQ(request.validate.body.size(), 4u);
    EXPECT_EQ(request.validate.body[0].path, "$.id");
    EXPECT_EQ(request.validate.body[0].op, ValidationOperator::Exists);
    // A rule written without a value has none.
    EXPECT_EQ(request.validate.body[0].value, std::nullopt);
    EXPECT_EQ(request.validate.body[1].op, ValidationOperator::GreaterThanOrEqual);
    // An unquoted 200 becomes a JSON number, while the quoted "200" in the next rule stays a JSON
    // string.
    EXPECT_EQ(platform::json_text(request.validate.body[1].value.value()), "200");
    EXPECT_EQ(platform::json_text(request.validate.body[2].value.value()), "\"200\"");
    EXPECT_EQ(request.validate.body[3].op, ValidationOperator::Matches);
    // A value of ~ leaves the operand absent rather than holding JSON null.
    EXPECT_EQ(request.validate.body[3].value, std::nullopt);
    ASSERT_EQ(request.extract.size(), 2u);
    EXPECT_EQ(request.extract[0].name, "id");
    EXPECT_EQ(request.extract[0].path, "$.id");
    // The default 0 is kept as a JSON number; the second extraction gives none and has no default.
    EXPECT_EQ(platform::json_text(request.extract[0].default_value.value()), "0");
    EXPECT_EQ(request.extract[1].default_value, std::nullopt);
    EXPECT_THAT(request.depends_on, ElementsAre("login", "setup"));
}

// Each operator word as the validator then applies it: a body the rule
// accepts, and one it refuses with that check's own message, which no other
// operator gives, so a word read as another operator fails here.
TEST(RequestRecordTest, EachOperatorWordSelectsTheCheckOfThatName) {
    // One operator word with its operand, a body the rule accepts, and a body it refuses with the
    // expected message.
    struct Case {
        const char* word;
        const char* value;  // the rule's operand as YAML; "" for none
        const char* accepted;
        const char* refused;
        const char* refusal;
    };
    const Case cases[] = {
        {"exists", "", R"({"v":1})", R"({})", "Expected field '$.v' to exist"},
        {"not_exists", "", R"({})", R"({"v":1})", "Expected field '$.v' to not exist"},
        {"equals", "2", R"({"v":2})", R"({"v":3})", "Value mismatch at '$.v': expected 2, got 3"},
        {"not_equals", "2", R"({"v":3})", R"({"v":2})", "Value at '$.v' should not equal 2"},
        {"contains", "b", R"({"v":["b"]})", R"({"v":["c"]})", R"(Value at '$.v' does not contain '"b"')"},
        {"greater_than", "2", R"({"v":3})", R"({"v":2})", "Value at '$.v' (2) is not greater than 2"},
        {"less_than", "2", R"({"v":1})", R"({"v":2})", "Value at '$.v' (2) is not less than 2"},
        {"greater_than_or_equal", "2", R"({"v":2})", R"({"v":1})",
         "Value at '$.v' (1) is not greater than or equal to 2"},
        {"less_than_or_equal", "2", R"({"v":2})", R"({"v":3})",
         "Value at '$.v' (3) is not less than or equal to 2"},
        {"matches", "^a", R"({"v":"ab"})", R"({"v":"ba"})", "Value at '$.v' does not match pattern '^a'"},
    };
    // The validator's messages for a body, "" when it passes.
    const auto outcome = [](const RequestConfig& request, const char* body) {
        // The first argument holds 200, the parsed body and 10; the request sets no status or time
        // rule, so only the body rule can fail.
        const auto checked = request::validate({200, platform::Json::parse(body), 10}, request);
        // An empty string stands for a pass; otherwise the error's detail text is compared.
        return checked ? std::string() : checked.error().detail();
    };
    for (const auto& c : cases) {
        // A non-empty operand string adds a value key to the flow mapping; an empty one leaves the
        // rule without a value.
        const std::string value = *c.value ? std::string(", value: ") + c.value : "";
        // The rule is written as one flow mapping on the fifth line, under validate.body.
        const RequestConfig request =
            parsed(parse_request_config(std::string("name: a\nendpoint: /a\nvalidate:\n  body:\n"
                                                    "    - {path: $.v, operator: ") +
                                        c.word + value + "}\n"));
        EXPECT_EQ(outcome(request, c.accepted), "") << c.word;
        EXPECT_EQ(outcome(request, c.refused), c.refusal) << c.word;
    }
}

// An empty value for each collection, for validate and for body reads as empty or absent, not as
// an error; validate with nothing under it has no status.
TEST(RequestRecordTest, EmptyCollectionsReadAsEmpty) {
    const RequestConfig request = parsed(parse_request_config(
        "name: a\nendpoint: /a\nheaders:\nquery:\nvalidate:\nextract:\ndepends_on:\nbody:\n"));
    EXPECT_TRUE(request.headers.empty());
    EXPECT_TRUE(request.query.empty());
    EXPECT_TRUE(request.validate.body.empty());
    EXPECT_EQ(request.validate.status, std::nullopt);
    EXPECT_TRUE(request.extract.empty());
    EXPECT_TRUE(request.depends_on.empty());
    EXPECT_EQ(request.body, std::nullopt);
}

// The JSON text of a request's body, or "absent".
std::string body_of(const std::string& yaml_body) {
    // The case text is appended straight after body:, so each one starts with a space or a
    // newline.
    const auto request = parse_request_config("name: a\nendpoint: /a\nbody:" + yaml_body + "\n");
    // A parse error is returned as its message, so a failing case shows that error in the
    // comparison.
    if (!request) return request.error().message();
    return request->body ? platform::json_text(*request->body) : "absent";
}

// Each case pairs a YAML body with the JSON text it must become. Null in three spellings leaves
// the body absent, while nulls inside a list become JSON null. A repeated key keeps its last
// value, and non-string keys become text. Only three spellings of each boolean count. Hex, octal,
// binary and signed integers are converted, but leading zeros and underscores stay text, and
// infinities and NaN print as null.
TEST(RequestRecordTest, BodyConversionToJson) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "absent"},
        {" ~", "absent"},
        {" null", "absent"},
        {" Null", "absent"},
        {" NULL", "absent"},
        {" 'null'", "\"null\""},
        {" hello", "\"hello\""},
        {" .nan", "null"},
        {" [~, null, '']", "[null,null,\"\"]"},
        {" {b: 1, a: 2}", "{\"a\":2,\"b\":1}"},
        {" {a: 1, a: 2}", "{\"a\":2}"},
        {" {1: one, true: yes, ~: nothing}", "{\"1\":\"one\",\"true\":\"yes\",\"~\":\"nothing\"}"},
        {" [true, True, TRUE, false, False, FALSE, tRUE]", "[true,true,true,false,false,false,\"tRUE\"]"},
        {" [0, 7, +7, -7, -0, 0123, 00, 0x10, 0xfF, 0o17, 0b101, -0x10, 1_000, 0x, 0o8]",
         "[0,7,7,-7,0,\"0123\",\"00\",16,255,15,5,-16,\"1_000\",\"0x\",\"0o8\"]"},
        {" [18446744073709551615, -9223372036854775808]", "[18446744073709551615,-9223372036854775808]"},
        {" [1.0, -2.5, .5, 1., 1e3, 2E-2, +1.5e+2, 01.5, 1e, e3, 1.2.3]",
         "[1.0,-2.5,0.5,1.0,1000.0,0.02,150.0,1.5,\"1e\",\"e3\",\"1.2.3\"]"},
        {" [.inf, -.Inf, +.INF, .NaN, .NAN, .nAn, inf, nan]",
         "[null,null,null,null,null,\".nAn\",\"inf\",\"nan\"]"},
        {" 1234567890123456789012345678901234567890", "1.2345678901234568e39"},
        {" -1234567890123456789012345678901234567890", "-1.2345678901234568e39"},
        {" 1" + std::string(400, '0'), "null"},
        {" \"0x10\"", "\"0x10\""},
        {" '1.0'", "\"1.0\""},
        {" !!str 5", "\"5\""},
        {" |\n  5\n  true", "\"5\\ntrue\\n\""},
        {" >-\n  folded\n  text", "\"folded text\""},
        {" &shared {k: v}\nextra: [*shared]", "{\"k\":\"v\"}"},
        {"\n  outer:\n    inner: [1, {deep: ~}]", "{\"outer\":{\"inner\":[1,{\"deep\":null}]}}"},
    };
    // The label repeats the body line, so a failure shows the case's input.
    for (const auto& [yaml_body, json] : cases) EXPECT_EQ(body_of(yaml_body), json) << "body:" << yaml_body;
}

// Non-negative integers are stored as unsigned, negative ones as signed and 1.0 as a float; the
// two extremes are kept exactly.
TEST(RequestRecordTest, NumberKindsAreKept) {
    const auto request = parse_request_config(
        "name: a\nendpoint: /a\nbody: [1, -1, 1.0, 18446744073709551615, -9223372036854775808]\n");
    ASSERT_TRUE(request) << request.error().message();
    const platform::Json& body = *request->body;
    EXPECT_TRUE(body[0].is_number_unsigned());
    EXPECT_TRUE(body[1].is_number_integer() && !body[1].is_number_unsigned());
    EXPECT_TRUE(body[2].is_number_float());
    EXPECT_EQ(body[3].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(body[4].get<std::int64_t>(), INT64_MIN);
}

// An anchor set on a key the record does not have (defaults) can still be used by later keys. One
// anchor may be aliased twice, and anchors inside the body work too.
TEST(RequestRecordTest, AliasesReadAsTheNodeTheyName) {
    const RequestConfig request =
        parsed(parse_request_config("defaults: &headers {Accept: application/json}\n"
                                    "name: &name aliased\n"
                                    "endpoint: /a\n"
                                    "headers: *headers\n"
                                    "depends_on: [*name, *name]\n"
                                    "body: {first: &item [1, 2], second: *item}\n"));
    EXPECT_THAT(request.headers, ElementsAre(Pair("Accept", "application/json")));
    EXPECT_THAT(request.depends_on, ElementsAre("aliased", "aliased"));
    EXPECT_EQ(platform::json_text(request.body.value()), R"({"first":[1,2],"second":[1,2]})");
}

// One line of a record's YAML giving its key a value no other key has, and
// the member that value must land in, shown as text.
template <typename Record>
struct MemberCase {
    // One YAML line; its indentation places the key inside the mapping opened by an earlier line.
    const char* line;
    // Reads the member back as text, so every record type can be compared the same way.
    std::function<std::string(const Record&)> member;
    // The text the member must show; each value is unique, so a value landing in the wrong member
    // shows as a mismatch.
    const char* shown;
};

// Joins the lines in order, one per line, so the cases together form a single document.
template <typename Record>
std::string document_of(const std::vector<MemberCase<Record>>& cases) {
    std::string text;
    // Lines such as login: or validate: only open a nested mapping; their cases read nothing and
    // expect the empty string.
    for (const auto& c : cases) text += std::string(c.line) + "\n";
    return text;
}

// Checks each case against the one parsed record; ASSERT_TRUE returns only from this helper,
// skipping the checks when parsing failed.
template <typename Record>
void expect_each_value_in_its_member(const std::vector<MemberCase<Record>>& cases,
                                     const Result<Record>& read) {
    ASSERT_TRUE(read) << read.error().message();
    for (const auto& c : cases) EXPECT_EQ(c.member(*read), c.shown) << c.line;
}

// Flattens a map as key=value; pairs in key order, so one expected string covers both keys and
// values.
std::string entries(const std::map<std::string, std::string>& map) {
    std::string text;
    for (const auto& [key, value] : map) text += fmt::format("{}={};", key, value);
    return text;
}

// JSON text of an optional value, or absent.
std::string json_or_absent(const std::optional<platform::Json>& value) {
    return value ? platform::json_text(*value) : "absent";
}

// Decimal text of an optional number, or absent, so an unset member cannot pass as 0.
template <typename Number>
std::string number_or_absent(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : "absent";
}

// One document per record, built from its cases and parsed once, so all keys are read together, as
// in a real file.
TEST(RecordFieldsTest, EachKeyLandsInItsOwnMember) {
    using Project = MemberCase<ProjectConfig>;
    const std::vector<Project> project = {
        {"name: project-name", [](const ProjectConfig& c) { return c.name; }, "project-name"},
        {"base_url: project-url", [](const ProjectConfig& c) { return c.base_url; }, "project-url"},
        {"timeout: 41", [](const ProjectConfig& c) { return std::to_string(c.timeout); }, "41"},
        {"variables: {v: project-variable}", [](const ProjectConfig& c) { return entries(c.variables); },
         "v=project-variable;"},
    };
    expect_each_value_in_its_member(project, parse_project_config(document_of(project)));

    using Auth = MemberCase<AuthConfig>;
    // display_name gives the displayed spelling of the type, shown here as Jwt.
    const std::vector<Auth> auth = {
        {"type: jwt", [](const AuthConfig& c) { return std::string(display_name(c.type)); }, "Jwt"},
        {"login:", [](const AuthConfig&) { return std::string(); }, ""},
        {"  endpoint: login-endpoint", [](const AuthConfig& c) { return c.login.endpoint; },
         "login-endpoint"},
        {"  method: login-method", [](const AuthConfig& c) { return c.login.method; }, "login-method"},
        {"  body: {b: login-body}", [](const AuthConfig& c) { return entries(c.login.body); },
         "b=login-body;"},
        {"  token_path: login-token-path", [](const AuthConfig& c) { return c.login.token_path; },
         "login-token-path"},
        {"  header_name: login-header-name", [](const AuthConfig& c) { return c.login.header_name; },
         "login-header-name"},
        {"  header_prefix: login-header-prefix",
         [](const AuthConfig& c) { return c.login.header_prefix.value_or("absent"); }, "login-header-prefix"},
        {"  expires_in: 42", [](const AuthConfig& c) { return number_or_absent(c.login.expires_in); }, "42"},
    };
    // The login lines are indented under login:, so they parse as members of the login record.
    expect_each_value_in_its_member(auth, parse_auth_config(document_of(auth)));

    using Request = MemberCase<RequestConfig>;
    // at(0) throws when the list is empty, and the test framework reports the exception as a
    // failure, where indexing the empty list would be undefined.
    const auto rule = [](const RequestConfig& c) { return c.validate.body.at(0); };
    const auto extraction = [](const RequestConfig& c) { return c.extract.at(0); };
    // Besides the top-level keys, validate: opens the status, response time and rule lines, and
    // extract: opens the extraction lines.
    const std::vector<Request> request = {
        {"name: request-name", [](const RequestConfig& c) { return c.name; }, "request-name"},
        {"method: request-method", [](const RequestConfig& c) { return c.method; }, "request-method"},
        {"endpoint: request-endpoint", [](const RequestConfig& c) { return c.endpoint; }, "request-endpoint"},
        {"headers: {h: request-header}", [](const RequestConfig& c) { return entries(c.headers); },
         "h=request-header;"},
        {"query: {q: request-query}", [](const RequestConfig& c) { return entries(c.query); },
         "q=request-query;"},
        {"body: request-body", [](const RequestConfig& c) { return json_or_absent(c.body); },
         "\"request-body\""},
        {"auth: skip",
         [](const RequestConfig& c) {
             // Turns the enumeration into the word that selected it, so the comparison names the
             // value.
             return std::string(c.auth == AuthRequirement::Skip ? "skip" : "required");
         },
         "skip"},
        {"depends_on: [request-dependency]",
         [](const RequestConfig& c) { return c.depends_on.size() == 1 ? c.depends_on[0] : "wrong"; },
         "request-dependency"},
        {"validate:", [](const RequestConfig&) { return std::string(); }, ""},
        {"  status: 243", [](const RequestConfig& c) { return number_or_absent(c.validate.status); }, "243"},
        {"  response_time_ms: 44",
         [](const RequestConfig& c) { return number_or_absent(c.validate.response_time_ms); }, "44"},
        {"  body:", [](const RequestConfig&) { return std::string(); }, ""},
        {"    - path: rule-path", [&](const RequestConfig& c) { return rule(c).path; }, "rule-path"},
        {"      operator: contains",
         [&](const RequestConfig& c) {
             // Any operator but Contains shows as other.
             return std::string(rule(c).op == ValidationOperator::Contains ? "contains" : "other");
         },
         "contains"},
        {"      value: rule-value", [&](const RequestConfig& c) { return json_or_absent(rule(c).value); },
         "\"rule-value\""},
        {"extract:", [](const RequestConfig&) { return std::string(); }, ""},
        {"  - name: extraction-name", [&](const RequestConfig& c) { return extraction(c).name; },
         "extraction-name"},
        {"    path: extraction-path", [&](const RequestConfig& c) { return extraction(c).path; },
         "extraction-path"},
        {"    default: extraction-default",
         [&](const RequestConfig& c) { return json_or_absent(extraction(c).default_value); },
         "\"extraction-default\""},
    };
    // Parses the whole request document and checks every member against its case.
    expect_each_value_in_its_member(request, parse_request_config(document_of(request)));
}

}  // namespace
}  // namespace vexmoor::config
