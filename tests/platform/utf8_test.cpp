/*
 * Checks the UTF-8 helpers against a table of single sequences and a few whole texts. decode_utf8
 * reads one sequence at a byte offset and append_utf8 encodes a code point. is_valid_utf8 checks a
 * whole text, and lossy_utf8 replaces each ill-formed part with a replacement character.
 * utf8_prefix cuts text at a byte limit without splitting a sequence.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

namespace vexmoor::platform {
namespace {

struct SequenceCase {
    const char* name;
    std::string_view bytes;
    // The code point decoded at the start, when the bytes are one well-formed sequence.
    std::optional<char32_t> code_point;
    // Expected output of lossy_utf8. Bytes that cannot join into a well-formed sequence each get
    // their own replacement, as in the overlong, surrogate and out-of-range cases. A correct but
    // cut-short start of a sequence gets a single replacement.
    const char* lossy;
};

const SequenceCase sequence_cases[] = {
    {"ascii", "A", U'A', "A"},
    {"two bytes, lowest", "\xC2\x80", U'\u0080', "\xC2\x80"},
    {"three bytes", "\xE2\x82\xAC", U'\u20AC', "\xE2\x82\xAC"},
    {"four bytes, highest", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
    {"overlong two bytes", "\xC0\xAF", std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong three bytes", "\xE0\x80\xAF", std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xED\xA0\x80", std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"stray continuation", "\x80", std::nullopt, "\xEF\xBF\xBD"},
    // A truncated sequence is one ill-formed subsequence: one replacement.
    {"truncated", "\xE2\x82", std::nullopt, "\xEF\xBF\xBD"},
    {"truncated before ascii",
     std::string_view("\xF0\x9F\x98"
                      "A"),
     std::nullopt,
     "\xEF\xBF\xBD"
     "A"},
    {"invalid lead", "\xFF", std::nullopt, "\xEF\xBF\xBD"},
};

TEST(Utf8, DecodesChecksAndReplacesEachSequence) {
    for (const auto& c : sequence_cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_utf8(c.bytes, 0);
        if (c.code_point) {
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->code_point, *c.code_point);
            // A well-formed case must use all of its bytes and come back unchanged when
            // re-encoded.
            EXPECT_EQ(decoded->length, c.bytes.size());
            std::string encoded;
            append_utf8(encoded, *c.code_point);
            EXPECT_EQ(encoded, c.bytes);
        } else {
            // For ill-formed bytes, decoding may give nothing or a shorter sequence, but never one
            // that spans the whole case.
            EXPECT_FALSE(decoded && decoded->length == c.bytes.size());
        }
        EXPECT_EQ(is_valid_utf8(c.bytes), c.code_point.has_value());
        EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
    }
}

TEST(Utf8, ChecksWholeTextsPastTheAsciiRuns) {
    EXPECT_TRUE(is_valid_utf8(""));
    // These texts are longer than eight bytes, so runs of ASCII come before the part that is
    // checked; in the next text the bad byte follows sixteen ASCII bytes.
    EXPECT_TRUE(is_valid_utf8("plain ascii text, longer than eight bytes \xE2\x82\xAC end"));
    EXPECT_FALSE(is_valid_utf8("plain ascii text, longer than eight bytes \xE2\x82 end"));
    EXPECT_FALSE(is_valid_utf8("0123456789abcdef\x80"));
    // An offset at the end of the text decodes nothing; offset 1 decodes the three-byte sequence
    // that starts there.
    EXPECT_FALSE(decode_utf8("a", 1));
    EXPECT_EQ(decode_utf8("a\xE2\x82\xAC", 1)->code_point, U'\u20AC');
}

TEST(Utf8, APrefixNeverEndsInsideASequence) {
    struct Case {
        std::string_view text;
        std::size_t max_bytes;
        std::string_view prefix;
    };
    // The prefix is the longest start of the text within max_bytes that does not end inside a
    // sequence. With "a" followed by a three-byte sequence, limits 2 and 3 both keep only "a", and
    // limit 4 keeps everything. With six stray bytes, a limit of 5 keeps two.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"a\xE2\x82\xAC", 4, "a\xE2\x82\xAC"},
        {"a\xE2\x82\xAC", 3, "a"},
        {"a\xE2\x82\xAC", 2, "a"},
        {"a\xF0\x9F\x98\x80", 4, "a"},
        // Stray continuation bytes belong to no sequence: cut among them.
        {"\x80\x80\x80\x80\x80\x80", 5, "\x80\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.prefix) << c.max_bytes;
}

}  // namespace
}  // namespace vexmoor::platform
