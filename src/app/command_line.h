// The command line and the locations derived from it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/step.h"
#include "config/settings.h"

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

// Takes the layout, message file and output folder from the argument text, or
// shows the box that rejects it and ends the job.
void ReadCommandLine(Settings& settings, StepTrace& steps, std::string_view argumentText);

}  // namespace velmora
