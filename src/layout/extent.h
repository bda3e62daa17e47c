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

// The coordinates of the track and fill lines, read on the workers ahead of
// the extent scan, while the hole and track-end scans run on the calling
// thread: the blocks of plain lines straight into the strokes' room. Nothing
// is read ahead with one thread, a layout with lines to decode or a layout
// whose blocks were not kept. A failure that leaves the job waits for the
// workers.
class StrokesAhead {
  public:
    StrokesAhead(const IndexedLayout& layout, Workers& workers, const Tuning& tuning);
    ~StrokesAhead();
    StrokesAhead(const StrokesAhead&) = delete;
    StrokesAhead& operator=(const StrokesAhead&) = delete;

    // One block of track or fill lines, as its worker read it; `plain` is
    // false as soon as a line needs the field rules.
    struct alignas(64) Block {  // a cache line of its own per block
        LineBlock lines;
        std::size_t kept = 0;  // its first strokes that fit the room
        bool plain = false;
        int16_t minX = 32767;
        int16_t maxY = -32768;
    };

  private:
    friend void ReadExtent(const IndexedLayout&, Board&, StepTrace&, Workers&, StrokesAhead&);
    Workers& workers_;
    std::size_t keptStrokes_;
    bool reading_ = false;
    std::vector<Block> blocks_;
    StrokeList strokes_;
};

// The extent of everything drawn, the pitch class, and the coordinates of the
// track and fill lines as the conversion pass draws them. The pads and holes
// count where the hole table has them: the hole scan comes first. The blocks
// read ahead are taken in order, a block of plain lines as its worker read
// it, any other line by line as the single thread reads it, with the result
// and any failure of one thread.
void ReadExtent(const IndexedLayout& layout, Board& board, StepTrace& steps, Workers& workers,
                StrokesAhead& ahead);
// The same, with the strokes read ahead only now.
void ReadExtent(const IndexedLayout& layout, Board& board, StepTrace& steps, Workers& workers,
                const Tuning& tuning);

}  // namespace velmora
