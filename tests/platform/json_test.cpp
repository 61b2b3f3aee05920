/*
 * Tests the JSON layer. json_text writes compact text with sorted keys and shortest floats that
 * keep a fraction or exponent, and plain_decimal writes floats with no exponent. json_text_size
 * counts the output bytes, stopping early past an optional limit. json_equal keeps integers and
 * floats apart. parse_json keeps number kinds, rejects text that is not JSON, and bounds nesting
 * depth.
 */
#include "platform/json.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace vexmoor::platform {
namespace {

struct FloatCase {
    double value;
    const char* json;
    const char* plain;
};

// The JSON form is plain decimal for magnitudes from 1e-5 up to below 1e16, with ".0" added to
// whole numbers. Outside that range it uses an exponent. For example, 1e15 gives
// "1000000000000000.0" but 1e16 gives "1e16".
TEST(JsonTextTest, FloatsInShortestFormWithFractionOrExponent) {
    const FloatCase cases[] = {
        {1.0, "1.0", "1"},
        {5.0, "5.0", "5"},
        {100.0, "100.0", "100"},
        {0.5, "0.5", "0.5"},
        {0.1, "0.1", "0.1"},
        {12.34, "12.34", "12.34"},
        {-3.25, "-3.25", "-3.25"},
        {0.0, "0.0", "0"},
        {-0.0, "-0.0", "-0"},
        {1e15, "1000000000000000.0", "1000000000000000"},
        {1234567890123456.0, "1234567890123456.0", "1234567890123456"},
        {1e16, "1e16", "10000000000000000"},
        {1e20, "1e20", "100000000000000000000"},
        {1e21, "1e21", "1000000000000000000000"},
        {123456789012345680000.0, "1.2345678901234568e20", "123456789012345680000"},
        {0.00001, "0.00001", "0.00001"},
        {1e-6, "1e-6", "0.000001"},
        {1e-7, "1e-7", "0.0000001"},
        {-2.5e-10, "-2.5e-10", "-0.00000000025"},
        {1.7976931348623157e308, "1.7976931348623157e308", nullptr},
        {5e-324, "5e-324", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(float_text(c.value), c.json) << c.json;
        EXPECT_EQ(json_text(Json(c.value)), c.json) << c.json;
        if (c.plain) {
            EXPECT_EQ(plain_decimal(c.value), c.plain) << c.json;
        }
    }
    // The largest double is its 17 shortest digits followed by 292 zeros, 309 digits in all.
    EXPECT_EQ(plain_decimal(1.7976931348623157e308), "17976931348623157" + std::string(292, '0'));
    // The smallest subnormal puts its single 5 at the 324th place after the point.
    EXPECT_EQ(plain_decimal(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(JsonTextTest, CompactWithSortedKeysAndEscapes) {
    Json value = Json::object();
    // The unsigned maximum is written as unsigned, and 1.0 keeps its fraction in the output.
    value["b"] = Json::array({1, -2, 1.0, std::uint64_t{18446744073709551615u}, nullptr, true, false});
    value["a"] = "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f \xC3\xA9";
    // Keys sort by byte value, so "A" comes before "a" and "b", and nested objects are sorted too.
    value["A"] = Json::object({{"z", Json::array()}, {"y", Json::object()}});
    EXPECT_EQ(json_text(value),
              "{\"A\":{\"y\":{},\"z\":[]},"
              "\"a\":\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xC3\xA9\","
              "\"b\":[1,-2,1.0,18446744073709551615,null,true,false]}");
    EXPECT_EQ(json_text(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(json_text(Json("")), "\"\"");
}

TEST(JsonTextTest, SizeIsTheLengthOfTheTextAndStopsPastTheLimit) {
    const char* texts[] = {
        "null",
        "true",
        "false",
        "0",
        "-9223372036854775808",
        "18446744073709551615",
        "1.0",
        "-2.5e-10",
        "1.7976931348623157e308",
        R"("")",
        R"("q\"b\\s/\b\f\n\r\t\u0001\u001f\u007f é")",
        "[]",
        "{}",
        "[[],{},[{}]]",
        R"({"b":[1,-2,1.0,null,true,false],"a\n":{"z":[],"y":{"\u0000":"v"}}})",
    };
    for (const char* text : texts) {
        const Json value = Json::parse(text);
        // Each text is already in output form, so the counted size must equal the written length.
        EXPECT_EQ(json_text_size(value), json_text(value).size()) << text;
    }

    const Json wide(std::vector<Json>(1000, Json("abc")));
    // The full text is 1000 strings of 5 bytes, plus 999 commas and two brackets, or 6001 bytes.
    // With a limit of 100 the count stops somewhere past 100 and well short of 6001.
    const std::size_t counted = json_text_size(wide, 100);
    EXPECT_GT(counted, 100u);
    EXPECT_LT(counted, json_text(wide).size());
}

struct EqualCase {
    const char* left;
    const char* right;
    bool equal;
};

TEST(JsonEqualTest, NumbersOfDifferentKindsDiffer) {
    // An integer never equals a float of the same value, but two floats compare by value, so 1.5
    // matches 1.50. Key order in objects does not matter, and each case is checked in both
    // directions.
    const EqualCase cases[] = {
        {"1", "1.0", false},
        {"1.0", "1.0", true},
        {"1.5", "1.50", true},
        {"-1", "-1", true},
        {"-1", "-1.0", false},
        {"1", "-1", false},
        {"2", "\"2\"", false},
        {"true", "1", false},
        {"null", "null", true},
        {"null", "false", false},
        {"\"a\"", "\"a\"", true},
        {"\"a\"", "\"A\"", false},
        {"[1,2]", "[1,2]", true},
        {"[1,2]", "[2,1]", false},
        {"[1,2]", "[1,2,3]", false},
        {"[1]", "[1.0]", false},
        {"{\"a\":1,\"b\":[true]}", "{\"b\":[true],\"a\":1}", true},
        {"{\"a\":1}", "{\"b\":1}", false},
        {"{\"a\":1}", "{\"a\":1,\"b\":1}", false},
        {"{\"a\":{\"b\":1}}", "{\"a\":{\"b\":1.0}}", false},
        {"{}", "[]", false},
    };
    for (const auto& c : cases) {
        const Json left = Json::parse(c.left);
        const Json right = Json::parse(c.right);
        EXPECT_EQ(json_equal(left, right), c.equal) << c.left << " vs " << c.right;
        EXPECT_EQ(json_equal(right, left), c.equal) << c.right << " vs " << c.left;
    }
}

TEST(JsonEqualTest, NonNegativeIntegersStoredSignedOrUnsignedAreOneKind) {
    // A non-negative int64 and a uint64 of the same value are equal. -1 does not equal the uint64
    // maximum, even though the two share a bit pattern.
    EXPECT_TRUE(json_equal(Json(std::int64_t{7}), Json(std::uint64_t{7})));
    EXPECT_TRUE(json_equal(Json(std::int64_t{0}), Json::parse("0")));
    EXPECT_FALSE(json_equal(Json(std::int64_t{7}), Json(std::uint64_t{8})));
    EXPECT_FALSE(json_equal(Json(std::int64_t{-1}), Json(std::uint64_t{18446744073709551615u})));
    EXPECT_FALSE(json_equal(Json(std::int64_t{7}), Json(7.0)));
}

TEST(ParseJsonTest, ParsesAnyValueKeepingNumberKinds) {
    auto number = parse_json("1");
    ASSERT_TRUE(number);
    // A non-negative integer parses as unsigned, a negative one as signed, and one with a fraction
    // as a float.
    EXPECT_TRUE(number->is_number_unsigned());
    auto negative = parse_json("-1");
    ASSERT_TRUE(negative);
    EXPECT_TRUE(negative->is_number_integer() && !negative->is_number_unsigned());
    auto fraction = parse_json("1.0");
    ASSERT_TRUE(fraction);
    EXPECT_TRUE(fraction->is_number_float());
    auto text = parse_json(" \"ok\" ");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, Json("ok"));
    // Duplicate keys are accepted, and the last value wins.
    auto last_wins = parse_json(R"({"a":1,"a":2})");
    ASSERT_TRUE(last_wins);
    EXPECT_EQ((*last_wins)["a"], Json(2));
}

TEST(ParseJsonTest, RejectsWhatIsNotJson) {
    const char* cases[] = {"",        "   ",   "plain text", "{\"a\":}", "[1,]",   "1 2",
                           "{'a':1}", "1E400", "\"\xFF\"",   "NaN",      "// c\n1"};
    // The refused texts are empty or blank input, bare words, trailing data or commas, single
    // quotes, an out-of-range number, a string byte that is not UTF-8, NaN and comments.
    for (const char* text : cases) EXPECT_FALSE(parse_json(text)) << text;
}

TEST(ParseJsonTest, BoundsNestingDepth) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // max_json_depth nested arrays parse, and one level more fails. The optional second argument
    // sets a lower limit instead.
    EXPECT_TRUE(parse_json(nested(max_json_depth)));
    EXPECT_FALSE(parse_json(nested(max_json_depth + 1)));
    EXPECT_FALSE(parse_json(nested(200000)));
    EXPECT_FALSE(parse_json(std::string(200000, '{')));
    EXPECT_TRUE(parse_json(nested(3), 3));
    EXPECT_FALSE(parse_json(nested(3), 2));

    // Brackets inside strings, escaped quotes included, are not nesting.
    const std::string in_string = "[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]";
    EXPECT_TRUE(parse_json(in_string));
    // json_text_depth counts brackets outside strings. In the next case, "a"'s array and "b"'s
    // object are at 2, and the {} and [1] inside them are at 3, so the result is 3. A bare scalar
    // is 0.
    EXPECT_EQ(json_text_depth(in_string), 1u);
    EXPECT_EQ(json_text_depth("{\"a\":[{},[]],\"b\":{\"c\":[1]}}"), 3u);
    EXPECT_EQ(json_text_depth("42"), 0u);
}

}  // namespace
}  // namespace vexmoor::platform
