// What the fab copies need to know of the layout beyond the board record:
// which positions are parts' pads and jumper holes, and where the outline
// runs. The board record keeps neither, so this walks the layout's text,
// which the job holds, once more.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/step.h"
#include "layout/line_blocks.h"

namespace velmora::fab {

struct LayoutSegment {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct LayoutDrawing {
    std::unordered_set<uint32_t> partPads;     // PointKey of every "*** Parts" position
    std::unordered_set<uint32_t> jumperHoles;  // PointKey of every "*** JumperHole" position
    std::vector<LayoutSegment> outline;        // the "*** Area" lines, in layout order
};

// Reads the layout with the same field rules as the hole table and the
// conversion pass, which have read it before without failure.
LayoutDrawing ReadLayoutDrawing(const IndexedLayout& layout, StepTrace& steps);

}  // namespace velmora::fab
