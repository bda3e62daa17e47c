// Track end points, the plot extent and the pitch class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/step.h"
#include "base/tuning.h"
#include "base/workers.h"
#include "layout/board.h"
#include "layout/line_blocks.h"

namespace velmora {

// The two end points of every track line, side by side.
void ReadTrackEnds(const IndexedLayout& layout, Board& board, StepTrace& steps);

// The extent of everything drawn, the pitch class, and the coordinates of the
// track and fill lines as the conversion pass draws them, up to
// tuning.keptStrokes of them. The pads and holes count where the hole table
// has them: the hole scan comes first. With several threads, an ASCII layout
// and its blocks kept, the blocks of track and fill lines are read on the
// workers by the plain-integer fast path and taken in order; a block with a
// line that only the field rules read is read line by line as one thread
// reads it, with the result and any failure of one thread.
void ReadExtent(const IndexedLayout& layout, Board& board, StepTrace& steps, Workers& workers,
                const Tuning& tuning);

}  // namespace velmora
