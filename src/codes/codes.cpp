#include "codes/codes.h"

#include <charconv>
#include <cstdlib>

namespace velmora {

namespace {

// The code text of an entry, made on its first use.
std::string_view EntryText(CodeTable& table, int16_t n) {
    CodeEntry& entry = table.entries[static_cast<std::size_t>(n)];
    if (entry.text.empty()) entry.text = CodeText(entry.code);
    return entry.text;
}

// The last-listed entry whose size does not exceed the wanted size, or 0.
template <typename Wanted>
int16_t Fit(CodeTable& table, Wanted wanted) {
    for (int16_t n = table.count; n >= 1; --n) {
        CodeEntry& entry = table.entries[static_cast<std::size_t>(n)];
        if (entry.size <= wanted()) {
            entry.used = -1;
            return n;
        }
    }
    return 0;
}

std::string_view LandLookup(JobState& job, float drawnSize, CodeTable& table) {
    // The wanted size is taken anew before every entry is examined.
    int16_t n = Fit(table, [&] { return TableValue(job, 2, PixelToNum(job, drawnSize)); });
    return n == 0 ? std::string_view() : EntryText(table, n);
}

}  // namespace

float TableValue(const JobState& job, int quantity, int16_t sizeClass) {
    if (job.PitchClass < 0 || job.PitchClass >= kPitchClasses)
        Fail("the pitch class " + std::to_string(job.PitchClass) +
             " of the layout lies outside 0 to 2");
    return job.ValueTable[quantity][sizeClass][job.PitchClass];
}

int16_t PixelToNum(JobState& job, float drawnSize) {
    job.StepName = "PixelToNum";
    if (job.flgAuto == 0) return 0;
    for (int16_t c = 0; c < kSizeClasses; ++c)
        if (job.PixelSizes[static_cast<std::size_t>(c)] == drawnSize) return c;
    return 0;
}

std::string_view LineCode(JobState& job, float wantedSize) {
    job.StepName = "LineCode";
    int16_t n = Fit(job.DCodeTable, [&] { return wantedSize; });
    return n == 0 ? std::string_view() : EntryText(job.DCodeTable, n);
}

std::string_view LandCode(JobState& job, float drawnSize) {
    job.StepName = "LandCode";
    return LandLookup(job, drawnSize, job.LCodeTable);
}

std::string_view RegistCode(JobState& job, float drawnSize) {
    job.StepName = "RegistCode";
    return LandLookup(job, drawnSize, job.LCodeTable);
}

float HoleCode(JobState& job, float drillSize, int16_t throughFlag) {
    job.StepName = "HoleCode";
    int16_t n = Fit(job.TCodeTable, [&] { return drillSize; });
    if (n == 0) return 0;
    CodeEntry& entry = job.TCodeTable.entries[static_cast<std::size_t>(n)];
    ++entry.holeCount;
    if (throughFlag == -1) ++entry.throughCount;
    return entry.code;
}

std::string CodeText(float code, bool leadingZero) {
    if (code == 0) return "0";
    // Shortest form that reads back as the same float; past 7 significant
    // digits, the value rounded to 7.
    char buffer[64];
    auto shortest =
        std::to_chars(buffer, buffer + sizeof buffer, code, std::chars_format::scientific);
    std::string_view form(buffer, static_cast<std::size_t>(shortest.ptr - buffer));
    std::size_t e = form.find('e');
    std::string mantissa(form.substr(0, e));
    int exponent = std::atoi(std::string(form.substr(e + 1)).c_str());
    bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    if (digits.size() > 7) {
        auto rounded =
            std::to_chars(buffer, buffer + sizeof buffer, code, std::chars_format::scientific, 6);
        std::string_view again(buffer, static_cast<std::size_t>(rounded.ptr - buffer));
        e = again.find('e');
        exponent = std::atoi(std::string(again.substr(e + 1)).c_str());
        digits.clear();
        for (char c : again.substr(0, e))
            if (c >= '0' && c <= '9') digits += c;
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    }
    // digits d1 d2 ... with the point after d1, scaled by 10^exponent.
    std::string text;
    int pointAt = exponent + 1;  // digits before the point
    if (pointAt <= 0) {
        text = (leadingZero ? "0." : ".") + std::string(static_cast<std::size_t>(-pointAt), '0') +
               digits;
    } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
        text = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
    } else {
        text = digits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
               digits.substr(static_cast<std::size_t>(pointAt));
    }
    return negative ? "-" + text : text;
}

}  // namespace velmora
