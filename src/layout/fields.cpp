#include "layout/fields.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "base/chars.h"
#include "base/failure.h"
#include "base/numeric.h"

namespace velmora {

namespace {

constexpr std::size_t kMaxPosition = 32767;

// Lines quoted in descriptions are cut to a readable length.
std::string Quote(std::string_view text) {
    constexpr std::size_t kShown = 60;
    if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
    std::size_t cut = kShown;
    while (cut > 0 && IsContinuationByte(text[cut])) --cut;
    return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

[[noreturn]] void FieldFailure(std::string_view line, int n, std::string_view field,
                               const std::string& problem) {
    Fail("field " + std::to_string(n) + " " + Quote(field) + " of the layout line " + Quote(line) +
         " " + problem);
}

// The line with one comma appended, searched without copying it.
struct Searched {
    std::string_view line;
    // Characters before byte `countedTo`: the finds of one field walk mostly
    // move forward, so each count goes on from the last one.
    std::size_t countedTo = 0;
    std::size_t counted = 0;

    // Byte index of the first `c` at or after `from`, or npos. A find beyond
    // character 32,767 cannot be held in a 16-bit position.
    std::size_t find(char c, std::size_t from) {
        std::size_t at = from < line.size() ? line.find(c, from) : std::string_view::npos;
        if (at == std::string_view::npos && c == ',' && from <= line.size()) at = line.size();
        if (at != std::string_view::npos && at >= kMaxPosition &&
            CharsBefore(at) + 1 > kMaxPosition)
            Fail("the layout line " + Quote(line) +
                 " has a comma or double quote beyond character 32,767");
        return at;
    }

    std::size_t CharsBefore(std::size_t at) {
        if (at < countedTo) {
            countedTo = 0;
            counted = 0;
        }
        counted += CharCount(line.substr(countedTo), at - countedTo);
        countedTo = at;
        return counted;
    }
};

std::string_view FirstCharDropped(std::string_view text) {
    return text.substr(CharOffset(text, 2));
}

std::string_view LastCharDropped(std::string_view text) {
    if (text.empty()) return text;
    std::size_t end = text.size() - 1;
    while (end > 0 && IsContinuationByte(text[end])) --end;
    return text.substr(0, end);
}

// One field of the walk, from byte `start`: its text, the comma that ends it,
// or what stops the walk there. A field whose first double quote stands
// before its comma is quoted: it runs to the comma after its closing quote
// and loses its first character and the last one before that comma.
struct WalkStep {
    enum class Stop { None, NoField, Unclosed };
    Stop stop = Stop::None;
    std::size_t end = 0;
    std::string_view text;
};

WalkStep WalkField(Searched& s, std::size_t start) {
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t comma = s.find(',', start);
    if (comma == npos) return {WalkStep::Stop::NoField, 0, {}};
    const std::size_t quote = s.find('"', start);
    if (quote == npos || quote >= comma)
        return {WalkStep::Stop::None, comma, s.line.substr(start, comma - start)};
    const std::size_t closing = s.find('"', quote + 1);
    if (closing == npos) return {WalkStep::Stop::Unclosed, 0, {}};
    const std::size_t end = s.find(',', closing);
    const std::string_view field = s.line.substr(start, std::min(end, s.line.size()) - start);
    return {WalkStep::Stop::None, end, LastCharDropped(FirstCharDropped(field))};
}

}  // namespace

std::string_view PickField(StepTrace& steps, std::string_view line, int n) {
    DataLine data(line, steps);
    return data.Field(n);
}

void DataLine::ScanFields() {
    scanned_ = 0;
    // A line of at most 32,766 bytes has no position beyond 32,767, not even
    // for the appended comma, so no search of the walk can fail on one.
    if (text_.size() >= kMaxPosition) return;
    const char* text = text_.data();
    const std::size_t size = text_.size();
    int fields = 0;
    std::size_t start = 0;  // of the field being scanned
    auto add = [&](std::size_t end) {
        ++fields;
        begin_[fields] = static_cast<uint16_t>(start);
        end_[fields] = static_cast<uint16_t>(end);
        start = end + 1;
        return fields == kStoredFields;
    };
    std::size_t i = 0;
    // Eight bytes at a time where the byte order allows it: the commas of a
    // word are taken lowest first, up to its first double quote.
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            uint64_t commas = BytesEqual(word, ',');
            const uint64_t quotes = BytesEqual(word, '"');
            if (quotes != 0) commas &= (quotes & (0 - quotes)) - 1;  // only those before it
            for (; commas != 0; commas &= commas - 1)
                if (add(i + static_cast<std::size_t>(std::countr_zero(commas)) / 8)) {
                    scanned_ = fields;
                    return;
                }
            if (quotes != 0) {
                scanned_ = fields;
                return ScanQuotedFields(start);
            }
        }
    }
    for (;; ++i) {
        if (i == size) {
            add(size);
            break;
        }
        if (text[i] == '"') {
            scanned_ = fields;
            return ScanQuotedFields(start);
        }
        if (text[i] == ',' && add(i)) break;
    }
    scanned_ = fields;
}

// From the field that holds the line's first double quote on, field by
// field as the walk finds them. An unclosed quote ends the scan, and the walk
// reports it.
void DataLine::ScanQuotedFields(std::size_t start) {
    // The line is too short for a search to pass 32,767: none fails.
    Searched s{text_};
    while (scanned_ < kStoredFields && start <= text_.size()) {
        const WalkStep step = WalkField(s, start);
        if (step.stop != WalkStep::Stop::None) return;
        ++scanned_;
        begin_[scanned_] = static_cast<uint16_t>(step.text.data() - text_.data());
        end_[scanned_] = static_cast<uint16_t>(step.text.data() - text_.data() + step.text.size());
        start = step.end + 1;
    }
}

std::string_view DataLine::WalkedField(int n) const {
    Searched s{text_};
    std::size_t start = 0;
    for (int k = 1; k <= n; ++k) {
        const WalkStep step = WalkField(s, start);
        if (step.stop == WalkStep::Stop::NoField)
            Fail("the layout line " + Quote(text_) + " has no field " + std::to_string(k));
        if (step.stop == WalkStep::Stop::Unclosed)
            Fail("field " + std::to_string(k) + " of the layout line " + Quote(text_) +
                 " has no closing double quote");
        if (k == n) return step.text;
        start = step.end + 1;
    }
    return {};  // n is less than 1
}

int16_t IntegerField(DataLine& line, int n) {
    std::string_view field = line.Field(n);
    std::optional<int16_t> value = RoundToInt16(NumericValue(field));
    if (!value)
        FieldFailure(line.Text(), n, field,
                     "does not fit a signed 16-bit integer (-32768 to 32767)");
    return *value;
}

bool FastPathIntegerFields(std::string_view text, int16_t* values, int count) {
    if (text.size() >= kMaxPosition) return false;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (int k = 0; k < count; ++k) {
        const bool negative = p < end && *p == '-';
        p += negative;
        const char* const first = p;
        const char* const limit = end - p > 5 ? p + 5 : end;  // five digits at most
        int32_t value = 0;
        for (; p < limit; ++p) {
            const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (d > 9) break;
            value = value * 10 + static_cast<int32_t>(d);
        }
        if (p == first) return false;
        // The field ends at a comma; only the last one asked for may end the line.
        if (p == end) {
            if (k + 1 < count) return false;
        } else if (*p++ != ',') {
            return false;  // a sixth digit, or anything else the rules must read
        }
        if (negative) value = -value;
        if (value < -32768 || value > 32767) return false;
        values[k] = static_cast<int16_t>(value);
    }
    return true;
}

void IntegerFields(DataLine& line, int16_t* values, int count) {
    {
        const StepGuard step(line.Steps(), Step::PickField);
        if (FastPathIntegerFields(line.Text(), values, count)) return;
    }
    for (int k = 0; k < count; ++k) values[k] = IntegerField(line, k + 1);
}

float FloatField(DataLine& line, int n) {
    std::string_view field = line.Field(n);
    std::optional<float> value = ToFloat32(NumericValue(field));
    if (!value) FieldFailure(line.Text(), n, field, "lies beyond the range of a 32-bit float");
    return *value;
}

int16_t FloatIntegerField(DataLine& line, int n) {
    std::string_view field = line.Field(n);
    std::optional<float> number = ToFloat32(NumericValue(field));
    if (!number) FieldFailure(line.Text(), n, field, "lies beyond the range of a 32-bit float");
    std::optional<int16_t> value = RoundToInt16(*number);
    if (!value)
        FieldFailure(line.Text(), n, field,
                     "does not fit a signed 16-bit integer (-32768 to 32767)");
    return *value;
}

bool ZeroField(DataLine& line, int n) { return NumericValue(line.Field(n)) == 0; }

int16_t DirectIntegerField(DataLine& line, int n) {
    std::string_view field = line.Field(n);
    std::optional<double> number = WholeNumber(field);
    if (!number) FieldFailure(line.Text(), n, field, "is not a number");
    std::optional<int16_t> value = RoundToInt16(*number);
    if (!value)
        FieldFailure(line.Text(), n, field,
                     "does not fit a signed 16-bit integer (-32768 to 32767)");
    return *value;
}

int16_t WholeLineInteger(std::string_view line) {
    std::optional<int16_t> value = RoundToInt16(NumericValue(line));
    if (!value) Fail("the layout line " + Quote(line) + " does not fit a signed 16-bit integer");
    return *value;
}

}  // namespace velmora
