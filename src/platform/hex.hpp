#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::platform {

enum class HexCase { Lower, Upper };

// The hexadecimal digit of the low four bits of `nibble`.
char hex_digit(unsigned nibble, HexCase letters);

// Appends the two hexadecimal digits of `byte`, high digit first.
void append_hex_byte(std::string& out, unsigned char byte, HexCase letters);

// Every byte of `bytes` as two hexadecimal digits.
std::string to_hex(std::string_view bytes, HexCase letters);

// The value of a hexadecimal digit of either case; nothing for any other
// character.
std::optional<unsigned> hex_digit_value(char c);

}  // namespace vexmoor::platform
