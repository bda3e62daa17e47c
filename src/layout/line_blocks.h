// Long runs of data lines cut into blocks, for the work that several threads
// share: each block is a stretch of consecutive lines of one run.
#pragma once

#include <cstddef>
#include <vector>

#include "layout/layout_text.h"

namespace velmora {

inline constexpr std::size_t kBlockLines = 8192;

struct LineBlock {
    std::size_t begin = 0;  // byte offset of its first line
    std::size_t lines = 0;
};

// Cuts the next blocks of a run, from the line that `lines` is at, until the
// run ends before a "***" line or at the end of the layout, or until `most`
// blocks are cut. Leaves `lines` at the first line not taken; true when the
// run has ended there.
inline bool CutBlocks(LayoutText::Lines& lines, std::vector<LineBlock>& blocks,
                      std::size_t most) {
    blocks.clear();
    while (blocks.size() < most) {
        if (lines.AtEnd()) return true;
        LineBlock block{lines.Offset(), 0};
        while (block.lines < kBlockLines && !lines.AtEnd()) {
            const std::size_t at = lines.Offset();
            if (lines.SkipLine()) {
                // The "***" line belongs to what follows the run.
                lines.MoveTo(at);
                if (block.lines != 0) blocks.push_back(block);
                return true;
            }
            ++block.lines;
        }
        blocks.push_back(block);
    }
    return lines.AtEnd();
}

}  // namespace velmora
