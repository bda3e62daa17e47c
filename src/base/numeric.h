// The numeric value of a text and the roundings used throughout the job.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace velmora {

// The longest leading number of a text. Blanks, tabs and line feeds are skipped
// wherever they stand; then an optional sign, digits, one decimal point and an
// exponent (E or e) are taken. A text without a number gives 0; a number beyond
// the double range gives an infinity.
//
// Most layout fields are simple integers: the fast path reads those here,
// inline, since every field of every pass comes through. Anything that may
// continue the number (a blank, tab or line feed, a point, an exponent) takes
// the full rule, NumericValueInFull.
double NumericValueInFull(std::string_view text);
inline double NumericValue(std::string_view text) {
    auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') negative = true, ++i;
    const std::size_t first = i;
    const std::size_t stop = text.size() < first + 18 ? text.size() : first + 18;
    int64_t value = 0;
    while (i < stop && digit(text[i])) value = value * 10 + (text[i++] - '0');
    auto ends = [&](std::size_t at) {
        const char next = at < text.size() ? text[at] : ',';
        return !digit(next) && next != ' ' && next != '\t' && next != '\n' && next != '.' &&
               next != 'e' && next != 'E';
    };
    if (i > first && ends(i))
        return negative ? -static_cast<double>(value) : static_cast<double>(value);
    // A decimal fraction of at most 15 digits in all, as land sizes are: the
    // digits as a whole number and the power of ten are both exact doubles,
    // so their quotient is the correctly rounded value, as the full rule's.
    if (i < text.size() && text[i] == '.' && i - first <= 15) {
        static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::size_t j = i + 1;
        std::size_t fraction = 0;
        while (j < text.size() && digit(text[j]) && i - first + fraction < 15) {
            value = value * 10 + (text[j++] - '0');
            ++fraction;
        }
        if ((i > first || fraction > 0) && ends(j)) {
            const double decimal = static_cast<double>(value) / kTens[fraction];
            return negative ? -decimal : decimal;
        }
    }
    return NumericValueInFull(text);
}

// A whole text that is one number: blanks around it, an optional sign, digits,
// an optional decimal point with fraction and an optional exponent. Anything
// else, the empty text included, gives nothing.
std::optional<double> WholeNumber(std::string_view text);

// Nearest integer, halves to even. Adding 2^52 leaves no bits below the
// units, so the default floating-point environment (round to nearest, ties to
// even) rounds the sum as wanted, and 2^52 being even, the sum's parity is the
// result's: nearbyint without a library call. Larger magnitudes are whole.
inline double RoundHalfEven(double value) {
    constexpr double kTwo52 = 4503599627370496.0;
    const double magnitude = std::fabs(value);
    if (!(magnitude < kTwo52)) return value;
    return std::copysign((magnitude + kTwo52) - kTwo52, value);
}

// The value rounded to a 32-bit float, or nothing when it lies beyond the float range.
std::optional<float> ToFloat32(double value);

// The value rounded halves to even, or nothing when the result does not fit.
// Inline, like the shortcut above, for every coordinate of the layout.
inline std::optional<int16_t> RoundToInt16(double value) {
    const double rounded = RoundHalfEven(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;
    return static_cast<int16_t>(rounded);
}
inline std::optional<int32_t> RoundToInt32(double value) {
    const double rounded = RoundHalfEven(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(rounded);
}

// The eight decimal digits of a value below 10^8 as eight ASCII bytes, the
// first digit in the lowest byte: each step splits every lane of the word in
// two (by 10,000, then 100, then 10) with a multiply and a shift, so no digit
// costs a division of its own.
inline uint64_t EightDigits(uint32_t value) {
    uint64_t x = (value / 10000) | (static_cast<uint64_t>(value % 10000) << 32);
    uint64_t high = ((x * 5243) >> 19) & 0x0000007F0000007Full;  // the lanes / 100
    x = high | ((x - high * 100) << 16);
    high = ((x * 103) >> 10) & 0x000F000F000F000Full;  // the lanes / 10
    x = high | ((x - high * 10) << 8);
    return x + 0x3030303030303030ull;
}

// Writes the decimal digits of a value, "-" in front of a negative one, and
// gives the end: at most 11 characters, and `at` must have space for 16 bytes,
// as the digits are stored eight at a time. The Gerber writers put millions
// of coordinates this way.
inline char* PutDecimal(char* at, int32_t value) {
    uint32_t rest = static_cast<uint32_t>(value);
    if (value < 0) {
        *at++ = '-';
        rest = 0u - rest;
    }
    if constexpr (std::endian::native == std::endian::little) {
        if (rest >= 100000000) {
            const uint32_t top = rest / 100000000;  // 1 to 21
            if (top >= 10) *at++ = static_cast<char>('0' + top / 10);
            *at++ = static_cast<char>('0' + top % 10);
            const uint64_t digits = EightDigits(rest % 100000000);
            std::memcpy(at, &digits, 8);
            return at + 8;
        }
        // Leading zeros are the lowest bytes equal to "0": shifted out.
        const uint64_t digits = EightDigits(rest);
        const int zeros = rest == 0 ? 7 : std::countr_zero(digits - 0x3030303030303030ull) / 8;
        const uint64_t shown = digits >> (8 * zeros);
        std::memcpy(at, &shown, 8);
        return at + (8 - zeros);
    } else {
        char digits[10];
        char* p = digits + sizeof digits;
        do {
            *--p = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        const std::size_t size = static_cast<std::size_t>(digits + sizeof digits - p);
        std::memcpy(at, p, size);
        return at + size;
    }
}

}  // namespace velmora
