/*
 * Drives validate over table cases of body rules, and then over status, response time and the
 * joining of several failures into one error. Responses are built from JSON text. Rule operands
 * are read through parse_request_config, so each operand has the JSON type the request file reader
 * gives it. The helper outcome reduces a result to its joined failure detail, or an empty text on
 * success, and requires every failure to be of the Validation kind, so a table row only states the
 * text it expects.
 */
#include "request/validator.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "extractors/jsonpath.hpp"

namespace vexmoor::request {
namespace {

using config::BodyValidationRule;
using config::RequestConfig;
using config::ValidationOperator;
using platform::Json;

http::HttpResponse response_with(std::string_view body, std::uint16_t status = 200,
                                 std::uint64_t duration = 10) {
    // An empty text yields a default Json, which the tables use for a body that was not JSON.
    return {status, body.empty() ? Json() : Json::parse(body), duration};
}

// Only name and endpoint are filled besides the rules, so no status or time limit is checked
// unless a test sets one.
RequestConfig request_with(std::vector<BodyValidationRule> rules) {
    RequestConfig request;
    request.name = "r";
    request.endpoint = "/";
    request.validate.body = std::move(rules);
    return request;
}

// A rule's `value` read the way the request file reader reads it.
std::optional<Json> operand_from_yaml(const std::string& yaml) {
    // The operand is spliced into a one-rule flow mapping, so it is read exactly as in a request
    // file: 1 stays an integer, 1.0 a float, "1" a string, and .nan or -.inf come out as null.
    const auto request = config::parse_request_config(
        "name: r\nendpoint: /\nvalidate:\n  body:\n    - {path: $, operator: equals, value: " + yaml + "}\n");
    if (!request) {
        // ADD_FAILURE marks the test failed without stopping it, and the rule then runs with no
        // operand.
        ADD_FAILURE() << yaml << ": " << request.error().message();
        return std::nullopt;
    }
    // at(0) reads the single rule written above.
    return request->validate.body.at(0).value;
}

// The messages joined by validate, or "" when it passed.
std::string outcome(const http::HttpResponse& response, const RequestConfig& request) {
    auto result = validate(response, request);
    if (result) return "";
    // Checked on every failure, so no table row repeats it.
    EXPECT_EQ(result.error().kind(), ErrorKind::Validation);
    // detail is the joined text without the "Validation failed: " prefix that message carries, as
    // the ordering test shows.
    return result.error().detail();
}

// One body rule, the response it runs on, and the verdict it must give.
struct RuleCase {
    const char* label;
    const char* body;  // "" for a body that was not JSON
    const char* path;
    ValidationOperator op;
    std::optional<const char*> value;  // the operand as a request file writes it
    const char* expected;              // "" when the rule passes
};

using enum ValidationOperator;

// The rows fix the rules by example. A null match counts as absent, and a path that does not parse
// matches nothing. Without an operand, equals, not_equals and contains pass once the field is
// present. Equality is by JSON kind, so 1 and 1.0 differ. contains looks for the operand's
// serialized text inside the value's, so "xabcx" lacks "abc" with its quotes while 123 holds 12.
// Ordered comparisons pass when either side is not a number. matches passes on a non-string
// operand or a pattern that does not compile, and searches a non-string value as empty text.
TEST(ValidatorTest, BodyRules) {
    const RuleCase cases[] = {
        // Presence.
        {"exists on null", R"({"v":null})", "$.v", Exists, {}, "Expected field '$.v' to exist"},
        {"exists on false", R"({"v":false})", "$.v", Exists, {}, ""},
        {"exists on 0", R"({"v":0})", "$.v", Exists, {}, ""},
        {"exists on the empty string", R"({"v":""})", "$.v", Exists, {}, ""},
        {"exists on several matches, even nulls", R"({"v":[null,null]})", "$.v[*]", Exists, {}, ""},
        {"exists on no match", R"({"v":1})", "$.w", Exists, {}, "Expected field '$.w' to exist"},
        {"exists on a path without the root", R"({"v":1})", "v", Exists, {}, "Expected field 'v' to exist"},
        {"not_exists on a present field",
         R"({"v":1})",
         "$.v",
         NotExists,
         {},
         "Expected field '$.v' to not exist"},
        {"not_exists on null", R"({"v":null})", "$.v", NotExists, {}, ""},
        {"not_exists on a path that does not parse", R"({"v":1})", "$[", NotExists, {}, ""},
        {"non-JSON body: exists", "", "$", Exists, {}, "Expected field '$' to exist"},
        {"non-JSON body: not_exists", "", "$.v", NotExists, {}, ""},
        {"comparison on a missing field", R"({"v":null})", "$.v", Equals, "1",
         "Field '$.v' does not exist for comparison"},
        {"comparison without a value on a missing field",
         R"({})",
         "$.v",
         GreaterThan,
         {},
         "Field '$.v' does not exist for comparison"},
        // Equality by kind.
        {"equals same integer", R"({"v":1})", "$.v", Equals, "1", ""},
        {"equals integer against float", R"({"v":1.0})", "$.v", Equals, "1",
         "Value mismatch at '$.v': expected 1, got 1.0"},
        {"equals string against number", R"({"v":1})", "$.v", Equals, R"("1")",
         "Value mismatch at '$.v': expected \"1\", got 1"},
        {"equals without a value", R"({"v":1})", "$.v", Equals, {}, ""},
        {"equals object shows sorted compact text", R"({"v":{"b":[1, 2],"a":"x"}})", "$.v", Equals,
         R"({"a":"y"})", "Value mismatch at '$.v': expected {\"a\":\"y\"}, got {\"a\":\"x\",\"b\":[1,2]}"},
        {"equals several matches as an array", R"({"v":[{"id":1},{"id":2}]})", "$.v[*].id", Equals, "[1,2]",
         ""},
        {"not_equals on equal values", R"({"v":5})", "$.v", NotEquals, "5",
         "Value at '$.v' should not equal 5"},
        {"not_equals integer against float", R"({"v":5.0})", "$.v", NotEquals, "5", ""},
        {"not_equals without a value", R"({"v":5})", "$.v", NotEquals, {}, ""},
        // Containment of JSON texts.
        {"contains on the same string", R"({"v":"abc"})", "$.v", Contains, R"("abc")", ""},
        {"contains on an array holding it", R"({"v":[1,"abc"]})", "$.v", Contains, R"("abc")", ""},
        {"contains on an object key", R"({"v":{"abc":1}})", "$.v", Contains, R"("abc")", ""},
        {"contains inside a longer string", R"({"v":"xabcx"})", "$.v", Contains, R"("abc")",
         "Value at '$.v' does not contain '\"abc\"'"},
        {"contains digits of a number", R"({"v":123})", "$.v", Contains, "12", ""},
        {"contains without a value", R"({"v":1})", "$.v", Contains, {}, ""},
        // Numeric comparisons.
        {"greater_than fails", R"({"v":5})", "$.v", GreaterThan, "10",
         "Value at '$.v' (5) is not greater than 10"},
        {"greater_than passes", R"({"v":11})", "$.v", GreaterThan, "10", ""},
        {"greater_than fails on equal", R"({"v":10})", "$.v", GreaterThan, "10",
         "Value at '$.v' (10) is not greater than 10"},
        {"greater_than on a string value", R"({"v":"50"})", "$.v", GreaterThan, "10", ""},
        {"greater_than with a string operand", R"({"v":5})", "$.v", GreaterThan, R"("10")", ""},
        {"less_than fails on equal", R"({"v":3})", "$.v", LessThan, "3",
         "Value at '$.v' (3) is not less than 3"},
        {"less_than_or_equal on equal", R"({"v":3})", "$.v", LessThanOrEqual, "3", ""},
        {"less_than_or_equal fails", R"({"v":3.5})", "$.v", LessThanOrEqual, "3",
         "Value at '$.v' (3.5) is not less than or equal to 3"},
        {"greater_than_or_equal across kinds", R"({"v":-1})", "$.v", GreaterThanOrEqual, "0.5",
         "Value at '$.v' (-1) is not greater than or equal to 0.5"},
        {"greater_than_or_equal on equal integer and float", R"({"v":2})", "$.v", GreaterThanOrEqual, "2.0",
         ""},
        {"numbers printed without exponent", R"({"v":1e21})", "$.v", LessThan, "1e-7",
         "Value at '$.v' (1000000000000000000000) is not less than 0.0000001"},
        // YAML's infinities and not-a-number read as null, which no comparison takes.
        {"greater_than .nan", R"({"v":5})", "$.v", GreaterThan, ".nan", ""},
        {"less_than -.inf", R"({"v":5})", "$.v", LessThan, "-.inf", ""},
        // Regular expressions.
        {"matches on a number searches the empty text", R"({"v":42})", "$.v", Matches, R"("^\\d+$")",
         "Value at '$.v' does not match pattern '^\\d+$'"},
        {"matches on a string", R"({"v":"42"})", "$.v", Matches, R"("^\\d+$")", ""},
        {"matches anywhere in the text", R"({"v":"xabcx"})", "$.v", Matches, R"("b")", ""},
        {"matches honours its own anchors", R"({"v":"xabcx"})", "$.v", Matches, R"("^b")",
         "Value at '$.v' does not match pattern '^b'"},
        {"matches with a pattern that does not compile", R"({"v":"x"})", "$.v", Matches, R"("(")", ""},
        {"matches with look-ahead, which does not compile", R"({"v":"x"})", "$.v", Matches, "\"(?=y)\"", ""},
        {"matches with a number operand", R"({"v":"x"})", "$.v", Matches, "5", ""},
        {"matches is Unicode aware", R"({"v":"é"})", "$.v", Matches, R"("^\\p{L}$")", ""},
    };
    for (const auto& c : cases) {
        // The value starts empty, which is how a rule without an operand is written, and is filled
        // only for rows that give one.
        BodyValidationRule rule{c.path, c.op, {}};
        if (c.value) rule.value = operand_from_yaml(*c.value);
        // Each row runs against its own one-rule request.
        EXPECT_EQ(outcome(response_with(c.body), request_with({rule})), c.expected) << c.label;
    }
}

// `$..data` on {"data": {"data": S}} matches both objects, which overlap:
// rules that need the whole value say they cannot compare it rather than copy
// it; the others still apply.
TEST(ValidatorTest, RulesOnMatchesTooLargeToCopy) {
    // The inner string is exactly match_size_allowance bytes long. $..data matches both the outer
    // object and that string, and their JSON texts together go past the allowance.
    const Json body = {{"data", {{"data", std::string(extractors::match_size_allowance, 'x')}}}};
    // The figure in the message is the body's own JSON text size, which the message names as the
    // larger of its two bounds.
    const std::string refusal = fmt::format(
        "Value at '$..data' cannot be compared: Matched values too large: more than {} bytes of JSON text, "
        "the "
        "larger of 1 MiB and the size of the whole document",
        platform::json_text_size(body));
    // Only equals and contains, which need the whole matched value, give the refusal. The presence
    // rules, not_equals and greater_than keep their usual verdicts, and matches fails as it does
    // on any non-string value.
    const std::pair<BodyValidationRule, std::string> cases[] = {
        {{"$..data", Exists, {}}, ""},
        {{"$..data", NotExists, {}}, "Expected field '$..data' to not exist"},
        {{"$..data", Equals, Json(1)}, refusal},
        {{"$..data", NotEquals, Json(1)}, ""},
        {{"$..data", Contains, Json("x")}, refusal},
        {{"$..data", GreaterThan, Json(1)}, ""},
        {{"$..data", Matches, Json("x")}, "Value at '$..data' does not match pattern 'x'"},
    };
    // The operator's number labels a failing row.
    for (const auto& [rule, expected] : cases)
        EXPECT_EQ(outcome({200, body, 10}, request_with({rule})), expected) << static_cast<int>(rule.op);
}

TEST(ValidatorTest, StatusAndResponseTime) {
    RequestConfig request = request_with({});
    request.validate.status = 200;
    EXPECT_EQ(outcome(response_with("{}", 201), request), "Status code mismatch: expected 200, got 201");
    EXPECT_EQ(outcome(response_with("{}", 200), request), "");

    request = request_with({});
    // The limit is inclusive: 500 ms against a 500 ms limit passes and 501 ms fails.
    request.validate.response_time_ms = 500;
    EXPECT_EQ(outcome(response_with("{}", 200, 500), request), "");
    EXPECT_EQ(outcome(response_with("{}", 200, 501), request), "Response time 501ms exceeds limit of 500ms");
}

TEST(ValidatorTest, EveryFailureIsReportedInOrderInOneError) {
    // Failures come in a fixed order: status, then response time, then body rules as listed. A
    // passing rule such as $.v exists adds nothing. The messages are joined with "; " after a
    // single "Validation failed: " prefix.
    RequestConfig request = request_with({
        {"$.missing", Exists, {}},
        {"$.v", Equals, Json(2)},
        {"$.v", Exists, {}},
        {"$.v", NotEquals, Json(1)},
    });
    request.validate.status = 200;
    request.validate.response_time_ms = 5;
    auto result = validate(response_with(R"({"v":1})", 404, 6), request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "Validation failed: Status code mismatch: expected 200, got 404; "
              "Response time 6ms exceeds limit of 5ms; "
              "Expected field '$.missing' to exist; "
              "Value mismatch at '$.v': expected 2, got 1; "
              "Value at '$.v' should not equal 1");
}

TEST(ValidatorTest, NothingToCheckPasses) {
    // With no rules, status or time limit set, even a 500 status, a body that is not JSON and
    // 100000 ms pass.
    EXPECT_TRUE(validate(response_with("", 500, 100000), request_with({})));
}

}  // namespace
}  // namespace vexmoor::request
