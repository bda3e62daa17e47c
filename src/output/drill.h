// The NC drill file and the drill file as Gerber flashes.
#pragma once

#include "base/job_state.h"

namespace velmora {

void OutputHoleH(JobState& job);
void OutputHoleG(JobState& job);
void OutputHeader(JobState& job, TextWriter& file);

}  // namespace velmora
