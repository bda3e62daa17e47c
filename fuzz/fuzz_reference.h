// Simple reference readings of the number rules, for the targets to hold the
// reader's conversions against.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::fuzz {

// The reference is not what is being explored: no coverage for it.
#define VELMORA_NO_COVERAGE __attribute__((no_sanitize("coverage")))

// The longest leading number once blanks, tabs and line feeds are gone.
VELMORA_NO_COVERAGE inline double ReferenceValue(std::string_view text) {
    // Filled in place: a line may be tens of thousands of characters long.
    std::string t(text.size(), '\0');
    std::size_t kept = 0;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') t[kept++] = c;
    t.resize(kept);
    auto digit = [&](std::size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    if (digits == 0) return 0;
    std::size_t mantissaEnd = i;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (digit(j)) {
            while (digit(j)) ++j;
            mantissaEnd = j;
        }
    }
    return std::strtod(t.substr(0, mantissaEnd).c_str(), nullptr);
}

// The value as a 32-bit float, or nothing beyond the float range.
inline std::optional<float> ReferenceFloat(double v) {
    // Beyond the float range once rounded: from 2^128 - 2^103 on.
    if (std::isnan(v) || !(std::fabs(v) < 0x1.ffffffp127)) return std::nullopt;
    if (std::fabs(v) > FLT_MAX) return std::copysign(FLT_MAX, static_cast<float>(v < 0 ? -1 : 1));
    return static_cast<float>(v);
}

}  // namespace velmora::fuzz
