// The land and resist files: one flash per pad record.
#pragma once

#include "base/job_state.h"

namespace velmora {

void OutputRegst1(JobState& job);
void OutputRegst2(JobState& job);
void OutputLandPatan1(JobState& job);
void OutputLandPatan2(JobState& job);

}  // namespace velmora
