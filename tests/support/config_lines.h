// What a configuration is read into, as the driver holds it, with its
// command lines applied one at a time.
#pragma once

#include <string>
#include <string_view>

#include "base/step.h"
#include "codes/codes.h"
#include "config/config_reader.h"
#include "config/settings.h"

namespace velmora::test {

struct ConfigLines {
    Settings settings;
    CodeTables codes;
    StepTrace steps;

    // One command line: the key letter and its payload.
    void Apply(char key, std::string_view payload) {
        ApplyConfigLine(settings, codes, steps, std::string(">") + key + std::string(payload));
    }
};

}  // namespace velmora::test
