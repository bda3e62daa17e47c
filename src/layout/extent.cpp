#include "layout/extent.h"

#include <algorithm>

#include "base/failure.h"
#include "base/pipeline.h"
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

void ReadStrokeLine(Board& board, StepTrace& steps, std::string_view text,
                    std::size_t capacity) {
    DataLine fields(text, steps);
    const Stroke stroke = ReadPoints(board, fields, 4);
    if (board.strokes.size() < capacity) board.strokes.PushBack(stroke);
}

// A line of a section that is neither of pads and holes nor of tracks and fills.
void ReadDataLine(Board& board, StepTrace& steps, Section section, std::string_view text,
                  std::size_t capacity) {
    DataLine fields(text, steps);
    switch (section) {
        case Section::Area:
            ReadPoints(board, fields, 4);
            break;
        case Section::BottomLine:
        case Section::BottomFill:
        case Section::TopLine:
        case Section::TopFill:
            ReadStrokeLine(board, steps, text, capacity);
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

// What the integer fast path read of one block of track or fill lines:
// their first strokes, up to the capacity, and the extent of all, when it
// could read every line; else nothing, and the block is read line by line.
struct BlockStrokes {
    bool parsed = false;
    std::vector<Stroke> strokes;
    int16_t minX = 32767;
    int16_t maxY = -32768;
};

BlockStrokes ParseBlock(const LayoutText& text, const LineBlock& block, std::size_t capacity) {
    BlockStrokes read;
    const std::size_t keep =
        block.firstStroke < capacity ? std::min(block.lines, capacity - block.firstStroke) : 0;
    read.strokes.reserve(keep);
    LayoutText::Lines lines(text, block.begin);
    for (std::size_t n = 0; n < block.lines; ++n) {
        int16_t v[4];
        if (!PlainIntegerFields(lines.Next(), v, 4)) return {};
        if (n < keep) read.strokes.push_back(Stroke{v[0], v[1], v[2], v[3]});
        read.minX = std::min({read.minX, v[0], v[2]});
        read.maxY = std::max({read.maxY, v[1], v[3]});
    }
    read.parsed = true;
    return read;
}

// One block as the single thread reads it, line by line.
void ReadBlock(const IndexedLayout& layout, Board& board, StepTrace& steps,
               const LineBlock& block, std::size_t capacity) {
    if (IsHoleSection(block.section)) {
        // The pads and holes stand where the hole table has them: the hole
        // scan read their positions by the same rule, without failure, so
        // their lines are not read again; the step a reading would leave is
        // entered.
        const StepGuard read(steps, Step::PickField);
        return;
    }
    LayoutText::Lines lines(layout.text, block.begin);
    for (std::size_t n = 0; n < block.lines; ++n)
        ReadDataLine(board, steps, block.section, lines.Next(), capacity);
}

}  // namespace

void ReadExtent(const IndexedLayout& layout, Board& board, StepTrace& steps, Workers& workers,
                const Tuning& tuning, const std::function<void()>& first) {
    const std::size_t capacity = tuning.strokeCapacity;
    const std::vector<LineBlock>& blocks = layout.index.blocks;
    // The decoder of a layout with bytes above 0x7F is not shared.
    const bool parallel = workers.Threads() > 1 && layout.text.Ascii() && layout.index.complete;
    // What a block's result holds, the board keeps of it anyway: every block
    // may be in flight.
    Pipeline reading(workers, parallel ? blocks.size() : 0, blocks.size(), [&](std::size_t i) {
        const LineBlock& block = blocks[i];
        return IsStrokeSection(block.section) ? ParseBlock(layout.text, block, capacity)
                                              : BlockStrokes{};
    });
    if (first) first();
    const StepGuard step(steps, Step::ReadExtent);
    for (int32_t n = 1; n <= board.holeCount; ++n) board.Extend(board.Hole(n).x, board.Hole(n).y);
    board.strokes = {};
    auto readBlock = [&](const LineBlock& block) {
        ReadBlock(layout, board, steps, block, capacity);
    };
    if (!parallel) return ForEachBlock(layout, readBlock);
    reading.Consume([&](std::size_t i, BlockStrokes read) {
        if (!read.parsed) return readBlock(blocks[i]);
        const StepGuard picked(steps, Step::PickField);  // as every field read leaves it
        board.Extend(read.minX, read.maxY);
        board.strokes.Append(std::move(read.strokes));
    });
}

}  // namespace velmora
