// The numeric value of a text and the roundings used throughout the job.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// The longest leading number of a text. Blanks, tabs and line feeds are skipped
// wherever they stand; then an optional sign, digits, one decimal point and an
// exponent (E or e) are taken. A text without a number gives 0; a number beyond
// the double range gives an infinity.
//
// Most layout fields are plain integers: those are read here, inline, since
// every field of every pass comes through. Anything that may continue the
// number (a blank, tab or line feed, a point, an exponent) takes the full rule,
// NumericValueInFull.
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
    if (i > first) {
        char next = i < text.size() ? text[i] : ',';
        if (!digit(next) && next != ' ' && next != '\t' && next != '\n' && next != '.' &&
            next != 'e' && next != 'E')
            return negative ? -static_cast<double>(value) : static_cast<double>(value);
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

}  // namespace velmora
