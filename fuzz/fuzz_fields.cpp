// Field extraction and the field conversions against a simple reference
// reading of their rules: positions in characters of the line with one comma
// appended, searches that give 0 when nothing is found, and every position
// held in 16 bits.
//
// Input: byte 0 chooses the field number (0 to 9) and the order in which a
// DataLine is asked; byte 1 can stretch the line past 32,767 characters with
// ASCII or double-byte filler, before or after the rest (bits 3 to 5 all set:
// 48 + 2 x bits 0 to 2, times 600 characters; bit 6: double-byte; bit 7: after); the rest is one
// line as it is on disk (code page 932, cut at its first LF) and is decoded the way the reader
// decodes it.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/numeric.h"
#include "base/step.h"
#include "fuzz_reference.h"
#include "fuzz_support.h"
#include "layout/fields.h"
#include "platform/platform.h"

namespace velmora::fuzz {
namespace {

// The line with one comma appended, and where each of its characters starts.
struct Characters {
    std::string s;
    std::vector<std::size_t> at;  // byte offset of character p is at[p - 1]
    VELMORA_NO_COVERAGE explicit Characters(const std::string& line) : s(line + ",") {
        at.reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i)
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) at.push_back(i);
    }
};

// Fields 0 to 9 in one walk: field 0 is empty, and once a field fails every
// later one fails too, as it is found by walking past the failed one.
using Picks = std::array<std::optional<std::string>, 10>;
VELMORA_NO_COVERAGE Picks ReferencePicks(const Characters& line) {
    Picks picks;
    picks[0] = std::string();
    const std::string& s = line.s;
    const std::vector<std::size_t>& at = line.at;
    const long length = static_cast<long>(at.size());
    constexpr long kHeld = 32767;
    // Position of the first c at or after `from`, 0 when there is none, and -1
    // when it lies beyond what a 16-bit position holds.
    auto search = [&](char c, long from) VELMORA_NO_COVERAGE -> long {
        for (long p = std::max(from, 1L); p <= length; ++p)
            if (s[at[static_cast<std::size_t>(p - 1)]] == c) return p > kHeld ? -1 : p;
        return 0;
    };
    auto chars = [&](long first, long count) {
        std::size_t from = at[static_cast<std::size_t>(first - 1)];
        long past = first - 1 + count;
        std::size_t to = past < length ? at[static_cast<std::size_t>(past)] : s.size();
        return s.substr(from, to - from);
    };
    long e = 0;
    for (std::size_t k = 1; k < picks.size(); ++k) {
        const long p = e;
        if (p + 1 > kHeld) break;
        const long c = search(',', p + 1);
        if (c <= 0) break;
        const long q = search('"', p + 1);
        if (q < 0) break;
        bool quoted = !(q == 0 || c < q);
        if (!quoted) {
            e = c;
        } else {
            if (q + 1 > kHeld) break;
            const long z = search('"', q + 1);
            if (z <= 0) break;
            e = search(',', z);
            if (e <= 0) break;
        }
        picks[k] = quoted ? chars(p + 2, e - p - 3) : chars(p + 1, e - p - 1);
    }
    return picks;
}

// `count` copies of `unit`, written in place (the filler is long).
VELMORA_NO_COVERAGE std::string Repeated(std::string_view unit, std::size_t count) {
    std::string text(unit.size() * count, '\0');
    for (std::size_t at = 0; at < text.size(); ++at) text[at] = unit[at % unit.size()];
    return text;
}

VELMORA_NO_COVERAGE std::optional<double> ReferenceWhole(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    std::string t(text.substr(b, e - b));
    auto digit = [&](std::size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (digit(i)) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digit(i)) return std::nullopt;
        while (digit(i)) ++i;
    }
    if (i != t.size()) return std::nullopt;
    return std::strtod(t.c_str(), nullptr);
}

std::optional<int16_t> ReferenceInt16(double v) {
    if (std::isnan(v)) return std::nullopt;
    double r = std::nearbyint(v);
    if (r < -32768 || r > 32767) return std::nullopt;
    return static_cast<int16_t>(r);
}

bool SameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

template <typename T, typename F>
std::optional<T> Attempt(F f) {
    try {
        return f();
    } catch (const JobFailure&) {
        return std::nullopt;
    }
}

std::string Show(const std::string& line) {
    return "line of " + std::to_string(line.size()) + " bytes: " + line.substr(0, 200);
}

}  // namespace
}  // namespace velmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    using namespace velmora::fuzz;
    if (size < 2) return 0;
    const int n = data[0] % 10;
    const unsigned order = data[0] / 10;
    const unsigned stretch = data[1];
    std::string raw(reinterpret_cast<const char*>(data + 2), size - 2);
    raw = raw.substr(0, raw.find('\n'));
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line;
    platform::DecodeCp932(raw, line);
    // One input in eight gets a line near and past 32,767 characters: 28,800 to
    // 37,200 characters of filler.
    if ((stretch & 0x38) == 0x38) {
        const unsigned units = 48 + 2 * (stretch & 0x07);
        const std::string filler =
            Repeated((stretch & 0x40) ? "\xE3\x81\x82" : "x", units * 600);  // one character either way
        line = (stretch & 0x80) ? line + filler : filler + line;
    }

    const Characters characters(line);
    const Picks wanted = ReferencePicks(characters);
    for (int k = 0; k <= 9; ++k) {
        const std::optional<std::string>& want = wanted[k];
        // A trace of its own, so that the field step is seen to be entered by this call.
        StepTrace steps;
        std::optional<std::string> got =
            Attempt<std::string>([&] { return std::string(PickField(steps, line, k)); });
        FUZZ_CHECK(got == want, "PickField field " + std::to_string(k) + " of the " + Show(line) +
                                    " gives " + (got ? "\"" + *got + "\"" : "a failure") +
                                    ", the rule gives " +
                                    (want ? "\"" + *want + "\"" : "a failure"));
        if (k >= 1) FUZZ_CHECK(steps.Text() == "PickData", "step name after PickField");
    }

    // A DataLine asked in some order gives each field as PickField does, up to
    // its first failure (after which a reader never asks again).
    {
        StepTrace steps;
        DataLine walk(line, steps);
        unsigned seed = order * 2654435761u + static_cast<unsigned>(size);
        for (int i = 0; i < 6; ++i) {
            seed = seed * 1103515245u + 12345u;
            int k = static_cast<int>((seed >> 16) % 10);
            const std::optional<std::string>& want = wanted[k];
            std::optional<std::string> got =
                Attempt<std::string>([&] { return std::string(walk.Field(k)); });
            FUZZ_CHECK(got == want, "DataLine field " + std::to_string(k) + " (request " +
                                        std::to_string(i) + ") of the " + Show(line));
            FUZZ_CHECK(steps.Text() == "PickData", "step name after a DataLine field");
            if (!got) break;
        }
    }

    // The conversions of field n.
    const std::optional<std::string>& field = wanted[n];
    const double value = field ? ReferenceValue(*field) : 0;
    if (field) {
        FUZZ_CHECK(SameDouble(NumericValue(*field), value), "NumericValue of \"" + *field + "\"");
        std::optional<double> whole = WholeNumber(*field);
        std::optional<double> wholeWant = ReferenceWhole(*field);
        FUZZ_CHECK(whole.has_value() == wholeWant.has_value() &&
                       (!whole || SameDouble(*whole, *wholeWant)),
                   "WholeNumber of \"" + *field + "\"");
    }
    auto expect = [&](auto got, auto want, const char* what) {
        FUZZ_CHECK(got == want,
                   std::string(what) + " of field " + std::to_string(n) + " of the " + Show(line));
    };
    // Each conversion reads field n of a line of its own, as a reader does.
    auto convert = [&](auto conversion) {
        using Result = decltype(conversion(std::declval<DataLine&>(), n));
        return Attempt<Result>([&] {
            StepTrace steps;
            DataLine fresh(line, steps);
            return conversion(fresh, n);
        });
    };
    if (n >= 1) {
        const auto intWant = field ? ReferenceInt16(value) : std::nullopt;
        expect(convert(IntegerField), intWant, "IntegerField");
        const auto floatWant = field ? ReferenceFloat(value) : std::nullopt;
        const auto floatGot = convert(FloatField);
        expect(floatGot.has_value(), floatWant.has_value(), "FloatField success");
        if (floatGot && floatWant)
            expect(*floatGot == *floatWant || (std::isnan(*floatGot) && std::isnan(*floatWant)),
                   true, "FloatField");
        const auto floatIntWant = floatWant ? ReferenceInt16(*floatWant) : std::nullopt;
        expect(convert(FloatIntegerField), floatIntWant, "FloatIntegerField");
        const auto zeroWant = field ? std::optional<bool>(value == 0) : std::nullopt;
        expect(convert(ZeroField), zeroWant, "ZeroField");
        const std::optional<double> whole = field ? ReferenceWhole(*field) : std::nullopt;
        const auto directWant = whole ? ReferenceInt16(*whole) : std::nullopt;
        expect(convert(DirectIntegerField), directWant, "DirectIntegerField");
    }
    expect(Attempt<int16_t>([&] { return WholeLineInteger(line); }),
           ReferenceInt16(ReferenceValue(line)), "WholeLineInteger");
    return 0;
}
