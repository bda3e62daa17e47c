// Track end points, the plot extent and the pitch class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// tuning.strokeCapacity of them. The pads and holes count where the hole table
// has them: the hole scan comes first. With several threads, an ASCII layout
// and its block index complete, the blocks of track and fill lines are read
// on the workers by the integer fast path and taken in order; a block with a
// line that only the field rules read is read line by line as one thread
// reads it, with the result and any failure of one thread. `first` runs on
// the calling thread while the workers begin to read: the scans that come
// before this one, which change nothing the reading looks at.
void ReadExtent(const IndexedLayout& layout, Board& board, StepTrace& steps, Workers& workers,
                const Tuning& tuning, const std::function<void()>& first = {});

}  // namespace velmora
