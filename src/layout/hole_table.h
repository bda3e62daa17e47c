// The counting pre-scan and the hole table of all pads and holes.
#pragma once

#include "base/job_state.h"

namespace velmora {

void FileDataCount(JobState& job);
void HoleDataSet(JobState& job);

// The record at a position, or 0 when none is there.
int32_t FindHole(const JobState& job, int16_t x, int16_t y);

}  // namespace velmora
