#include "updater/json_record.hpp"

#include <gtest/gtest.h>

namespace vexmoor::updater::json {
namespace {

TEST(JsonRecordStrings, UnicodeEscapesReadAsTheirCodePoints) {
    // The last two cases are surrogate pairs, so two escapes must join into one code point, which
    // takes four bytes of UTF-8, rather than being written as two separate units.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"("\u0041")", "A"},
        {R"("\u00e9x")", "\xC3\xA9x"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [text, value] : cases) {
        const auto node = parse_document(text);
        ASSERT_TRUE(node) << text;
        EXPECT_EQ(node->text, value) << text;
    }
}

// The position is where reading stopped: past the offending character, and
// on the next line when that character ends one.
TEST(JsonRecordStrings, BrokenUnicodeEscapesSayWhatAndWhere) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
        {R"("\u12g4")", "invalid escape at line 1 column 6"},
        {"\"\\u12\n4\"", "invalid escape at line 2 column 0"},
        {"{\n \"a\": \"\\uZ\"}", "invalid escape at line 2 column 10"},
        {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\ud800")", "unexpected end of hex escape at line 1 column 7"},
        {R"("\ud800x")", "unexpected end of hex escape at line 1 column 7"},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"("\ud800\ud800")", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"("\ud800\u12)", "EOF while parsing a string at line 1 column 11"},
        {R"("\ud800\uzz")", "invalid escape at line 1 column 10"},
    };
    for (const auto& [text, message] : cases) {
        const auto node = parse_document(text);
        ASSERT_FALSE(node) << text;
        EXPECT_EQ(node.error().message(), "JSON parsing error: " + std::string(message)) << text;
    }
}

}  // namespace
}  // namespace vexmoor::updater::json
