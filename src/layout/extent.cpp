#include "layout/extent.h"

#include <algorithm>

#include "base/failure.h"
#include "layout/fields.h"
#include "layout/line_blocks.h"
#include "layout/sections.h"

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

void ReadTrackEnds(const LayoutText& layout, Board& board, StepTrace& steps) {
    const StepGuard step(steps, Step::ReadTrackEnds);
    board.solderEndCount = 0;
    board.componentEndCount = 0;
    board.solderEndCounts.Reset(board.solderEnds.size());
    board.componentEndCounts.Reset(board.componentEnds.size());
    ForEachDataLine(layout, [&](Section section, std::string_view text) {
        if (section != Section::BottomLine && section != Section::TopLine) return;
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

bool IsStrokeSection(Section section) {
    return section == Section::BottomLine || section == Section::BottomFill ||
           section == Section::TopLine || section == Section::TopFill;
}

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

void ReadDataLine(Board& board, StepTrace& steps, Section section, std::string_view text) {
    DataLine fields(text, steps);
    switch (section) {
        case Section::Parts: {
            const int16_t x = IntegerField(fields, 3);
            board.Extend(x, IntegerField(fields, 4));
            break;
        }
        case Section::ThruHole:
        case Section::JumperHole:
        case Section::Hole:
            ReadPoints(board, fields, 2);
            break;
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
        case Section::None:
            break;
    }
}

// The strokes of one block as the plain rule reads them, and their extent;
// `plain` is false as soon as a line needs the field rules.
struct ReadBlock {
    LineBlock lines;
    std::vector<Stroke> strokes;
    bool plain = false;
    int16_t minX = 32767;
    int16_t maxY = -32768;
};

void ReadPlainBlock(const LayoutText& layout, ReadBlock& block) {
    block.strokes.clear();
    block.plain = false;
    block.minX = 32767;
    block.maxY = -32768;
    LayoutText::Lines lines(layout, block.lines.begin);
    for (std::size_t n = 0; n < block.lines.lines; ++n) {
        int16_t v[4];
        if (!PlainIntegerFields(lines.Next(), v, 4)) return;
        block.strokes.push_back(Stroke{v[0], v[1], v[2], v[3]});
        block.minX = std::min({block.minX, v[0], v[2]});
        block.maxY = std::max({block.maxY, v[1], v[3]});
    }
    block.plain = true;
}

// A run of track or fill lines, from the line `lines` is at, read block by
// block on the workers. The blocks are taken into the board in order: a
// block of plain lines as its workers read it, any other line by line, as
// the single thread reads it, so that a failure is the same one after the
// same lines.
void ReadStrokeRun(const LayoutText& layout, LayoutText::Lines& lines, Board& board,
                   StepTrace& steps, Workers& workers) {
    std::vector<LineBlock> cut;
    std::vector<ReadBlock> blocks;
    for (bool ended = false; !ended;) {
        ended = CutBlocks(lines, cut, static_cast<std::size_t>(workers.Threads()) * 2);
        blocks.resize(cut.size());
        for (std::size_t n = 0; n < cut.size(); ++n) blocks[n].lines = cut[n];
        workers.ForEach(blocks.size(), [&](std::size_t n) { ReadPlainBlock(layout, blocks[n]); });
        for (const ReadBlock& block : blocks) {
            if (!block.plain) {
                LayoutText::Lines again(layout, block.lines.begin);
                for (std::size_t n = 0; n < block.lines.lines; ++n)
                    ReadStrokeLine(board, steps, again.Next());
                continue;
            }
            const StepGuard step(steps, Step::PickField);  // as every field read leaves it
            board.Extend(block.minX, block.maxY);
            const std::size_t room = Board::kKeptStrokes - board.strokes.size();
            const std::size_t kept = std::min(room, block.strokes.size());
            board.strokes.insert(board.strokes.end(), block.strokes.begin(),
                                 block.strokes.begin() + static_cast<std::ptrdiff_t>(kept));
        }
    }
}

}  // namespace

void ReadExtent(const LayoutText& layout, Board& board, StepTrace& steps, Workers& workers) {
    const StepGuard step(steps, Step::ReadExtent);
    board.strokes.clear();
    // Several threads read the numbers of long runs; the runs of a layout
    // with lines to decode stay with one, as the decoder is not shared.
    const bool inBlocks = workers.Threads() > 1 && layout.Ascii();
    Section section = Section::None;
    for (LayoutText::Lines lines(layout); !lines.AtEnd();) {
        const std::size_t at = lines.Offset();
        std::string_view text = lines.Next();
        Classified line = ClassifyLine(text);
        section = NextSection(section, line);
        if (line.kind != LineKind::Data || section == Section::None) continue;
        if (inBlocks && IsStrokeSection(section)) {
            lines.MoveTo(at);
            ReadStrokeRun(layout, lines, board, steps, workers);
            continue;
        }
        ReadDataLine(board, steps, section, text);
    }
}

}  // namespace velmora
