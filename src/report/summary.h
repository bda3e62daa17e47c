// The summary report at the end of a successful job.
#pragma once

#include "base/job_state.h"

namespace velmora {

void WriteSummary(JobState& job);

}  // namespace velmora
