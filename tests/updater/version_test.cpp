/*
 * Tests for parsing SemVer text, printing it back, and ordering versions. parsed fails the current
 * test on a parse error but still returns a default version, so the remaining checks run. The
 * refusal test feeds one malformed input per grammar rule and expects the Semver error kind. The
 * ordering test walks a strictly ascending list and checks each neighbouring pair in both
 * directions.
 */
#include "updater/version.hpp"

#include <gtest/gtest.h>

namespace vexmoor::updater {
namespace {

SemanticVersion parsed(std::string_view text) {
    auto version = parse_version(text);
    EXPECT_TRUE(version) << text << ": " << (version ? "" : version.error().message());
    return version ? *version : SemanticVersion{};
}

TEST(ParseVersion, ReadsTheThreePartsAndBothSuffixes) {
    // The build part "007" keeps its leading zeros and the text round-trips exactly.
    const auto version = parsed("1.20.3-rc.1.x-y+build.007");
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 20u);
    EXPECT_EQ(version.patch, 3u);
    EXPECT_EQ(version.pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(version.build, (std::vector<std::string>{"build", "007"}));
    EXPECT_EQ(version_text(version), "1.20.3-rc.1.x-y+build.007");
    EXPECT_EQ(version_text(parsed("0.1.0")), "0.1.0");
}

TEST(ParseVersion, RefusesWhatTheGrammarDoesNot) {
    // Each input breaks one rule: a prefix, missing or extra parts, surrounding whitespace,
    // leading zeros in a numeric part or numeric pre-release identifier, an empty suffix or
    // identifier, an underscore, a value past u64 max, or a non-ASCII character.
    for (const char* text : {"", "v0.2.0", "0.2", "1", "0.2.0 ", " 0.2.0", "01.2.3", "1.02.3", "1.2.03",
                             "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.3-a_b",
                             "1.2.3.4", "18446744073709551616.0.0", "1.2.3-é"}) {
        const auto version = parse_version(text);
        ASSERT_FALSE(version) << text;
        EXPECT_EQ(version.error().kind(), ErrorKind::Semver) << text;
    }
    // Leading zeros are allowed in build metadata, and u64 max is a number.
    EXPECT_TRUE(parse_version("1.2.3+001"));
    EXPECT_TRUE(parse_version("18446744073709551615.0.0"));
}

// Build metadata breaks ties after precedence. A bare version sorts before any build, numeric
// builds compare as numbers (2 < 10) and before alphanumeric ones, and "a" sorts before "a.1".
TEST(CompareVersions, FollowsSemVerPrecedenceWithBuildAsTieBreak) {
    // Each is lower than the next.
    const std::vector<std::string> ascending = {
        "0.1.0-alpha", "0.1.0-alpha.1", "0.1.0-alpha.beta",
        "0.1.0-beta",  "0.1.0-beta.2",  "0.1.0-beta.11",
        "0.1.0-rc.1",  "0.1.0",         "0.1.0+1",
        "0.1.0+2",     "0.1.0+10",      "0.1.0+a",
        "0.1.0+a.1",   "0.2.0-beta.1",  "0.2.0",
        "0.10.0",      "1.0.0",         "10.0.0",
    };
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto lower = parsed(ascending[i]);
        const auto higher = parsed(ascending[i + 1]);
        EXPECT_EQ(compare_versions(lower, higher), std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare_versions(higher, lower), std::strong_ordering::greater) << ascending[i + 1];
    }
    EXPECT_EQ(compare_versions(parsed("1.2.3-rc.1+x"), parsed("1.2.3-rc.1+x")), std::strong_ordering::equal);
    // Pre-release numbers of any length compare as numbers.
    EXPECT_EQ(compare_versions(parsed("1.0.0-99999999999999999999"), parsed("1.0.0-100000000000000000000")),
              std::strong_ordering::less);
}

}  // namespace
}  // namespace vexmoor::updater
