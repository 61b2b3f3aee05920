/*
 * Tests the JSONPath parser and evaluator beyond the compliance suite: how filters compare
 * numbers, the order of object members, regex matching, the wording and position of parse errors,
 * and behaviour on deep or costly input. select parses and evaluates a query and returns the
 * selected nodes as a JSON array, recording a failure on any error. rejection returns the parse
 * error, or "accepted". Several tests pass a step limit as the third argument of select_nodes and
 * expect evaluation to stop with an error rather than run on.
 */
#include <string>

#include <gtest/gtest.h>

#include "extractors/jsonpath_evaluator.hpp"
#include "extractors/jsonpath_parser.hpp"

namespace vexmoor::extractors::jsonpath {
namespace {

using platform::Json;

// Returns an empty array on any error, so the caller's comparison fails too, besides the EXPECT
// recorded here.
Json select(std::string_view query, const Json& document) {
    const auto compiled = parse_query(query);
    EXPECT_TRUE(compiled.has_value()) << query << ": " << compiled.error();
    Json values = Json::array();
    if (!compiled) return values;
    const auto selected = select_nodes(*compiled, document);
    EXPECT_TRUE(selected.has_value()) << query << ": " << selected.error();
    if (!selected) return values;
    for (const Json* node : *selected) values.push_back(*node);
    return values;
}

// Gives "accepted" on success, so both outcomes compare as one string.
std::string rejection(std::string_view query) {
    const auto compiled = parse_query(query);
    return compiled ? "accepted" : compiled.error();
}

struct SelectCase {
    const char* query;
    const char* document;
    const char* expected;
};

// Document and expected text are both parsed, so results compare as JSON values, not as text.
void expect_selections(const SelectCase* begin, const SelectCase* end) {
    for (const auto* c = begin; c != end; ++c)
        EXPECT_EQ(select(c->query, Json::parse(c->document)), Json::parse(c->expected)) << c->query;
}

// Filters compare numbers by value, unlike the validator, which tells 1 from
// 1.0; and they must stay exact where a double would round.
TEST(JsonPathFilterTest, NumbersCompareByValueAndExactly) {
    // 1.0 and 1 match while "1" and true do not, and nested values compare the same way;
    // 9007199254740992.0 and 9007199254740993 differ by one, which a double would lose, so only
    // the integer matches; 1.8e19 is below the limit in the fourth case and is dropped; -0.5 is
    // not below itself.
    const SelectCase cases[] = {
        {"$[?@.a == 1]", R"([{"a": 1.0}, {"a": 1}, {"a": "1"}, {"a": true}])", R"([{"a": 1.0}, {"a": 1}])"},
        {"$[?@.a == $.ref]", R"({"x": {"a": [1.0, {"b": -2}]}, "ref": [1, {"b": -2.0}]})",
         R"([{"a": [1.0, {"b": -2}]}])"},
        {"$[?@ == 9007199254740993]", "[9007199254740992.0, 9007199254740993]", "[9007199254740993]"},
        {"$[?@ > 18446744073709551614]", "[18446744073709551615, 1.8e19, 2e19]",
         "[18446744073709551615, 2e19]"},
        {"$[?@ < -0.5]", "[-1, 0, -0.5, -9223372036854775808]", "[-1, -9223372036854775808]"},
    };
    expect_selections(std::begin(cases), std::end(cases));
}

// Members come in key order, not document order: {b, a, c} yields a's, b's, then c's value;
// descent follows the same order, giving v at the root (0), then under x (1), then under y (2).
TEST(JsonPathFilterTest, ObjectMembersComeInKeyOrder) {
    const SelectCase cases[] = {
        {"$.*", R"({"b": 1, "a": 2, "c": 3})", "[2, 1, 3]"},
        {"$[?@ > 1]", R"({"b": 5, "a": 2, "c": 0})", "[2, 5]"},
        {"$..v", R"({"y": {"v": 2}, "x": [{"v": 1}], "v": 0})", "[0, 1, 2]"},
    };
    expect_selections(std::begin(cases), std::end(cases));
}

struct RegexCase {
    const char* pattern;
    const char* subject;
    bool matches;   // whole text
    bool searches;  // anywhere in the text
};

TEST(JsonPathRegexTest, MatchIsWholeTextSearchIsAnywhere) {
    // match needs the whole subject and search any part of it, so a.c on xabcx only searches; a
    // negated class still matches a line break where the dot does not.
    const RegexCase cases[] = {
        {"a.c", "abc", true, true},
        {"a.c", "xabcx", false, true},
        {"a.c", "a\nc", false, false},  // the dot stops at line breaks
        {"a.c", "a\rc", false, false},
        {"a[^b]c", "a\nc", true, true},
        {"\\p{Lu}+", "ÄBC", true, true},
        {"[a-c-]+", "a-c", true, true},
        {"\\.", "x.y", false, true},
        {"^b", "ab", false, false},
        // Not valid interoperable patterns, or refused by RE2: never a match.
        {"\\d", "1", false, false},
        {"(?=a)", "a", false, false},
        {"a**", "a", false, false},
        {"[]", "a", false, false},
        {"a{1001}", "a", false, false},
        {"((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
         "((a"
         ")))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))"
         "))",
         "a", false, false},
    };
    for (const auto& c : cases) {
        // The pattern is put in the document so it is read through $.p at evaluation time, unlike
        // the literal form below.
        const Json document = {{"s", Json::array({c.subject})}, {"p", c.pattern}};
        const Json expected = c.matches ? Json::array({c.subject}) : Json::array();
        const Json expected_search = c.searches ? Json::array({c.subject}) : Json::array();
        EXPECT_EQ(select("$.s[?match(@, $.p)]", document), expected) << c.pattern << " on " << c.subject;
        EXPECT_EQ(select("$.s[?search(@, $.p)]", document), expected_search)
            << c.pattern << " on " << c.subject;
        // A literal pattern is compiled with the query; it must agree.
        std::string escaped;
        // Backslashes are doubled so the quoted literal decodes back to the same pattern; every
        // other character is copied as is.
        for (const char* p = c.pattern; *p; ++p)
            escaped += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
        const std::string literal = "$.s[?match(@, '" + escaped + "')]";
        EXPECT_EQ(select(literal, document), expected) << literal;
    }
}

// Positions are byte offsets into the query: in "$[1 2]" the stray 2 is at 4, and in "$.a\n" the
// line break at 3 is shown as U+000A.
TEST(JsonPathParseTest, ErrorsSayWhereAndWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "at position 0: a query must start with '$'"},
        {"$.a[", "at position 4: expected a selector but the query ended"},
        {"$.a ", "at position 3: unexpected ' '"},
        {"$[1 2]", "at position 4: expected ',' or ']' but found '2'"},
        {"$[?@.* == 1]", "at position 3: only a query that selects at most one node can be compared"},
        {"$[?length(@.*) > 1]",
         "at position 10: argument 1 of length() must be a value (a literal, a singular query or a value "
         "function)"},
        {"$[?count(@) == 1 && length(@)]",
         "at position 20: the operands of '&&' must be tests or comparisons"},
        {"$[?foo(@)]", "at position 3: unknown function 'foo'"},
        {"$.a\n", "at position 3: unexpected U+000A"},
        {"$.\xff",
         "at position 2: expected a member name or '*' but found a byte that is not UTF-8 after '.'"},
        {"$['\\ud800']", "at position 3: unpaired high surrogate in a string"},
        {"$[9007199254740992]", "at position 2: integer out of range (at most 2^53-1 in magnitude)"},
    };
    for (const auto& [query, message] : cases) EXPECT_EQ(rejection(query), message) << query;
}

TEST(JsonPathParseTest, UnicodeEscapesInNamesAreOneCodePointOrAnError) {
    const Json document = Json::parse(R"({"A": 1, "\u00e9": 2, "\ud83d\ude00": 3})");
    EXPECT_EQ(select(R"($['\u0041'])", document), Json::parse("[1]"));
    EXPECT_EQ(select(R"($["\u00E9"])", document), Json::parse("[2]"));
    EXPECT_EQ(select(R"($['\uD83D\uDE00'])", document), Json::parse("[3]"));
    const std::pair<const char*, const char*> cases[] = {
        {R"($['\u12'])", "at position 3: \\u must be followed by four hexadecimal digits"},
        {R"($['\u12)", "at position 3: \\u must be followed by four hexadecimal digits"},
        {R"($['\udc00'])", "at position 3: unpaired low surrogate in a string"},
        {R"($['\ud800\u0041'])", "at position 3: unpaired high surrogate in a string"},
        {R"($['\ud800\uzz00'])", "at position 3: \\u must be followed by four hexadecimal digits"},
    };
    for (const auto& [query, message] : cases) EXPECT_EQ(rejection(query), message) << query;
}

// `prefix`, `open` `depth` times, `inner`, `close` `depth` times, `suffix`.
std::string nested(std::string_view prefix, std::string_view open, std::string_view inner,
                   std::string_view close, std::string_view suffix, std::size_t depth) {
    std::string text(prefix);
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    text += suffix;
    return text;
}

// Nesting 10000 deep in four ways (parentheses, negation, nested filters and nested calls) must
// fail with the nesting-limit message; 60 levels of parentheses still parse.
TEST(JsonPathBadInputTest, DeepQueriesAreRefusedNotRecursedInto) {
    const std::size_t depth = 10000;
    const std::string queries[] = {
        nested("$[?", "(", "@", ")", "]", depth),
        nested("$[?", "!(", "@", ")", "]", depth),
        nested("$", "[?@", "", "]", "", depth),
        nested("$[?", "length(", "@", ")", " == 1]", depth),
    };
    for (const auto& query : queries)
        EXPECT_NE(rejection(query).find("nest deeper than 64 levels"), std::string::npos)
            << query.substr(0, 20);
    EXPECT_EQ(rejection(nested("$[?", "(", "@", ")", "]", 60)), "accepted");
}

TEST(JsonPathBadInputTest, DeepDocumentIsWalkedWithoutRecursion) {
    const std::size_t depth = 100000;
    // 100000 objects, each holding the next under x, the innermost x being [1].
    const Json document = Json::parse(nested("", "{\"x\":", "[1]", "}", "", depth));

    const auto count = [&](std::string_view query) {
        return select_nodes(*parse_query(query), document)->size();
    };
    // One x member per level.
    EXPECT_EQ(count("$..x"), depth);
    // Every x value, the last being [1], plus the 1 inside it.
    EXPECT_EQ(count("$..*"), depth + 1);
    // Only the [1] array has a first element equal to 1.
    EXPECT_EQ(count("$..[?@[0] == 1]"), 1u);
    // Only the number 1 itself.
    EXPECT_EQ(count("$..[?@ == 1]"), 1u);
    EXPECT_EQ(count("$[?@.x == @.x]"), 1u);  // a 99 999 deep value against itself
    // The deepest query the parser accepts, evaluated as deep as it goes.
    EXPECT_EQ(count(nested("$", "[?@", "", "]", "", max_query_nesting - 1)), 1u);

    // Each node against the root: quadratic in the depth without a limit.
    const auto costly = select_nodes(*parse_query("$..[?@ == $]"), document, 1000000);
    // With a limit of 1000000 steps the comparison of every node with the root cannot finish, so
    // an error comes back instead of nodes.
    EXPECT_FALSE(costly.has_value());
}

TEST(JsonPathBadInputTest, ExplodingQueriesStopWithAnError) {
    // 2000 nested empty arrays, deep enough that stacked descents multiply their work.
    const Json document = Json::parse(std::string(2000, '[') + std::string(2000, ']'));
    const std::string ten_indices = "[0,0,0,0,0,0,0,0,0,0]";
    std::string repeated_indices = "$";
    // Each appended list takes index 0 ten times from every current node, so eight lists multiply
    // the node list by ten eight times.
    for (int i = 0; i < 8; ++i) repeated_indices += ten_indices;
    const std::string queries[] = {
        // On the order of 2000^5 steps without a limit.
        "$..[?@..[?@..[?@..[?@..[?@.x]]]]]",
        // A node list of 10^8 entries without a limit.
        repeated_indices,
    };
    for (const auto& query : queries) {
        const auto result = select_nodes(*parse_query(query), document, 1000000);
        ASSERT_FALSE(result.has_value()) << query;
        // The message repeats the limit that was passed in.
        EXPECT_EQ(result.error(),
                  "evaluation stopped after 1000000 steps: the query is too costly for this document");
    }
}

// An absolute query inside a filter does not depend on the filtered node:
// running it again for every node would make the query quadratic.
TEST(JsonPathBadInputTest, AbsoluteQueriesInFiltersRunOnce) {
    // 1000 items with ids 0 to 999.
    Json items = Json::array();
    for (int i = 0; i < 1000; ++i) items.push_back({{"id", i}});
    const Json document = {{"items", items}};
    // Re-running the two absolute queries for each of the 1000 items would need far more than the
    // 20000 steps allowed, so success shows they run once.
    const auto result = select_nodes(
        *parse_query("$.items[?count($.items[*]) > 3 && count($..id) == 1000].id"), document, 20000);
    ASSERT_TRUE(result.has_value()) << result.error();
    // Both conditions hold, so every item's id is selected.
    EXPECT_EQ(result->size(), 1000u);
}

TEST(JsonPathBadInputTest, HugeIndicesAndSliceBounds) {
    // Indices up to 2^53-1 in magnitude parse and select nothing when out of range; slice bounds
    // are clamped to the array, so a huge step yields just the first element taken, and a step of
    // 0 yields nothing.
    const SelectCase cases[] = {
        {"$[9007199254740991]", "[1, 2, 3]", "[]"},
        {"$[-9007199254740991]", "[1, 2, 3]", "[]"},
        {"$[-9007199254740991:9007199254740991:9007199254740991]", "[1, 2, 3]", "[1]"},
        {"$[9007199254740991:-9007199254740991:-9007199254740991]", "[1, 2, 3]", "[3]"},
        {"$[::-1]", "[1, 2, 3]", "[3, 2, 1]"},
        {"$[1:3:0]", "[1, 2, 3]", "[]"},
    };
    expect_selections(std::begin(cases), std::end(cases));
    // One past the index limit, and a step too large for any integer, must both fail at parse
    // time.
    EXPECT_NE(rejection("$[-9007199254740992]"), "accepted");
    EXPECT_NE(rejection("$[::99999999999999999999999]"), "accepted");
}

TEST(JsonPathBadInputTest, InvalidUtf8IsRefused) {
    // Each query holds an ill-formed byte sequence in a member name or string, and must be
    // refused.
    for (const char* query :
         {"$.\xff", "$.a\xc3", "$['\xc3']", "$[\"\xed\xa0\x80\"]", "$[?@.x == '\xc0\xaf']"})
        EXPECT_NE(rejection(query), "accepted") << query;
    // Well-formed UTF-8 in a bare member name is accepted and matches the key.
    EXPECT_EQ(select("$.\xc3\xa9t\xc3\xa9", Json::parse(R"({"été": 1})")), Json::parse("[1]"));
}

}  // namespace
}  // namespace vexmoor::extractors::jsonpath
