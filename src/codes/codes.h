// Size classes and the D, L and T code lookups.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/job_state.h"

namespace velmora {

inline constexpr std::array<float, kSizeClasses> kPixelSizes = {0, 3.5f, 5, 7, 10, 14, 15, 20, 30};

int16_t PixelToNum(JobState& job, float drawnSize);

// Each returns the code text of the chosen entry, or the empty text when no
// entry fits; the chosen entry is marked as used.
std::string_view LineCode(JobState& job, float wantedSize);
std::string_view LandCode(JobState& job, float drawnSize);
std::string_view RegistCode(JobState& job, float drawnSize);
// The T code of the chosen entry, or 0; counts the hole (and the through hole).
float HoleCode(JobState& job, float drillSize, int16_t throughFlag);

// A code as text: its shortest decimal form with at most 7 significant digits,
// "-" for negatives, "." only when there is a fraction. `leadingZero` puts a
// "0" before the point of a value below 1.
std::string CodeText(float code, bool leadingZero = true);

// ValueTable at a quantity, a size class and the job's PitchClass; a PitchClass
// outside 0 to 2 is a job failure.
float TableValue(const JobState& job, int quantity, int16_t sizeClass);

}  // namespace velmora
