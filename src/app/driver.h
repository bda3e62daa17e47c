// The job driver: the fixed order of a conversion, the failure path and the banner.
#pragma once

#include <string>

#include "base/job_state.h"
#include "base/version.h"

namespace velmora {

// The entry point: runs one job for the command line and returns the exit status.
int Main(int argc, char** argv);

// Runs one job for an argument text and an executable path; returns the exit status.
int RunJob(JobState& job, const std::string& argumentText, const std::string& executablePath);

void StartJob(JobState& job, const std::string& argumentText, const std::string& executablePath);
void ConvertJob(JobState& job);
[[noreturn]] void ErrorReport(JobState& job, const std::string& description);
[[noreturn]] void FinishJob(JobState& job, int exitStatus);

}  // namespace velmora
