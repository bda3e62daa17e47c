// The message file (file 3) and its two mirror lists (files 4 and 5).
#pragma once

#include <string_view>

#include "base/job_state.h"

namespace velmora {

// One line to the message file and, when ListSelector selects it, to a mirror list.
void WriteMessage(JobState& job, std::string_view text);
void OutListFileOpen(JobState& job);
void OutListFileClose(JobState& job);

}  // namespace velmora
