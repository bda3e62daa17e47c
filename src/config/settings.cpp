#include "config/settings.h"

#include "platform/platform.h"

namespace velmora {

const char* OutputRole(OutputFile file) {
    switch (file) {
        case OutputFile::CopperSolder:
            return "copper pattern, solder side";
        case OutputFile::CopperComponent:
            return "copper pattern, component side";
        case OutputFile::ResistSolder:
            return "solder resist, solder side";
        case OutputFile::ResistComponent:
            return "solder resist, component side";
        case OutputFile::NcDrill:
            return "NC drill file";
        case OutputFile::DrillFlashes:
            return "drill file as flashes";
        case OutputFile::Outline:
            return "board outline";
    }
    return "";
}

std::string Settings::InOutputFolder(const std::string& name) const {
    return outputFolder + platform::PathSeparator() + name;
}

}  // namespace velmora
