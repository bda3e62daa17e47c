// Character positions in UTF-8 text. Positions are 1-based and count
// characters, so a double-byte character of the files is one position.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velmora {

// The bytes of an eight-byte word that equal c, as their high bits; exact for
// every byte (no borrow runs from one byte into the next). The scans of lines
// and fields look at eight bytes at a time with it.
inline uint64_t BytesEqual(uint64_t word, char c) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t x = word ^ (0x0101010101010101ull * static_cast<unsigned char>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

inline bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of character `pos` (1-based); the text's size when it lies beyond.
inline std::size_t CharOffset(std::string_view text, std::size_t pos) {
    std::size_t offset = 0;
    for (std::size_t n = 1; n < pos && offset < text.size(); ++n) {
        ++offset;
        while (offset < text.size() && IsContinuationByte(text[offset])) ++offset;
    }
    return offset;
}

// Number of characters in the first `bytes` bytes of the text. Lines may be
// tens of thousands of characters long, so the continuation bytes (10xxxxxx)
// are counted eight at a time.
inline std::size_t CharCount(std::string_view text, std::size_t bytes) {
    const std::size_t n = std::min(bytes, text.size());
    std::size_t continuations = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // Bit 7 set and bit 6 clear; the shift moves each byte's bit 6 onto its bit 7.
        continuations += static_cast<std::size_t>(
            std::popcount(word & ~(word << 1) & 0x8080808080808080ull));
    }
    for (; i < n; ++i) continuations += IsContinuationByte(text[i]) ? 1 : 0;
    return n - continuations;
}

// The characters a description quotes of any one text (a name, a line, a
// payload): a name in the configuration may be of any length, the report not.
inline constexpr std::size_t kQuotedChars = 200;

// The text, or its first `characters` characters and "..." when it is longer.
// Only the characters kept are walked, however long the text.
inline std::string Excerpt(std::string_view text, std::size_t characters = kQuotedChars) {
    const std::size_t cut = CharOffset(text, characters + 1);
    if (cut >= text.size()) return std::string(text);
    return std::string(text.substr(0, cut)) + "...";
}

// The text from character `pos` on (empty when the text is shorter).
inline std::string_view FromChar(std::string_view text, std::size_t pos) {
    return text.substr(CharOffset(text, pos));
}

// Character `pos` alone (empty when the text is shorter).
inline std::string_view CharAt(std::string_view text, std::size_t pos) {
    std::string_view rest = FromChar(text, pos);
    return rest.substr(0, rest.empty() ? 0 : CharOffset(rest, 2));
}

// The digit value of one character: "0" to "9" give 0 to 9, anything else 0.
inline int DigitValue(std::string_view character) {
    return character.size() == 1 && character[0] >= '0' && character[0] <= '9' ? character[0] - '0'
                                                                               : 0;
}

// The text without leading and trailing space characters.
inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace velmora
