// The configuration file beside the executable: one-line commands ">" key payload.
#pragma once

#include <string_view>

#include "base/job_state.h"

namespace velmora {

void ConfigFileRead(JobState& job);

// The setters, each given the payload of its line.
void swPlaceSet(JobState& job, std::string_view payload);
void flgAutoSet(JobState& job, std::string_view payload);
void flgHojoSet(JobState& job, std::string_view payload);
void DrillSet(JobState& job, std::string_view payload);
void ValueSet(JobState& job, std::string_view payload);
void FileNameSet(JobState& job, std::string_view payload);
void ZeroPlaceSet(JobState& job, std::string_view payload);
void DCodeSet(JobState& job, std::string_view payload);
void LCodeSet(JobState& job, std::string_view payload);
void TCodeSet(JobState& job, std::string_view payload);
void IncludeTextSet(JobState& job, std::string_view payload);
void OutListSet(JobState& job, std::string_view payload);
void FabFolderSet(JobState& job, std::string_view payload);

}  // namespace velmora
