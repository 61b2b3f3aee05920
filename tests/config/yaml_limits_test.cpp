/*
 * Feeds request configs through parse_request_config to check that hostile YAML fails with a
 * readable message instead of exhausting the stack, memory or time. The texts cover deep nesting,
 * nesting built from aliases, alias fan-out, bad bytes and random input. Each test builds on the
 * valid head and reads the outcome through failure, which returns "ok" or the error message.
 */
#include <chrono>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/request.hpp"
#include "platform/json.hpp"

namespace vexmoor::config {
namespace {

using ::testing::EndsWith;

const std::string head = "name: a\nendpoint: /a\n";

std::string failure(const std::string& text) {
    const auto request = parse_request_config(text);
    return request ? "ok" : request.error().message();
}

TEST(YamlLimitsTest, DeepNestingIsRefusedWithAMessage) {
    const std::string flow = head + "body: " + std::string(100000, '[') + std::string(100000, ']') + "\n";
    // Column 134 is one-based: after the six characters of "body: ", 127 brackets are taken and
    // the 128th, at offset 133, is refused.
    EXPECT_EQ(failure(flow), "YAML parsing error: recursion limit exceeded at line 3 column 134");

    const std::string unclosed = head + "body: " + std::string(100000, '{') + "\n";
    // An unclosed flow mapping is refused at the same point, before the missing closers could
    // matter.
    EXPECT_EQ(failure(unclosed), "YAML parsing error: recursion limit exceeded at line 3 column 134");

    std::string block = head + "body:\n";
    for (int i = 0; i < 100000; ++i) block += "- ";
    block += "x\n";
    // Each block level costs two characters, so column 255 lands on the 128th dash at offset 254.
    EXPECT_EQ(failure(block), "YAML parsing error: recursion limit exceeded at line 4 column 255");
}

TEST(YamlLimitsTest, BodiesUpToTheLimitAreKeptWhole) {
    // The root mapping is the first level, so the body gets the other 127.
    const auto nested = [](std::size_t levels) {
        return head + "body: " + std::string(levels, '[') + "1" + std::string(levels, ']') + "\n";
    };
    const auto request = parse_request_config(nested(127));
    ASSERT_TRUE(request) << request.error().message();
    EXPECT_EQ(platform::json_text_depth(platform::json_text(*request->body)), 127u);
    EXPECT_EQ(failure(nested(128)), "YAML parsing error: recursion limit exceeded at line 3 column 134");
}

TEST(YamlLimitsTest, AliasesCannotDeepenBeyondTheLimit) {
    std::string text = head + "a0: &a0 [x]\n";
    for (int i = 1; i < 140; ++i)
        text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]\n";
    text += "body: *a139\n";
    EXPECT_THAT(failure(text), EndsWith("recursion limit exceeded at line 14 column 6"));
}

TEST(YamlLimitsTest, AliasExpansionIsBounded) {
    // Ten levels of ten aliases each would expand to 10^10 nodes.
    std::string nodes = head + "l0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    for (int i = 1; i <= 10; ++i) {
        const std::string previous = "*l" + std::to_string(i - 1);
        nodes += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
        for (int j = 0; j < 10; ++j) nodes += (j > 0 ? ", " : "") + previous;
        nodes += "]\n";
    }
    nodes += "body: *l10\n";

    // One large text named by thousands of aliases.
    std::string texts = head + "big: &big \"" + std::string(1 << 20, 'x') + "\"\nheaders:\n";
    // 4000 aliases of a 1<<20 byte scalar would copy about 4 GB of text if each were expanded.
    for (int i = 0; i < 4000; ++i) texts += "  h" + std::to_string(i) + ": *big\n";

    for (const auto& text : {nodes, texts}) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THAT(failure(text), ::testing::HasSubstr("alias expansion limit exceeded at line "));
        // The time bound fails the test if the limit is only reached after most of the expansion
        // work is done.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }
}

TEST(YamlLimitsTest, BadBytesGiveTheReaderMessage) {
    EXPECT_EQ(failure("name: \xff\nendpoint: /a\n"),
              "YAML parsing error: invalid leading UTF-8 octet at position 6");
    // The explicit length 22 keeps the embedded NUL, at which a plain string literal would end.
    EXPECT_EQ(failure(std::string("name: a\0\nendpoint: /a\n", 22)),
              "YAML parsing error: control characters are not allowed at position 7");
    // A UTF-8 byte order mark before a valid config is accepted.
    EXPECT_EQ(failure("\xEF\xBB\xBF" + head), "ok");
}

TEST(YamlLimitsTest, GarbageNeverCrashes) {
    // A fixed seed makes every run on a given standard library feed the same 300 texts.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::string alphabet = "[]{}:-?&*!|>'\"#,\n  ab0.~";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Even rounds use arbitrary bytes, and odd rounds use YAML punctuation, with space listed
    // twice so it is drawn twice as often. Each text is parsed alone and as a body after a valid
    // head, and only a crash or hang fails.
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int i = 0; i < 200; ++i)
            text.push_back(round % 2 == 0 ? static_cast<char>(byte(random)) : alphabet[pick(random)]);
        (void)parse_request_config(text);
        (void)parse_request_config(fmt::format("{}body: {}", head, text));
    }
}

}  // namespace
}  // namespace vexmoor::config
