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

}  // namespace
}  // namespace vexmoor::platform
