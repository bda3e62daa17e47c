// Field extraction from comma-separated layout lines, and the field conversions.
#pragma once

#include <cstdint>
#include <string_view>

#include "job/job_state.h"

namespace velmora {

// The text of field n (1 or more) of a line; fields may be quoted. Records
// "PickData". A missing field, an unclosed quote, or a comma or quote found
// beyond character 32,767 is a job failure. The result views the line.
std::string_view PickData(JobState& job, std::string_view line, int n);

// A data line whose fields are taken one after another. Finding field n walks
// the fields before it exactly as PickData does; the walk is kept, so asking
// for several fields of one line walks it once.
class DataLine {
  public:
    explicit DataLine(std::string_view text) : text_(text) {}
    std::string_view Text() const { return text_; }
    std::string_view Field(JobState& job, int n) {
        // Most lines are short and hold no double quote: their fields are
        // found by one scan of the line and given here without a walk.
        if (plain_ < 0) ScanPlainFields();
        if (n < 1 || n > kKept || n > plain_) return WalkedField(job, n);
        job.StepName = "PickData";
        const std::size_t start = n == 1 ? 0 : comma_[n - 1] + 1u;
        return text_.substr(start, comma_[n] - start);
    }

  private:
    static constexpr int kKept = 8;
    void ScanPlainFields();
    std::string_view WalkedField(JobState& job, int n);

    std::string_view text_;
    // Fields 1 to plain_ stand before any double quote of a line short enough
    // that no position passes 32,767: plain fields, field k ending at the byte
    // comma_[k] (the line's size for the appended comma). -1 until scanned.
    int plain_ = -1;
    uint16_t comma_[kKept + 1];
    int walked_ = 0;               // fields walked so far
    std::size_t lastEnd_ = 0;      // byte index of the comma after field walked_
    std::size_t previousEnd_ = 0;  // the same after field walked_ - 1
    bool lastQuoted_ = false;
    std::size_t quote_ = 0;  // first double quote at or after the walk, or npos
    bool quoteKnown_ = false;
    std::size_t ends_[kKept + 1]{};  // the same after field k, for the first fields
    bool quoted_[kKept + 1]{};
};

// Field n of the line, converted: the numeric value rounded to a signed 16-bit
// integer, halves to even.
int16_t IntegerField(JobState& job, DataLine& line, int n);
// The numeric value as a 32-bit float.
float FloatField(JobState& job, DataLine& line, int n);
// The numeric value as a 32-bit float, then rounded to a signed 16-bit integer.
int16_t FloatIntegerField(JobState& job, DataLine& line, int n);
// True when the numeric value is 0.
bool ZeroField(JobState& job, DataLine& line, int n);
// The whole field text as one number, rounded to a signed 16-bit integer; an
// empty text or one that is not a single number is a failure.
int16_t DirectIntegerField(JobState& job, DataLine& line, int n);

// The numeric value of a whole line, rounded to a signed 16-bit integer.
int16_t WholeLineInteger(std::string_view line);

}  // namespace velmora
