#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexmoor::tui {

// What one cell shows: the UTF-8 bytes of one grapheme cluster, a character
// and what combines with it. Held in the cell itself, so that frames are
// cheap to build, compare and copy; marks beyond its room are left out.
class Symbol {
public:
    static constexpr std::size_t capacity = 12;

    // The empty symbol.
    constexpr Symbol() = default;
    constexpr Symbol(std::string_view text) {
        std::size_t size = std::min(text.size(), capacity);
        // Cut only between characters.
        if (size < text.size())
            while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
        std::copy_n(text.begin(), size, bytes_.begin());
        size_ = static_cast<std::uint8_t>(size);
    }
    constexpr Symbol(const char* text) : Symbol(std::string_view(text)) {}
    Symbol(const std::string& text) : Symbol(std::string_view(text)) {}

    bool has_room_for(std::string_view more) const { return size_ + more.size() <= capacity; }
    // Adds the bytes of a character; one that does not fit is left out.
    void append(std::string_view more) {
        if (!has_room_for(more)) return;
        std::copy(more.begin(), more.end(), bytes_.begin() + size_);
        size_ = static_cast<std::uint8_t>(size_ + more.size());
    }

    std::string_view view() const { return {bytes_.data(), size_}; }
    bool empty() const { return size_ == 0; }

    friend bool operator==(const Symbol&, const Symbol&) = default;

private:
    // Unused bytes stay zero, so equal symbols compare equal byte for byte.
    std::array<char, capacity> bytes_{};
    std::uint8_t size_ = 0;
};

}  // namespace vexmoor::tui
