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
    auto tracks = [](Section s) { return s == Section::BottomLine || s == Section::TopLine; };
    ForEachDataLine(layout, tracks, [&](Section section, std::string_view text) {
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

void ReadStrokeLine(Board& board, StepTrace& steps, std::string_view text) {
    DataLine fields(text, steps);
    const Stroke stroke = ReadPoints(board, fields, 4);
    if (board.strokes.size() < Board::kKeptStrokes) board.strokes.push_back(stroke);
}

// A line of a section that is neither of pads and holes nor of tracks and fills.
void ReadDataLine(Board& board, StepTrace& steps, Section section, std::string_view text) {
    DataLine fields(text, steps);
    switch (section) {
        case Section::Area:
            ReadPoints(board, fields, 4);
            break;
        case Section::BottomLine:
        case Section::BottomFill:
        case Section::TopLine:
        case Section::TopFill:
            ReadStrokeLine(board, steps, text);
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

// The strokes of one block as the plain rule reads them, and their extent;
// `plain` is false as soon as a line needs the field rules.
struct alignas(64) ReadBlock {  // a cache line of its own per block
    LineBlock lines;
    std::vector<Stroke> strokes;
    bool plain = false;
    int16_t minX = 32767;
    int16_t maxY = -32768;
};

// The block's room was made by the caller: a worker allocates nothing.
void ReadPlainBlock(const LayoutText& text, ReadBlock& block) {
    // The block's own fields are written once at the end: blocks side by
    // side in memory are read by other threads at the same time.
    block.plain = false;
    Stroke* out = block.strokes.data();
    int16_t minX = 32767;
    int16_t maxY = -32768;
    LayoutText::Lines lines(text, block.lines.begin);
    for (std::size_t n = 0; n < block.lines.lines; ++n) {
        int16_t v[4];
        if (!PlainIntegerFields(lines.Next(), v, 4)) return;
        out[n] = Stroke{v[0], v[1], v[2], v[3]};
        minX = std::min({minX, v[0], v[2]});
        maxY = std::max({maxY, v[1], v[3]});
    }
    block.minX = minX;
    block.maxY = maxY;
    block.plain = true;
}

// Blocks of track and fill lines read on the workers, then taken into the
// board in order: a block of plain lines as its worker read it, any other
// line by line as the single thread reads it, so that a failure is the same
// one after the same lines.
class StrokeReader {
  public:
    StrokeReader(const LayoutText& text, Board& board, StepTrace& steps, Workers& workers)
        : text_(text), board_(board), steps_(steps), workers_(workers) {}

    void Add(const LineBlock& block) {
        if (pending_ == blocks_.size()) blocks_.emplace_back();
        ReadBlock& added = blocks_[pending_++];
        added.lines = block;
        added.strokes.resize(block.lines);
        pendingLines_ += block.lines;
        if (pending_ == static_cast<std::size_t>(workers_.Threads()) * 2) Flush();
    }
    void Flush() {
        ShareBlocks(workers_, pending_, pendingLines_,
                    [&](std::size_t n) { ReadPlainBlock(text_, blocks_[n]); });
        for (std::size_t n = 0; n < pending_; ++n) Take(blocks_[n]);
        pending_ = 0;
        pendingLines_ = 0;
    }

  private:
    void Take(const ReadBlock& block) {
        if (!block.plain) {
            LayoutText::Lines again(text_, block.lines.begin);
            for (std::size_t n = 0; n < block.lines.lines; ++n)
                ReadStrokeLine(board_, steps_, again.Next());
            return;
        }
        const StepGuard step(steps_, Step::PickField);  // as every field read leaves it
        board_.Extend(block.minX, block.maxY);
        const std::size_t room = Board::kKeptStrokes - board_.strokes.size();
        const std::size_t kept = std::min(room, block.strokes.size());
        board_.strokes.insert(board_.strokes.end(), block.strokes.begin(),
                              block.strokes.begin() + static_cast<std::ptrdiff_t>(kept));
    }

    const LayoutText& text_;
    Board& board_;
    StepTrace& steps_;
    Workers& workers_;
    std::vector<ReadBlock> blocks_;
    std::size_t pending_ = 0;
    std::size_t pendingLines_ = 0;
};

}  // namespace

void ReadExtent(const IndexedLayout& layout, Board& board, StepTrace& steps, Workers& workers) {
    const StepGuard step(steps, Step::ReadExtent);
    board.strokes.clear();
    // The room for the strokes is made once where the blocks tell how many.
    if (layout.index.complete) {
        std::size_t lines = 0;
        for (const LineBlock& block : layout.index.blocks)
            if (IsStrokeSection(block.section)) lines += block.lines;
        board.strokes.reserve(std::min(lines, Board::kKeptStrokes));
    }
    // The pads and holes stand where the hole table has them: the hole scan
    // read their positions by the same rule, without failure, so their
    // lines are not read again; the step a reading would leave is entered.
    for (int32_t n = 1; n <= board.holeCount; ++n) board.Extend(board.Hole(n).x, board.Hole(n).y);
    // The workers read the runs of track and fill lines; a layout with lines
    // to decode stays with one thread, as the decoder is not shared.
    const bool onWorkers = workers.Threads() > 1 && layout.text.Ascii();
    StrokeReader strokes(layout.text, board, steps, workers);
    ForEachBlock(layout, [&](const LineBlock& block) {
        if (onWorkers && IsStrokeSection(block.section)) return strokes.Add(block);
        strokes.Flush();
        if (IsHoleSection(block.section)) {
            const StepGuard read(steps, Step::PickField);
            return;
        }
        LayoutText::Lines lines(layout.text, block.begin);
        for (std::size_t n = 0; n < block.lines; ++n)
            ReadDataLine(board, steps, block.section, lines.Next());
    });
    strokes.Flush();
}

}  // namespace velmora
