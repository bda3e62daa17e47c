// The counting pre-scan and the hole table of all pads and holes.
#pragma once

#include <string>

#include "base/step.h"
#include "layout/board.h"

namespace velmora {

// Counts the lines of the counted sections and gives the hole table and the
// track-end lists their room; whatever they held is discarded.
void CountLayoutLines(const std::string& layoutPath, Board& board, StepTrace& steps);

// Fills the hole table: one record per position, merged from every pad and
// hole line there.
void ReadHoles(const std::string& layoutPath, Board& board, StepTrace& steps);

}  // namespace velmora
