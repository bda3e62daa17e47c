// The command line and the output locations derived from it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/job_state.h"

namespace velmora {

// What an argument text gives: either the three locations, or the message box
// (1 to 3) that rejects it.
struct Locations {
    int messageBox = 0;
    std::string dataFilePath;
    std::string messageFilePath;
    std::string outputFolder;
};

// The base path is the argument text without its first and last character
// (taken to be the enclosing double quotes). `dataFileExists` answers for the
// data file path, so that the derivation stays a pure function.
Locations DeriveLocations(std::string_view argumentText, char separator,
                          const std::function<bool(const std::string&)>& dataFileExists);

// The configuration file of an executable: its folder, its name without the
// last extension, and ".cfg".
std::string ConfigPathFor(std::string_view executablePath, char separator);

extern const char* const kUsageLine;

void CommandLineSet(JobState& job, std::string_view argumentText);
void DeleteFile(JobState& job);

}  // namespace velmora
