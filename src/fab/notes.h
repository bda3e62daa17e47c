// What a board house is told beside the files: the board's build (the "K"
// lines), which holes are plated, and the smallest sizes the board has, as
// the fab notes file (ASCII, CR LF) and the job file's fields carry them.
// The sizes come from the board as shapes and from what the contacts found,
// the same record the checks read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "fab/contacts.h"
#include "fab/nets.h"
#include "fab/package.h"
#include "fab/shapes.h"
#include "fab/translation.h"

namespace velmora::fab {

// A hole of the non-plated drill file, and why it is not plated when copper
// lies around it.
struct PlainHole {
    int32_t x = 0, y = 0;  // plot coordinates, micrometres
    float drill = 0;       // mm
    bool copper = false;   // a land of the hole on either side
    std::string reason;    // for a hole with copper
};

// The smallest gap between copper of two nets on one side, of those nearer
// than the copper clearance (M5), micrometres; none when no pair is.
struct NearestCopper {
    std::optional<int64_t> padToPad, padToTrack, trackToTrack;
    std::optional<int64_t> Smallest() const;
};

struct BoardFacts {
    std::optional<int64_t> track;      // the narrowest stroke, micrometres
    std::optional<int64_t> drill;      // the smallest hole
    std::optional<int64_t> ringTwice;  // the narrowest annular ring, twice, micrometres
    NearestCopper nearest;
    std::size_t plated = 0;             // holes of the plated drill file
    std::vector<PlainHole> plainHoles;  // in the non-plated drill file's order
    std::size_t nets = 0;
};

BoardFacts BoardFactsOf(const BoardAndNets& in);

// The build and the smallest sizes in the job file's terms. A board too thin
// for its copper leaves the dielectric without a thickness, and a problem.
void AddBuildTo(JobFileInfo& info, const Settings& settings, const BoardFacts& facts,
                std::vector<Finding>& problems);

// The notes file's text: the board, its build, the plating, the smallest
// sizes and each file of the zip (info.files, then the job file), in English.
std::string NotesText(const Settings& settings, const JobFileInfo& info, const BoardFacts& facts,
                      const std::string& base);

}  // namespace velmora::fab
