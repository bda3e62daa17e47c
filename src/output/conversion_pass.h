// The conversion pass: tracks, fills and the board outline, section by section.
#pragma once

#include "base/step.h"
#include "base/text_file.h"
#include "base/workers.h"
#include "codes/codes.h"
#include "config/settings.h"
#include "layout/board.h"
#include "layout/line_blocks.h"
#include "output/gerber.h"

namespace velmora {

// Draws every run of outline, track and fill lines of the layout into the
// drawing files, then closes them. Long fill runs are formatted on the
// workers, with the bytes and any failure of one thread.
void ConvertSections(const Settings& settings, const Board& board, const IndexedLayout& layout,
                     CodeLookups& codes, StepTrace& steps, DrawingFiles& files,
                     Workers& workers);

// Draws the auxiliary lands of one track end into the track's copper pattern
// file: a short stroke towards the other end, at a pad and at a free end.
void WriteAuxiliaryLands(const Settings& settings, const Board& board, CodeLookups& codes,
                         StepTrace& steps, TextWriter& file, int16_t x, int16_t y, int16_t otherX,
                         int16_t otherY, float width, Side side);

}  // namespace velmora
