#include "base/chars.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>

namespace velmora {
namespace {

// Characters counted byte by byte: every byte that is not 10xxxxxx starts one.
std::size_t CountedByteByByte(const std::string& text, std::size_t bytes) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
    return count;
}

TEST(CharCount, CountsCharactersNotBytes) {
    const std::string text = "a\u30A2b\u00E9,\u3042\u3044";  // 1 + 3 + 1 + 2 + 1 + 3 + 3 bytes
    const struct {
        std::size_t bytes;
        std::size_t chars;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {7, 4}, {8, 5}, {14, 7}, {100, 7}};
    for (const auto& c : cases) EXPECT_EQ(CharCount(text, c.bytes), c.chars) << c.bytes;
}

TEST(CharCount, WordAtATimeAgreesWithByteByByteAtEveryCut) {
    // Bytes drawn so that every pair of top bits (00, 01, 10, 11) meets every
    // neighbour, and cuts at every offset, so word edges fall everywhere.
    std::mt19937 draw(7);
    std::string text;
    for (int i = 0; i < 301; ++i) text += static_cast<char>(draw() & 0xFF);
    for (std::size_t bytes = 0; bytes <= text.size() + 1; ++bytes)
        ASSERT_EQ(CharCount(text, bytes), CountedByteByByte(text, bytes)) << bytes;
    for (std::size_t from = 1; from < 9; ++from) {
        const std::string shifted = text.substr(from);
        ASSERT_EQ(CharCount(shifted, shifted.size()), CountedByteByByte(shifted, shifted.size()));
    }
}

}  // namespace
}  // namespace velmora
