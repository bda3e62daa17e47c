/*
 * Joins output names to the job's folder and describes output files by their number.
 */
#include "config/output_files.h"

#include "platform/platform.h"

namespace velmora {

std::string OutputPath(const JobState& job, const std::string& name) {
    return job.OutputFolder + platform::PathSeparator() + name;
}

const char* OutputRole(int n) {
    static const char* const kRoles[] = {
        "",
        "copper pattern, solder side",
        "copper pattern, component side",
        "solder resist, solder side",
        "solder resist, component side",
        "NC drill file",
        "drill file as flashes",
        "board outline",
    };
    // Slot 0 pads the table so that n indexes it directly; 0, 8 or a negative n gives an empty
    // text, not null.
    return n >= 1 && n <= 7 ? kRoles[n] : "";
}

}  // namespace velmora
