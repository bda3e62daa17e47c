// Track end points, the board extent and the pitch class.
#pragma once

#include "base/job_state.h"

namespace velmora {

void LineDataSet(JobState& job);
void AreaOtherSet(JobState& job);
void UpdateRangeX(JobState& job, int16_t x);
void UpdateRangeY(JobState& job, int16_t y);

// How many track ends of a side (1 bottom, otherwise top) lie at a point.
int32_t TrackEndsAt(const JobState& job, int16_t side, int16_t x, int16_t y);

}  // namespace velmora
