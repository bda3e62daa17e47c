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

// Field n of the line, converted: the numeric value rounded to a signed 16-bit
// integer, halves to even.
int16_t IntegerField(JobState& job, std::string_view line, int n);
// The numeric value as a 32-bit float.
float FloatField(JobState& job, std::string_view line, int n);
// The numeric value as a 32-bit float, then rounded to a signed 16-bit integer.
int16_t FloatIntegerField(JobState& job, std::string_view line, int n);
// True when the numeric value is 0.
bool ZeroField(JobState& job, std::string_view line, int n);
// The whole field text as one number, rounded to a signed 16-bit integer; an
// empty text or one that is not a single number is a failure.
int16_t DirectIntegerField(JobState& job, std::string_view line, int n);

// The numeric value of a whole line, rounded to a signed 16-bit integer.
int16_t WholeLineInteger(std::string_view line);

}  // namespace velmora
