#include "codes/codes.h"

#include <charconv>
#include <cstdlib>

#include "base/failure.h"

namespace velmora {

int16_t SizeClassOf(const Settings& settings, float drawnSize) {
    if (!settings.drawnSizeClasses) return 0;
    for (int16_t c = 0; c < kSizeClasses; ++c)
        if (kDrawnSizes[static_cast<std::size_t>(c)] == drawnSize) return c;
    return 0;
}

float TableValue(const Settings& settings, const Board& board, Quantity quantity,
                 int16_t sizeClass) {
    if (board.pitchClass < 0 || board.pitchClass >= kPitchClasses)
        Fail("the pitch class " + std::to_string(board.pitchClass) +
             " of the layout lies outside 0 to 2");
    return settings.values[static_cast<int>(quantity)][sizeClass][board.pitchClass];
}

int16_t FitEntry(const CodeTable& table, float wanted) {
    for (int16_t n = table.count; n >= 1; --n)
        if (table.Entry(n).size <= wanted) return n;
    return 0;
}

int16_t LandEntry(const Settings& settings, const Board& board, const CodeTable& table,
                  int16_t sizeClass) {
    if (table.count == 0) return 0;
    return FitEntry(table, TableValue(settings, board, Quantity::LandSize, sizeClass));
}

DrillNeed DrillNeedOf(const Settings& settings, const Board& board, const HoleRecord& record) {
    if (record.drill != 0) return {static_cast<float>(record.drill / 10.0), record.through};
    if (board.pitchClass < 0 || board.pitchClass >= kPitchClasses)
        Fail("the pitch class " + std::to_string(board.pitchClass) +
             " of the layout has no default drill size (0 to 2)");
    return {settings.defaultDrill[static_cast<std::size_t>(board.pitchClass)], false};
}

int16_t CodeLookups::SizeClass(float drawnSize) {
    const StepGuard step(steps_, Step::FindSizeClass);
    return SizeClassOf(settings_, drawnSize);
}

std::string_view CodeLookups::Marked(CodeTable& table, int16_t n) {
    lastEntry_ = n;
    if (n == 0) return {};
    CodeEntry& entry = table.Entry(n);
    entry.used = true;
    // The code text is made on the entry's first use.
    if (entry.text.empty()) entry.text = CodeText(entry.code);
    return entry.text;
}

CodeTables& CodeLookups::Changed() {
    if (!tables_) Fail("a lookup that changes the code tables, on a worker");
    return *tables_;
}

std::string_view CodeLookups::LineCode(float wantedSize) {
    const StepGuard step(steps_, Step::FindLineAperture);
    if (lastLineEntry_ < 0 || !(lastLineSize_ == wantedSize)) {
        lastLineEntry_ = FitEntry(view_.lineApertures, wantedSize);
        lastLineSize_ = wantedSize;
    }
    if (!usage_) return Marked(tables_->lineApertures, lastLineEntry_);
    lastEntry_ = lastLineEntry_;
    if (lastLineEntry_ == 0) return {};
    const CodeEntry& entry = view_.lineApertures.Entry(lastLineEntry_);
    if (entry.text.empty()) Fail("a line code text not made before the workers draw");
    usage_->used.set(static_cast<std::size_t>(lastLineEntry_));
    return entry.text;
}

void CodeLookups::MakeLineTexts() {
    CodeTable& table = Changed().lineApertures;
    for (int16_t n = 1; n <= table.count; ++n)
        if (table.Entry(n).text.empty()) table.Entry(n).text = CodeText(table.Entry(n).code);
}

void CodeLookups::Merge(const LineUsage& usage) {
    CodeTable& table = Changed().lineApertures;
    for (int16_t n = 1; n <= table.count; ++n)
        if (usage.used[static_cast<std::size_t>(n)]) table.Entry(n).used = true;
}

std::string_view CodeLookups::LandLookup(Step step, float drawnSize) {
    const StepGuard lookup(steps_, step);
    CodeTable& table = Changed().landApertures;
    lastEntry_ = 0;
    if (table.count == 0) return {};
    // Examining an entry looks up the size class, a step of its own, which a
    // failure after it names.
    return Marked(table, LandEntry(settings_, board_, table, SizeClass(drawnSize)));
}

std::string_view CodeLookups::LandCode(float drawnSize) {
    return LandLookup(Step::FindLandAperture, drawnSize);
}

std::string_view CodeLookups::ResistCode(float drawnSize) {
    return LandLookup(Step::FindResistAperture, drawnSize);
}

float CodeLookups::HoleCode(const DrillNeed& drill) {
    const StepGuard step(steps_, Step::FindDrillTool);
    CodeTable& table = Changed().drillTools;
    int16_t n = FitEntry(table, drill.size);
    lastEntry_ = n;
    if (n == 0) return 0;
    CodeEntry& entry = table.Entry(n);
    entry.used = true;
    ++entry.holeCount;
    if (drill.through) ++entry.throughCount;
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
