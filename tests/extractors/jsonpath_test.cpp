/*
 * Tests extract_value and extract_string against one shared JSON body and against small documents
 * built per case. extract_value gives a single match as itself and several matches as an array.
 * extract_string gives strings bare, other values as compact JSON text, and a one-element array as
 * its element. Failures come back as Result errors of kind JsonPath that carry the path as
 * written. A separate size check refuses copies of matches that overlap in the document, and
 * is_size_refusal tells that refusal apart from an ordinary no-match.
 */
#include "extractors/jsonpath.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vexmoor::extractors {
namespace {

using platform::Json;

// Parsed once, on first call, into a function-local static and shared by reference with every
// test. The "object" member is written z before a, but it reads back as a then z, which the
// key-order cases rely on.
const Json& body() {
    static const Json value = Json::parse(R"({
        "items": [{"id": 1, "name": "a", "price": 5.5}, {"id": 2, "name": "b", "price": 12},
                  {"id": 3, "name": "c", "price": 1.0}],
        "data": {"token": "t0k", "count": 42, "ratio": 1.5, "whole": 1.0, "nothing": null,
                 "one": ["abc"], "nested": [["x"]], "empty": [], "pair": ["a", "b"],
                 "object": {"z": 1, "a": [true, false]}}
    })");
    return value;
}

// extract_value cases parse expected as JSON before comparing, while extract_string cases compare
// it as the exact text.
struct ValueCase {
    const char* path;
    const char* expected;
};

// The filter `price == 12` has one match, so it gives the bare 2 rather than [2]. "$.data.one" is
// one match that is itself an array, so it stays ["abc"]; extract_string would unwrap it.
TEST(ExtractValueTest, OneMatchAsItselfSeveralAsAnArray) {
    const ValueCase cases[] = {
        {"$.items[*].id", "[1,2,3]"},
        {"$.items[0].id", "1"},
        {"$.items[-1].name", "\"c\""},
        {"$['data']['token']", "\"t0k\""},
        {"$..id", "[1,2,3]"},
        {"$.items[?@.price < 10].name", "[\"a\",\"c\"]"},
        {"$.items[?@.price == 12].id", "2"},
        {"$.data.nothing", "null"},
        {"$.data.one", "[\"abc\"]"},
        // Members come in key order.
        {"$.data.object.*", "[[true,false],1]"},
    };
    for (const auto& c : cases) {
        const auto result = extract_value(body(), c.path);
        // gtest builds the streamed message only on failure, so error() is read only when there is
        // no value. A failing case ends the whole test.
        ASSERT_TRUE(result.has_value()) << c.path << ": " << result.error().message();
        // Comparing parsed values makes whitespace in the expected text irrelevant.
        EXPECT_EQ(*result, Json::parse(c.expected)) << c.path;
    }
}

// message() is "JSONPath error at '<path>': " followed by jsonpath_message(). An unparsable path
// keeps the raw text in detail(), and the parser reports position 0 because the path lacks '$'.
TEST(ExtractValueTest, ErrorsCarryThePathAsGiven) {
    const auto missing = extract_value(body(), "$.items[5].id");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), ErrorKind::JsonPath);
    EXPECT_EQ(missing.error().message(),
              "JSONPath error at '$.items[5].id': No values matched the expression");

    const auto unparsable = extract_value(body(), "data.token");
    ASSERT_FALSE(unparsable.has_value());
    EXPECT_EQ(unparsable.error().detail(), "data.token");
    EXPECT_EQ(unparsable.error().jsonpath_message(),
              "Failed to parse JSONPath: at position 0: a query must start with '$'");
}

// A null body matches only the root "$". A child, index, descendant or wildcard below it gives the
// same no-match error as an absent key.
TEST(ExtractValueTest, NullBodyMatchesOnlyAtTheRoot) {
    const auto root = extract_value(Json(nullptr), "$");
    ASSERT_TRUE(root.has_value());
    EXPECT_TRUE(root->is_null());
    for (const char* path : {"$.token", "$[0]", "$..x", "$[*]"}) {
        const auto below = extract_value(Json(nullptr), path);
        ASSERT_FALSE(below.has_value()) << path;
        EXPECT_EQ(below.error().jsonpath_message(), "No values matched the expression") << path;
    }
}

// {"data": {"data": S}} around a string S of `bytes` bytes: `$..data` matches
// both objects, which overlap, so their copy is about twice the document.
Json twice_nested(std::size_t bytes) { return {{"data", {{"data", std::string(bytes, 'x')}}}}; }

struct SizeCase {
    const char* label;
    Json document;
    const char* path;
    std::optional<std::size_t> limit;  // the limit the refusal names, or nothing when the copy is made
};

// Copies of several matches are bounded by the document, or by the allowance
// when the document is smaller; one match never is.
TEST(ExtractValueTest, CopiesOfSeveralMatchesAreBoundedByTheDocument) {
    // The refusal limit is the larger of the allowance and the document's text size. With
    // allowance A: twice_nested(A/4) copies two overlapping matches of about A/2, so it passes.
    // twice_nested(A/2) copies about A plus overhead from a document under A, so it is refused at
    // A. twice_nested(A) has a document over A, so the limit named is that document's size.
    const std::size_t allowance = match_size_allowance;
    // Two strings of A bytes each, so their two matches add up to about the document itself and
    // stay under its size.
    const Json disjoint = {{"a", std::string(allowance, 'a')}, {"b", std::string(allowance, 'b')}};
    const SizeCase cases[] = {
        {"overlapping within the allowance", twice_nested(allowance / 4), "$..data", std::nullopt},
        {"overlapping beyond the allowance", twice_nested(allowance / 2), "$..data", allowance},
        {"overlapping beyond a document larger than the allowance", twice_nested(allowance), "$..data",
         platform::json_text_size(twice_nested(allowance))},
        {"the same node repeated", twice_nested(allowance / 2), "$.data['data','data','data']", allowance},
        {"disjoint, together larger than the allowance", disjoint, "$.*", std::nullopt},
        {"one match as large as the document", disjoint, "$", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = extract_value(c.document, c.path);
        const auto text = extract_string(c.document, c.path);
        // When the copy is made, extract_string of several matches must equal the JSON text of the
        // array extract_value returns.
        if (!c.limit) {
            ASSERT_TRUE(value.has_value()) << c.label << ": " << value.error().message();
            ASSERT_TRUE(text.has_value()) << c.label << ": " << text.error().message();
            EXPECT_EQ(platform::json_text(*value), *text) << c.label;
            continue;
        }
        // Both calls must fail with this same message.
        const std::string expected = fmt::format(
            "JSONPath error at '{}': Matched values too large: more than {} bytes of JSON text, the larger "
            "of 1 MiB and the size of the whole document",
            c.path, *c.limit);
        ASSERT_FALSE(value.has_value()) << c.label;
        EXPECT_EQ(value.error().message(), expected) << c.label;
        EXPECT_TRUE(is_size_refusal(value.error())) << c.label;
        ASSERT_FALSE(text.has_value()) << c.label;
        EXPECT_EQ(text.error().message(), expected) << c.label;
    }
    // An ordinary no-match must not count as a size refusal.
    EXPECT_FALSE(is_size_refusal(extract_value(body(), "$.absent").error()));
}

// Stored numbers keep their form: 42 stays 42, and the double 1.0 keeps its point. pair[*] has two
// matches, so it renders as array text, and object keys come out sorted.
TEST(ExtractStringTest, TextOfEachKind) {
    const ValueCase cases[] = {
        {"$.data.token", "t0k"},
        {"$.data.count", "42"},
        {"$.data.ratio", "1.5"},
        {"$.data.whole", "1.0"},
        {"$.data.nothing", "null"},
        {"$.data.one", "abc"},
        {"$.data.nested", "[\"x\"]"},
        {"$.data.empty", "[]"},
        {"$.data.pair[*]", "[\"a\",\"b\"]"},
        {"$.data.object", "{\"a\":[true,false],\"z\":1}"},
        {"$.data.object.a[0]", "true"},
    };
    for (const auto& c : cases) {
        const auto result = extract_string(body(), c.path);
        ASSERT_TRUE(result.has_value()) << c.path << ": " << result.error().message();
        EXPECT_EQ(*result, c.expected) << c.path;
    }
}

// extract_string passes extract_value's error on with the message unchanged.
TEST(ExtractStringTest, PassesErrorsOn) {
    const auto result = extract_string(body(), "$.data.absent");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "JSONPath error at '$.data.absent': No values matched the expression");
}

}  // namespace
}  // namespace vexmoor::extractors
