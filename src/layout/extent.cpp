#include "layout/extent.h"

#include <algorithm>

#include "base/failure.h"
#include "layout/fields.h"
#include "layout/line_blocks.h"

namespace velmora {

namespace {

// The count made room for two ends of every track line of the file just read.
void AddEnd(std::vector<TrackEnd>& list, int16_t& count, PointTable& index, int16_t x,
            int16_t y) {
    ++count;
    list[static_cast<std::size_t>(count)] = TrackEnd{x, y};
    ++index.At(x, y);
}

}  // namespace

void ReadTrackEnds(const IndexedLayout& layout, Board& board, StepTrace& steps) {
    const StepGuard step(steps, Step::ReadTrackEnds);
    board.solderEndCount = 0;
    board.componentEndCount = 0;
    board.solderEndCounts.Reset(board.solderEnds.size());
    board.componentEndCounts.Reset(board.componentEnds.size());
    ForEachDataLine(layout, IsTrackSection, [&](Section section, std::string_view text) {
        DataLine fields(text, steps);
        int16_t start[2];
        IntegerFields(fields, start, 2);
        const int16_t x1 = start[0], y1 = start[1];
        int16_t x2 = FloatIntegerField(fields, 3);
        int16_t y2 = FloatIntegerField(fields, 4);
        bool solder = section == Section::BottomLine;
        auto& list = solder ? board.solderEnds : board.componentEnds;
        auto& count = solder ? board.solderEndCount : board.componentEndCount;
        auto& index = solder ? board.solderEndCounts : board.componentEndCounts;
        AddEnd(list, count, index, x1, y1);
        AddEnd(list, count, index, x2, y2);
    });
}

namespace {

// Fields 1 to count in order, each as IntegerField reads it; the points go
// into the extent.
Stroke ReadPoints(Board& board, DataLine& fields, int count) {
    int16_t v[4];
    IntegerFields(fields, v, count);
    board.Extend(v[0], v[1]);
    if (count == 2) return Stroke{v[0], v[1], 0, 0};
    board.Extend(v[2], v[3]);
    return Stroke{v[0], v[1], v[2], v[3]};
}

void ReadStrokeLine(Board& board, StepTrace& steps, std::string_view text, std::size_t kept) {
    DataLine fields(text, steps);
    const Stroke stroke = ReadPoints(board, fields, 4);
    if (board.strokes.size() < kept) board.strokes.PushBack(stroke);
}

// A line of a section that is neither of pads and holes nor of tracks and fills.
void ReadDataLine(Board& board, StepTrace& steps, Section section, std::string_view text,
                  std::size_t kept) {
    DataLine fields(text, steps);
    switch (section) {
        case Section::Area:
            ReadPoints(board, fields, 4);
            break;
        case Section::BottomLine:
        case Section::BottomFill:
        case Section::TopLine:
        case Section::TopFill:
            ReadStrokeLine(board, steps, text, kept);
            break;
        case Section::Pitch:
            board.pitchClass = WholeLineInteger(text);
            break;
        case Section::Type:
            WholeLineInteger(text);
            break;
        default:
            break;
    }
}

// The block's strokes as the plain rule reads them, its first `kept` into
// `out`, and their extent.
void ReadPlainBlock(const LayoutText& text, Stroke* out, StrokesAhead::Block& block) {
    // The block's own fields are written once at the end: blocks side by
    // side in memory are read by other threads at the same time.
    block.plain = false;
    int16_t minX = 32767;
    int16_t maxY = -32768;
    LayoutText::Lines lines(text, block.lines.begin);
    for (std::size_t n = 0; n < block.lines.lines; ++n) {
        int16_t v[4];
        if (!PlainIntegerFields(lines.Next(), v, 4)) return;
        if (n < block.kept) out[n] = Stroke{v[0], v[1], v[2], v[3]};
        minX = std::min({minX, v[0], v[2]});
        maxY = std::max({maxY, v[1], v[3]});
    }
    block.minX = minX;
    block.maxY = maxY;
    block.plain = true;
}

}  // namespace

StrokesAhead::StrokesAhead(const IndexedLayout& layout, Workers& workers, const Tuning& tuning)
    : workers_(workers), keptStrokes_(tuning.keptStrokes) {
    if (workers.Threads() == 1 || !layout.text.Ascii() || !layout.index.complete) return;
    std::size_t strokes = 0;  // the track and fill lines of the layout
    for (const LineBlock& block : layout.index.blocks) {
        if (!IsStrokeSection(block.section)) continue;
        Block& added = blocks_.emplace_back();
        added.lines = block;
        if (block.firstStroke < keptStrokes_)
            added.kept = std::min(block.lines, keptStrokes_ - block.firstStroke);
        strokes = block.firstStroke + block.lines;
    }
    strokes_.Reset(std::min(strokes, keptStrokes_));
    reading_ = true;
    const LayoutText& text = layout.text;
    workers.Start(blocks_.size(), [this, &text](std::size_t n) {
        Block& block = blocks_[n];
        ReadPlainBlock(text, block.kept > 0 ? strokes_.Room() + block.lines.firstStroke : nullptr,
                       block);
    });
}

StrokesAhead::~StrokesAhead() {
    if (reading_) workers_.Wait();
}

void ReadExtent(const IndexedLayout& layout, Board& board, StepTrace& steps, Workers& workers,
                const Tuning& tuning) {
    StrokesAhead ahead(layout, workers, tuning);
    ReadExtent(layout, board, steps, workers, ahead);
}

void ReadExtent(const IndexedLayout& layout, Board& board, StepTrace& steps, Workers& workers,
                StrokesAhead& ahead) {
    const StepGuard step(steps, Step::ReadExtent);
    // The pads and holes stand where the hole table has them: the hole scan
    // read their positions by the same rule, without failure, so their
    // lines are not read again; the step a reading would leave is entered.
    for (int32_t n = 1; n <= board.holeCount; ++n) board.Extend(board.Hole(n).x, board.Hole(n).y);
    if (ahead.reading_) {
        workers.Wait();
        ahead.reading_ = false;
        board.strokes = std::move(ahead.strokes_);
    } else {
        board.strokes.Reset(0);
    }
    std::size_t next = 0;  // the next block read ahead
    auto take = [&](const StrokesAhead::Block& block) {
        if (!block.plain) {
            LayoutText::Lines again(layout.text, block.lines.begin);
            for (std::size_t n = 0; n < block.lines.lines; ++n)
                ReadStrokeLine(board, steps, again.Next(), ahead.keptStrokes_);
            return;
        }
        const StepGuard read(steps, Step::PickField);  // as every field read leaves it
        board.Extend(block.minX, block.maxY);
        board.strokes.Take(block.kept);
    };
    ForEachBlock(layout, [&](const LineBlock& block) {
        if (next < ahead.blocks_.size() && IsStrokeSection(block.section))
            return take(ahead.blocks_[next++]);
        if (IsHoleSection(block.section)) {
            const StepGuard read(steps, Step::PickField);
            return;
        }
        LayoutText::Lines lines(layout.text, block.begin);
        for (std::size_t n = 0; n < block.lines; ++n)
            ReadDataLine(board, steps, block.section, lines.Next(), ahead.keptStrokes_);
    });
}

}  // namespace velmora
