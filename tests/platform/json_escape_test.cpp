#include "platform/json_escape.hpp"

#include <gtest/gtest.h>

namespace vexmoor::platform {
namespace {

using Fault = UnicodeEscapeFault;

TEST(JsonEscape, OneLetterEscapesAndNothingElse) {
    // Only the seven listed letters map to a character. The quote gets nothing here, and neither
    // does u, whose escapes read_unicode_escape handles.
    const std::pair<char, std::optional<char>> cases[] = {
        {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'/', '/'}, {'\\', '\\'},
        {'"', {}},   {'\'', {}},  {'u', {}},   {'a', {}},   {'0', {}},   {'N', {}},  {'\0', {}},
    };
    for (const auto& [letter, character] : cases)
        EXPECT_EQ(escaped_character(letter), character) << static_cast<int>(letter);
}

// The escape starts just past the `\u` at the front of each text.
constexpr std::size_t digits = 2;

TEST(JsonEscape, AUnicodeEscapeOrASurrogatePairIsOneCodePoint) {
    const struct {
        std::string_view text;
        char32_t code_point;
        std::size_t end;
    } cases[] = {
        {"\\u0041", U'A', 6},
        {"\\u00e9\\u0041", U'\u00E9', 6},  // the next escape is not read
        {"\\uFFFF", U'\uFFFF', 6},
        {"\\ud83d\\ude00 rest", U'\U0001F600', 12},
        {"\\uDBFF\\uDFFF", U'\U0010FFFF', 12},
    };
    for (const auto& c : cases) {
        // end is the offset just past the last hex digit consumed: 6 for a single escape, and 12
        // for a surrogate pair.
        const auto escape = read_unicode_escape(c.text, digits);
        ASSERT_TRUE(escape) << c.text;
        EXPECT_EQ(escape->code_point, c.code_point) << c.text;
        EXPECT_EQ(escape->end, c.end) << c.text;
    }
}

TEST(JsonEscape, EachUnicodeEscapeFaultSaysWhereReadingStopped) {
    const struct {
        std::string_view text;
        Fault fault;
        std::size_t at;
    } cases[] = {
        {"\\u12", Fault::EndOfText, 4},
        {"\\u12g4", Fault::NotHexDigit, 4},
        {"\\u+123", Fault::NotHexDigit, 2},
        {"\\udc00", Fault::LoneLowSurrogate, 6},
        {"\\ud800", Fault::NoLowEscape, 6},
        {"\\ud800\\n", Fault::NoLowEscape, 6},
        {"\\ud800\\u0041", Fault::NotLowSurrogate, 12},
        {"\\ud800\\ud800", Fault::NotLowSurrogate, 12},
        {"\\ud800\\u12", Fault::EndOfText, 10},
        {"\\ud800\\uzz", Fault::NotHexDigit, 8},
    };
    for (const auto& c : cases) {
        const auto escape = read_unicode_escape(c.text, digits);
        ASSERT_FALSE(escape) << c.text;
        EXPECT_EQ(escape.error().fault, c.fault) << c.text;
        EXPECT_EQ(escape.error().at, c.at) << c.text;
    }
}

}  // namespace
}  // namespace vexmoor::platform
