// Field extraction from comma-separated layout lines, and the field conversions.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/step.h"

namespace velmora {

// The text of field n (1 or more) of a line; fields may be quoted. Enters the
// field step. A missing field, an unclosed quote, or a comma or quote found
// beyond character 32,767 is a job failure. The result views the line.
std::string_view PickField(StepTrace& steps, std::string_view line, int n);

// A data line whose fields are taken by number. In a line too short for any
// position to pass 32,767, one scan finds the first fields as the walk from
// the start would: those before the line's first double quote by their
// commas alone, eight bytes at a time, and quoted ones (a part's name) by the
// walk's own rule. A field past them is found by PickData's walk.
class DataLine {
  public:
    DataLine(std::string_view text, StepTrace& steps) : text_(text), steps_(steps) {}
    std::string_view Text() const { return text_; }
    StepTrace& Steps() const { return steps_; }
    std::string_view Field(int n) {
        const StepGuard step(steps_, Step::PickField);
        if (scanned_ < 0) ScanFields();
        if (n < 1 || n > kStoredFields || n > scanned_) return WalkedField(n);
        return text_.substr(begin_[n], end_[n] - begin_[n]);
    }

  private:
    static constexpr int kStoredFields = 8;  // the fields whose ends one scan stores
    void ScanFields();
    void ScanQuotedFields(std::size_t start);
    std::string_view WalkedField(int n) const;

    std::string_view text_;
    StepTrace& steps_;
    // Fields 1 to scanned_ are known, field k's text from byte begin_[k] to
    // end_[k]. -1 until scanned.
    int scanned_ = -1;
    uint16_t begin_[kStoredFields + 1];
    uint16_t end_[kStoredFields + 1];
};

// Field n of the line, converted: the numeric value rounded to a signed 16-bit
// integer, halves to even.
int16_t IntegerField(DataLine& line, int n);
// Fields 1 to count (at most 8) of the line, each as IntegerField reads it,
// into values[0] to values[count - 1]; a failure is IntegerField's for the
// first field that fails. Most lines hold simple integers only: the fast
// path reads those in one pass, without a field search per field.
void IntegerFields(DataLine& line, int16_t* values, int count);
// The fast path of IntegerFields: true, with the values, for a line whose
// fields 1 to count are integers of at most five digits with an optional "-"
// that fit 16 bits, each ending at a comma (the last one may end the line);
// false for any other line, which only the field rules can read. Enters no
// step and never fails, so that any thread may call it.
bool FastPathIntegerFields(std::string_view text, int16_t* values, int count);
// The numeric value as a 32-bit float.
float FloatField(DataLine& line, int n);
// The numeric value as a 32-bit float, then rounded to a signed 16-bit integer.
int16_t FloatIntegerField(DataLine& line, int n);
// True when the numeric value is 0.
bool ZeroField(DataLine& line, int n);
// The whole field text as one number, rounded to a signed 16-bit integer; an
// empty text or one that is not a single number is a failure.
int16_t DirectIntegerField(DataLine& line, int n);

// The numeric value of a whole line, rounded to a signed 16-bit integer.
int16_t WholeLineInteger(std::string_view line);

}  // namespace velmora
