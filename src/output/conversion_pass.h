// The conversion pass: tracks, fills and the board outline, section by section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/step.h"
#include "base/text_file.h"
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

// The tests of both ends of the track lines whose strokes the extent scan
// kept, worked out on the workers before the conversion pass needs them:
// the lookups visit the board's tables at random, and the calling thread
// meanwhile writes the resist, lands and drill files. Nothing is worked out
// ahead with one thread, without auxiliary lands or without the layout's
// blocks; the pass then tests each end when it draws it.
class TrackEndsAhead {
  public:
    TrackEndsAhead(const Settings& settings, const Board& board, const IndexedLayout& layout,
                   Workers& workers);
    ~TrackEndsAhead();
    TrackEndsAhead(const TrackEndsAhead&) = delete;
    TrackEndsAhead& operator=(const TrackEndsAhead&) = delete;

    // Waits for the workers; then Find answers.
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

  private:
    Workers& workers_;
    bool working_ = false;
    std::vector<uint8_t> tests_;  // per track line: from.pad, from.freeEnd, to.pad, to.freeEnd
};

// Draws every run of outline, track and fill lines of the layout into the
// drawing files, then closes them. Long fill runs are formatted on the
// workers, with the bytes and any failure of one thread.
void ConvertSections(const Settings& settings, const Board& board, const IndexedLayout& layout,
                     CodeLookups& codes, StepTrace& steps, DrawingFiles& files, Workers& workers,
                     TrackEndsAhead& trackEnds);

// Draws the auxiliary lands of one track end into the track's copper pattern
// file: a short stroke towards the other end, at a pad and at a free end, as
// the end's tests say.
void WriteAuxiliaryLands(const Settings& settings, const Board& board, CodeLookups& codes,
                         StepTrace& steps, TextWriter& file, int16_t x, int16_t y, int16_t otherX,
                         int16_t otherY, float width, TrackEndTests tests);

}  // namespace velmora
