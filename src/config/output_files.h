// Where the job's output files go, and what each of them holds.
#pragma once

#include <string>

#include "base/job_state.h"

namespace velmora {

// The path of an output or list file in the output folder.
std::string OutputPath(const JobState& job, const std::string& name);

// What output file n (1 to 7) holds, for descriptions of failures.
const char* OutputRole(int n);

}  // namespace velmora
