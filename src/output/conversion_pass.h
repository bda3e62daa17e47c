// The conversion pass: tracks, fills and the board outline, section by section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/step.h"
#include "base/text_file.h"
#include "base/tuning.h"
#include "base/workers.h"
#include "codes/codes.h"
#include "config/settings.h"
#include "layout/board.h"
#include "layout/line_blocks.h"
#include "output/gerber.h"

namespace velmora {

// What the board's tables say about one end of a track line: a pad or hole
// with a drawn land stands there, and the end is the only track end of its
// side there. Each asks for an auxiliary land.
struct TrackEndTests {
    bool pad = false;
    bool freeEnd = false;
};
TrackEndTests TestTrackEnd(const Board& board, Side side, int16_t x, int16_t y);

// The track lines whose strokes the extent scan kept and the outline lines,
// worked out on the workers before the conversion pass draws them, while the
// calling thread writes the resist, lands and drill files: the tests of both
// ends of each track line, whose lookups visit the board's tables at random,
// and the text of each block of lines as the pass draws it, with a copy of
// the code tables.
// The pass writes such a text instead of drawing the block and takes over
// what the copy marked; a block that failed on the workers is drawn by the
// pass, which meets the failure as one thread would. Nothing is worked out
// ahead with one thread, a layout with lines to decode (the decoder is not
// shared) or without the layout's blocks; the pass then draws every line
// and tests each end itself.
class LinesAhead {
  public:
    LinesAhead(const Settings& settings, const Board& board, const IndexedLayout& layout,
               const CodeTables& codes, Workers& workers, const Tuning& tuning);
    ~LinesAhead();
    LinesAhead(const LinesAhead&) = delete;
    LinesAhead& operator=(const LinesAhead&) = delete;

    // Waits for the workers; then Find and Drawn answer.
    void Finish();
    // The tests of the ends of the n-th track line of the layout (from 0),
    // when they were worked out ahead.
    bool Find(std::size_t track, TrackEndTests& from, TrackEndTests& to) const {
        if (track >= tests_.size()) return false;
        const uint8_t bits = tests_[track];
        from = {(bits & 1) != 0, (bits & 2) != 0};
        to = {(bits & 4) != 0, (bits & 8) != 0};
        return true;
    }

    // A block of lines drawn ahead: its text, the steps its drawing left,
    // and the copy of the code tables it marked.
    struct BlockDrawing {
        AheadText text;
        CodeTables tables;
        StepTrace steps;
        bool drawn = false;
    };
    // The drawing made ahead for this block of the layout, when the pass
    // stands at its first stroke and track line (of a track block); else
    // nullptr. The pass gives it back once written.
    std::unique_ptr<BlockDrawing> Drawn(const LineBlock& lines, std::size_t firstStroke,
                                        std::size_t firstTrack);

  private:
    Workers& workers_;
    bool working_ = false;
    std::vector<uint8_t> tests_;  // per track line: from.pad, from.freeEnd, to.pad, to.freeEnd
    // The code tables before the job marks them further: each drawing
    // copies these, as the job's own are being marked meanwhile.
    CodeTables tables_;
    // The kept track blocks, whose ends are tested, and the blocks drawn ahead.
    struct Block {
        const LineBlock* lines = nullptr;
        std::size_t firstTrack = 0;  // of a track block: its first track line, from 0
        std::unique_ptr<BlockDrawing> drawing;
    };
    std::vector<Block> blocks_;
    std::size_t next_ = 0;  // the first block Drawn has not given yet
};

// Draws every run of outline, track and fill lines of the layout into the
// drawing files, then closes them. Long fill runs are formatted on the
// workers, with the bytes and any failure of one thread.
void ConvertSections(const Settings& settings, const Board& board, const IndexedLayout& layout,
                     CodeLookups& codes, StepTrace& steps, DrawingFiles& files, Workers& workers,
                     LinesAhead& ahead);

// Draws the auxiliary lands of one track end into the track's copper pattern
// file: a short stroke towards the other end, at a pad and at a free end, as
// the end's tests say.
void WriteAuxiliaryLands(const Settings& settings, const Board& board, CodeLookups& codes,
                         StepTrace& steps, TextWriter& file, int16_t x, int16_t y, int16_t otherX,
                         int16_t otherY, float width, TrackEndTests tests);

}  // namespace velmora
