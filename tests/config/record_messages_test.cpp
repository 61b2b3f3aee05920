/*
 * Pins down the exact text of each YAML error that parsing a project, auth or request record from
 * a string gives. Each case names the record, the input text and the message expected after the
 * "YAML parsing error: " prefix. One loop runs every case through outcome(), which picks
 * parse_project_config, parse_auth_config or parse_request_config by the record and turns the
 * Result into comparable text. The expected messages fix the format: a path to the failing member,
 * what was found, what was expected, and a position where one is given.
 */
#include <string>

#include <gtest/gtest.h>

#include "config/auth.hpp"
#include "config/project.hpp"
#include "config/request.hpp"

namespace vexmoor::config {
namespace {

// Selects which of the three parsers outcome() calls.
enum class Record { Project, Auth, Request };

// The whole error text of reading `text` as `record`, or "ok".
std::string outcome(Record record, const std::string& text) {
    // Generic lambda, so one body serves each parser's Result type; success becomes "ok", so a
    // text that wrongly parses shows up as a mismatch.
    const auto describe = [](const auto& result) -> std::string {
        if (result) return "ok";
        // An error of any other kind is marked, so it can never equal an expected message, all of
        // which begin with the YAML prefix.
        if (result.error().kind() != ErrorKind::Yaml) return "not a YAML error: " + result.error().message();
        // For a YAML error the whole message is returned, prefix included, and compared in full.
        return result.error().message();
    };
    // Each enumerator returns from its own case.
    switch (record) {
        case Record::Project:
            return describe(parse_project_config(text));
        case Record::Auth:
            return describe(parse_auth_config(text));
        case Record::Request:
            return describe(parse_request_config(text));
    }
    // Reached only for a value outside the three enumerators; this text matches no expected
    // message.
    return "";
}

// One malformed input and the exact error it must produce.
struct MessageCase {
    const char* label;
    // Chooses the parser the text is given to.
    Record record;
    // The YAML given to the parser; line and column numbers in message count from its first
    // character.
    std::string text;
    std::string message;  // after "YAML parsing error: "
};

const std::string project_head = "name: demo\nbase_url: http://127.0.0.1\n";
const std::string request_head = "name: a\nendpoint: /a\n";
// Every operator word in the order the unknown-variant message lists them; the second rule's
// operator case splices it into its expected text.
const std::string operators =
    "`exists`, `not_exists`, `equals`, `not_equals`, `contains`, `greater_than`, `less_than`, "
    "`greater_than_or_equal`, `less_than_or_equal`, `matches`";

// The expected texts show the parts of a message: a dotted and indexed path to the member, such as
// login.expires_in or validate.body[1].operator, then what was found, what was expected, and a
// line and column counted from 1. Syntax errors keep the YAML library's own wording and give two
// positions, the failure and the construct it was inside.
TEST(RecordMessagesTest, MalformedTextsGiveTheirExactMessage) {
    const MessageCase cases[] = {
        // Documents.
        {"empty text", Record::Project, "", "EOF while parsing a value"},
        {"only comments", Record::Auth, "# nothing here\n\n# still nothing\n", "EOF while parsing a value"},
        {"lone document marker reads as a mapping without keys", Record::Project, "---\n",
         "missing field `name` at line 2 column 1"},
        {"second document", Record::Project, project_head + "---\nname: other\n",
         "deserializing from YAML containing more than one document is not supported"},
        {"root sequence", Record::Project, "- name\n",
         "invalid type: sequence, expected struct ProjectConfig"},
        {"root scalar", Record::Request, "hello\n",
         "invalid type: string \"hello\", expected struct RequestConfig"},
        {"root null word", Record::Auth, "~\n", "invalid type: unit value, expected struct AuthConfig"},

        // Syntax errors keep the YAML library's wording and positions.
        {"unclosed quote", Record::Project, "name: a\nbase_url: \"b\n",
         "found unexpected end of stream at line 3 column 1, while scanning a quoted scalar at line 2 column "
         "11"},
        {"unclosed flow sequence", Record::Project, "name: [a\n",
         "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 "
         "column 7"},
        {"bad indentation", Record::Project, "name: a\n  base_url: b\n",
         "mapping values are not allowed in this context at line 2 column 11"},
        {"character that starts no token", Record::Project, "name: a\nbase_url: @b\n",
         "found character that cannot start any token at line 2 column 11, while scanning for the next "
         "token"},

        // Missing and repeated keys: field order, mapping start.
        {"only name", Record::Project, "name: demo\n", "missing field `base_url`"},
        {"neither name nor base_url", Record::Project, "timeout: 5\n", "missing field `name`"},
        {"missing key of an indented root", Record::Project, "\n\n  name: demo\n",
         "missing field `base_url` at line 3 column 3"},
        {"repeated equal name", Record::Project, "name: a\nname: a\nbase_url: b\n", "duplicate field `name`"},
        {"repeat reported before its value is read", Record::Project, "name: a\nname: [not, read]\n",
         "duplicate field `name`"},
        {"repeat inside login", Record::Auth, "type: jwt\nlogin:\n  endpoint: /a\n  endpoint: /b\n",
         "login: duplicate field `endpoint` at line 3 column 3"},
        {"request without endpoint", Record::Request, "name: a\n", "missing field `endpoint`"},
        {"request without name and endpoint", Record::Request, "method: GET\n", "missing field `name`"},
        {"auth without type", Record::Auth, "login:\n  endpoint: /l\n", "missing field `type`"},
        {"empty login", Record::Auth, "type: jwt\nlogin:\n",
         "login: missing field `endpoint` at line 2 column 7"},
        {"login without endpoint", Record::Auth, "type: jwt\nlogin:\n  method: GET\n",
         "login: missing field `endpoint` at line 3 column 3"},
        {"extraction without path", Record::Request, request_head + "extract:\n  - name: id\n",
         "extract[0]: missing field `path` at line 4 column 5"},
        {"second extraction without path", Record::Request,
         request_head + "extract:\n  - name: id\n    path: $.id\n  - name: other\n",
         "extract[1]: missing field `path` at line 6 column 5"},
        {"empty extraction item", Record::Request, request_head + "extract:\n  -\n",
         "extract[0]: missing field `name` at line 4 column 4"},
        {"rule without operator", Record::Request, request_head + "validate:\n  body:\n    - path: $.a\n",
         "validate.body[0]: missing field `operator` at line 5 column 7"},
        {"key that is a sequence", Record::Project, "name: a\n[x]: 1\n",
         "invalid type: sequence, expected field identifier at line 2 column 1"},
        {"key that is a mapping inside login", Record::Auth, "type: jwt\nlogin:\n  {a: 1}: x\n",
         "login: invalid type: map, expected field identifier at line 3 column 3"},

        // Unsigned integers.
        {"quoted timeout", Record::Project, project_head + "timeout: \"30\"\n",
         "timeout: invalid type: string \"30\", expected u64 at line 3 column 10"},
        {"single-quoted timeout", Record::Project, project_head + "timeout: '30'\n",
         "timeout: invalid type: string \"30\", expected u64 at line 3 column 10"},
        {"empty timeout", Record::Project, project_head + "timeout:\n",
         "timeout: invalid type: unit value, expected u64 at line 3 column 9"},
        {"null timeout", Record::Project, project_head + "timeout: null\n",
         "timeout: invalid type: unit value, expected u64 at line 3 column 10"},
        {"negative timeout", Record::Project, project_head + "timeout: -1\n",
         "timeout: invalid value: integer `-1`, expected u64 at line 3 column 10"},
        {"fractional timeout", Record::Project, project_head + "timeout: 1.5\n",
         "timeout: invalid type: floating point `1.5`, expected u64 at line 3 column 10"},
        {"exponent timeout", Record::Project, project_head + "timeout: 3e1\n",
         "timeout: invalid type: floating point `30.0`, expected u64 at line 3 column 10"},
        {"infinite timeout", Record::Project, project_head + "timeout: .inf\n",
         "timeout: invalid type: floating point `inf`, expected u64 at line 3 column 10"},
        {"leading zero timeout", Record::Project, project_head + "timeout: 030\n",
         "timeout: invalid type: string \"030\", expected u64 at line 3 column 10"},
        {"boolean timeout", Record::Project, project_head + "timeout: true\n",
         "timeout: invalid type: boolean `true`, expected u64 at line 3 column 10"},
        {"word timeout", Record::Project, project_head + "timeout: soon\n",
         "timeout: invalid type: string \"soon\", expected u64 at line 3 column 10"},
        {"timeout beyond 64 bits", Record::Project, project_head + "timeout: 18446744073709551616\n",
         "timeout: invalid value: integer `18446744073709551616`, expected u64 at line 3 column 10"},
        {"sequence timeout", Record::Project, project_head + "timeout: [30]\n",
         "timeout: invalid type: sequence, expected u64 at line 3 column 10"},
        {"escapes shown in the found text", Record::Project,
         project_head + "timeout: \"a\\tb\\\"c\\u0001\"\n",
         "timeout: invalid type: string \"a\\tb\\\"c\\u{1}\", expected u64 at line 3 column 10"},
        {"expires_in word", Record::Auth, "type: jwt\nlogin:\n  endpoint: /l\n  expires_in: soon\n",
         "login.expires_in: invalid type: string \"soon\", expected u64 at line 4 column 15"},
        {"quoted status", Record::Request, request_head + "validate:\n  status: \"200\"\n",
         "validate.status: invalid type: string \"200\", expected u16 at line 4 column 11"},
        {"status beyond u16", Record::Request, request_head + "validate:\n  status: 70000\n",
         "validate.status: invalid value: integer `70000`, expected u16 at line 4 column 11"},
        {"quoted response time", Record::Request, request_head + "validate:\n  response_time_ms: '5'\n",
         "validate.response_time_ms: invalid type: string \"5\", expected u64 at line 4 column 21"},

        // Texts, maps and lists.
        {"sequence name", Record::Project, "name: [a]\nbase_url: b\n",
         "name: invalid type: sequence, expected a string at line 1 column 7"},
        {"null variables", Record::Project, project_head + "variables: ~\n",
         "variables: invalid type: unit value, expected a map at line 3 column 12"},
        {"sequence variables", Record::Project, project_head + "variables: [a]\n",
         "variables: invalid type: sequence, expected a map at line 3 column 12"},
        {"variable holding a list", Record::Project, project_head + "variables:\n  k: [1]\n",
         "variables.k: invalid type: sequence, expected a string at line 4 column 6"},
        {"header key that is a sequence", Record::Request, request_head + "headers: {[a]: 1}\n",
         "headers: invalid type: sequence, expected a string at line 3 column 11"},
        {"login body holding a map", Record::Auth,
         "type: jwt\nlogin:\n  endpoint: /l\n  body:\n    user: {a: 1}\n",
         "login.body.user: invalid type: map, expected a string at line 5 column 11"},
        {"single dependency", Record::Request, request_head + "depends_on: login\n",
         "depends_on: invalid type: string \"login\", expected a sequence at line 3 column 13"},
        {"null dependencies", Record::Request, request_head + "depends_on: ~\n",
         "depends_on: invalid type: unit value, expected a sequence at line 3 column 13"},
        {"dependency that is a map", Record::Request, request_head + "depends_on:\n  - {a: 1}\n",
         "depends_on[0]: invalid type: map, expected a string at line 4 column 5"},

        // Records inside records.
        {"null login", Record::Auth, "type: jwt\nlogin: ~\n",
         "login: invalid type: unit value, expected struct LoginConfig at line 2 column 8"},
        {"quoted empty login", Record::Auth, "type: jwt\nlogin: ''\n",
         "login: invalid type: string \"\", expected struct LoginConfig at line 2 column 8"},
        {"null validate", Record::Request, request_head + "validate: ~\n",
         "validate: invalid type: unit value, expected struct ValidationConfig at line 3 column 11"},
        {"null extraction item", Record::Request, request_head + "extract: [~]\n",
         "extract[0]: invalid type: unit value, expected struct ExtractionConfig at line 3 column 11"},
        {"rule that is a word", Record::Request, request_head + "validate:\n  body: [exists]\n",
         "validate.body[0]: invalid type: string \"exists\", expected struct BodyValidationRule at line 4 "
         "column 10"},

        // Enumerations.
        {"auth type in the display spelling", Record::Auth, "type: Bearer_Token\nlogin:\n  endpoint: /l\n",
         "type: unknown variant `Bearer_Token`, expected one of `bearer_token`, `oauth2`, `api_key`, `jwt` "
         "at line 1 "
         "column 7"},
        {"empty auth type", Record::Auth, "type:\nlogin:\n  endpoint: /l\n",
         "type: unknown variant ``, expected one of `bearer_token`, `oauth2`, `api_key`, `jwt` at line 1 "
         "column 6"},
        {"null auth type is the word", Record::Auth, "type: ~\nlogin:\n  endpoint: /l\n",
         "type: unknown variant `~`, expected one of `bearer_token`, `oauth2`, `api_key`, `jwt` at line 1 "
         "column 7"},
        {"auth type as a list", Record::Auth, "type: [jwt]\nlogin:\n  endpoint: /l\n",
         "type: invalid type: sequence, expected a YAML tag starting with '!' at line 1 column 7"},
        {"auth requirement with a capital", Record::Request, request_head + "auth: Skip\n",
         "auth: unknown variant `Skip`, expected `required` or `skip` at line 3 column 7"},
        {"empty auth requirement", Record::Request, request_head + "auth:\n",
         "auth: unknown variant ``, expected `required` or `skip` at line 3 column 6"},
        {"second rule's operator", Record::Request,
         request_head + "validate:\n  body:\n    - path: $.a\n      operator: exists\n    - path: $.b\n      "
                        "operator: above\n",
         "validate.body[1].operator: unknown variant `above`, expected one of " + operators +
             " at line 8 column 17"},

        // JSON values.
        {"body integer beyond 64 bits", Record::Request,
         request_head + "body: 123456789012345678901234567890\n",
         "body: JSON number out of range at line 3 column 7"},
        {"negative operand beyond 64 bits", Record::Request,
         request_head + "validate:\n  body:\n    - path: $.a\n      operator: equals\n      value: "
                        "-9223372036854775809\n",
         "validate.body[0].value: JSON number out of range at line 7 column 14"},
        {"wide integer deep in a body", Record::Request,
         request_head + "body:\n  items: [1, 0x100000000000000000]\n",
         "body.items[1]: JSON number out of range at line 4 column 14"},
        {"body key that is a sequence", Record::Request, request_head + "body:\n  ? [a]\n  : b\n",
         "body: invalid type: sequence, expected a string key at line 4 column 5"},
        {"default key that is a map", Record::Request,
         request_head + "extract:\n  - name: a\n    path: $.a\n    default: {{x: 1}: 2}\n",
         "extract[0].default: invalid type: map, expected a string key at line 6 column 15"},

        // Aliases.
        {"alias to an unknown anchor", Record::Request, "name: a\nendpoint: *nowhere\n",
         "unknown anchor at line 2 column 11"},
        {"alias inside the node it names", Record::Request, request_head + "body: &loop [*loop]\n",
         "unknown anchor at line 3 column 14"},
        {"error in an aliased node names the place it is read", Record::Project,
         "name: &n [a]\nbase_url: *n\n",
         "name: invalid type: sequence, expected a string at line 1 column 7"},
    };
    // Every expectation gets the fixed prefix here; EXPECT rather than ASSERT lets all cases run,
    // and a failure prints the label and the input text.
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.record, c.text), "YAML parsing error: " + c.message) << c.label << "\n" << c.text;
}

}  // namespace
}  // namespace vexmoor::config
