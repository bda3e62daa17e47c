// Reads back the photoplot files that the job wrote: Velmora's own block
// groups (land and drill flashes, strokes, trailers), not Gerber at large.
// The job never reads its files back; the tests and the fuzz targets do,
// to compare what the fab copies draw with what the written files draw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fab {

struct PlotOp {
    bool flash = false;  // a flash at (x1, y1); otherwise a stroke to (x2, y2)
    std::string code;    // the text after "D" of the group's select block; empty for "D*"
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The flashes and strokes of a file's text, in file order. Trailers in the
// middle (one per fill run) are passed over. Any other text is a job failure
// naming `what`.
std::vector<PlotOp> ReadPlotText(std::string_view text, const std::string& what);

// One hole line of the NC drill file: the T code in force and the position.
struct DrillLine {
    int32_t tool = 0;
    int32_t x = 0, y = 0;
};

// The holes of an NC drill file's text, after its head text (given, may be
// empty; `headOwnLine` when it ends its own line). Any other text is a job failure.
std::vector<DrillLine> ReadDrillText(std::string_view text, std::string_view head, bool headOwnLine,
                                     const std::string& what);

}  // namespace velmora::fab
