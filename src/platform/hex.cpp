/*
 * Converts bytes to hexadecimal text and hexadecimal digits back to their values. to_hex passes
 * each byte to append_hex_byte, which splits it into two nibbles and turns each one into a digit
 * with hex_digit.
 */
#include "platform/hex.hpp"

namespace vexmoor::platform {

char hex_digit(unsigned nibble, HexCase letters) {
    static constexpr char lower[] = "0123456789abcdef";
    static constexpr char upper[] = "0123456789ABCDEF";
    switch (letters) {
        case HexCase::Lower:
            return lower[nibble & 0x0f];
        case HexCase::Upper:
            return upper[nibble & 0x0f];
    }
    return lower[nibble & 0x0f];
}

void append_hex_byte(std::string& out, unsigned char byte, HexCase letters) {
    // The shift keeps the high nibble, so 0xA7 >> 4 = 0x0A gives 'a'. The second call passes the
    // whole byte and relies on hex_digit masking it down to 0x07, which gives '7'.
    out.push_back(hex_digit(byte >> 4, letters));
    out.push_back(hex_digit(byte, letters));
}

std::string to_hex(std::string_view bytes, HexCase letters) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) append_hex_byte(out, static_cast<unsigned char>(c), letters);
    return out;
}

std::optional<unsigned> hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace vexmoor::platform
