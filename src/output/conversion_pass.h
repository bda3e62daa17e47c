// The conversion pass: tracks, fills and the board outline, section by section.
#pragma once

#include <string>
#include <string_view>

#include "base/job_state.h"

namespace velmora {

void ConversionPass(JobState& job);

// Draws the auxiliary lands of one track end into the track's pattern file.
void HojoLand(JobState& job, TextWriter& file, int16_t x, int16_t y, int16_t otherX, int16_t otherY,
              float width, int16_t side);

}  // namespace velmora
