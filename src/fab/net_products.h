// What the copies and the report take from the board's shapes and nets,
// made side by side on the workers once the nets are found: the netlist and
// its text, the copper copies' net attributes, the page's nets, the board's
// facts with the notes and the job file's build, and the checks (each shape
// check on its own, then those of sizes and holes). Each comes back as a
// value and is taken in that order, so that the problems they add are too.
#pragma once

#include <string>
#include <vector>

#include "base/step.h"
#include "base/workers.h"
#include "fab/contacts.h"
#include "fab/copies.h"
#include "fab/net_attributes.h"
#include "fab/netlist.h"
#include "fab/nets.h"
#include "fab/preview.h"
#include "fab/shapes.h"
#include "fab/translation.h"

namespace velmora::fab {

struct NetProducts {
    Netlist netlist;
    std::string netlistText;
    CopperAttributes attributes;  // they and the page's nets hold the nets
    PictureNets pictureNets;
    std::string notes;
    // The netlist's problems, the build's, then the checks' findings.
    std::vector<Finding> problems;
};

// `info` gains the board's build and its smallest sizes. The checks' step
// is entered before their findings are taken, so that a check that fails
// is reported under it.
NetProducts MakeNetProducts(const BoardAndNets& board, JobFileInfo& info, const std::string& base,
                            StepTrace& steps, Workers& workers);

}  // namespace velmora::fab
