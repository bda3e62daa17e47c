// Track end points, the plot extent and the pitch class.
#pragma once

#include "base/step.h"
#include "base/workers.h"
#include "layout/board.h"
#include "layout/line_blocks.h"

namespace velmora {

// The two end points of every track line, side by side.
void ReadTrackEnds(const IndexedLayout& layout, Board& board, StepTrace& steps);

// The extent of everything drawn, the pitch class, and the coordinates of the
// track and fill lines as the conversion pass draws them. The pads and holes
// count where the hole table has them: the hole scan comes first. Long runs of track
// and fill lines are read on the workers, with the result and any failure of
// one thread.
void ReadExtent(const IndexedLayout& layout, Board& board, StepTrace& steps, Workers& workers);

}  // namespace velmora
