// The numeric value of a text and the roundings used throughout the job.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// The longest leading number of a text. Blanks, tabs and line feeds are skipped
// wherever they stand; then an optional sign, digits, one decimal point and an
// exponent (E or e) are taken. A text without a number gives 0; a number beyond
// the double range gives an infinity.
double NumericValue(std::string_view text);

// A whole text that is one number: blanks around it, an optional sign, digits,
// an optional decimal point with fraction and an optional exponent. Anything
// else, the empty text included, gives nothing.
std::optional<double> WholeNumber(std::string_view text);

// Nearest integer, halves to even.
double RoundHalfEven(double value);

// The value rounded to a 32-bit float, or nothing when it lies beyond the float range.
std::optional<float> ToFloat32(double value);

// The value rounded halves to even, or nothing when the result does not fit.
std::optional<int16_t> RoundToInt16(double value);
std::optional<int32_t> RoundToInt32(double value);

}  // namespace velmora
