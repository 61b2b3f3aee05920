/*
 * Tests the hex helpers. to_hex writes each byte as two digits in the chosen case, and
 * append_hex_byte adds one byte's digits to a string. hex_digit_value maps a digit of either case
 * to 0 through 15, and anything else to an empty value.
 */
#include "platform/hex.hpp"

#include <gtest/gtest.h>

namespace vexmoor::platform {
namespace {

TEST(Hex, EveryByteInBothCases) {
    EXPECT_EQ(to_hex(std::string_view("\x00\x09\x7f\xa5\xff", 5), HexCase::Lower), "00097fa5ff");
    EXPECT_EQ(to_hex(std::string_view("\x00\x09\x7f\xa5\xff", 5), HexCase::Upper), "00097FA5FF");
    EXPECT_EQ(to_hex("", HexCase::Lower), "");
    std::string out = "%";
    append_hex_byte(out, 0x3c, HexCase::Upper);
    EXPECT_EQ(out, "%3C");
}

TEST(Hex, DigitValuesOfEitherCaseAndNothingElse) {
    // The characters just before and after each digit range ('/', ':', '@', 'G', '`', 'g') check
    // the range edges. NUL and 0xFF check the extremes.
    const std::pair<char, std::optional<unsigned>> cases[] = {
        {'0', 0u}, {'9', 9u}, {'a', 10u}, {'f', 15u}, {'A', 10u}, {'F', 15u}, {'/', {}},    {':', {}},
        {'@', {}}, {'G', {}}, {'`', {}},  {'g', {}},  {' ', {}},  {'\0', {}}, {'\xff', {}},
    };
    for (const auto& [c, value] : cases) EXPECT_EQ(hex_digit_value(c), value) << static_cast<int>(c);
}

}  // namespace
}  // namespace vexmoor::platform
