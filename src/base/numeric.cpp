#include "base/numeric.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace velmora {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Parses the bare number text built by the callers (no blanks, no '+').
double ParseNumber(const std::string& number) {
    double value = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec ==
        std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow and underflow; strtod
        // tells the two apart (Velmora never changes the C locale).
        value = std::strtod(number.c_str(), nullptr);
    }
    return value;
}

}  // namespace

double NumericValueInFull(std::string_view text) {
    std::string number;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && IsSkipped(text[i])) ++i;
    };
    skip();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') number += '-';
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (;;) {
        skip();
        if (i >= text.size()) break;
        char c = text[i];
        if (IsDigit(c)) {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (!digits) return 0;
    // An exponent counts only when at least one digit follows its marker and sign.
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        while (j < text.size() && IsSkipped(text[j])) ++j;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            if (text[j] == '-') exponent += '-';
            ++j;
        }
        bool exponentDigits = false;
        for (;; ++j) {
            while (j < text.size() && IsSkipped(text[j])) ++j;
            if (j >= text.size() || !IsDigit(text[j])) break;
            exponent += text[j];
            exponentDigits = true;
        }
        if (exponentDigits) number += exponent;
    }
    return ParseNumber(number);
}

std::optional<double> WholeNumber(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') number += '-';
        ++i;
    }
    std::size_t mantissaDigits = 0;
    while (i < text.size() && IsDigit(text[i])) number += text[i++], ++mantissaDigits;
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && IsDigit(text[i])) number += text[i++], ++mantissaDigits;
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        number += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
        std::size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) number += text[i++], ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return ParseNumber(number);
}

std::optional<float> ToFloat32(double value) {
    if (std::isnan(value)) return std::nullopt;
    // Values from FLT_MAX up to half an ulp above it still round to FLT_MAX.
    constexpr double kLimit = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (std::fabs(value) >= kLimit) return std::nullopt;
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return value < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

}  // namespace velmora
