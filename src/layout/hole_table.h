// The counting pre-scan and the hole table of all pads and holes.
#pragma once

#include <string>

#include "base/step.h"
#include "base/tuning.h"
#include "base/workers.h"
#include "layout/board.h"
#include "layout/line_blocks.h"

namespace velmora {

// Reads the layout data file into `layout` and cuts its blocks, counts the
// lines of the counted sections and gives the hole table and the track-end
// lists their room; whatever they held is discarded. A large file is read on
// the workers. The blocks are cut as `tuning` says.
void CountLayoutLines(const std::string& layoutPath, IndexedLayout& layout, Board& board,
                      StepTrace& steps, Workers& workers, const Tuning& tuning);

// Fills the hole table: one record per position, merged from every pad and
// hole line there.
void ReadHoles(const IndexedLayout& layout, Board& board, StepTrace& steps);

}  // namespace velmora
