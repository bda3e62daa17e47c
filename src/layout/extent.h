// Track end points, the plot extent and the pitch class.
#pragma once

#include <string>

#include "base/step.h"
#include "layout/board.h"

namespace velmora {

// The two end points of every track line, side by side.
void ReadTrackEnds(const std::string& layoutPath, Board& board, StepTrace& steps);

// The extent of everything drawn, and the pitch class.
void ReadExtent(const std::string& layoutPath, Board& board, StepTrace& steps);

}  // namespace velmora
