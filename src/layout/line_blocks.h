// The data lines of the layout's sections in blocks: stretches of at most
// Tuning::blockLines consecutive lines of one run (the data lines after a head). The
// count cuts them once; the scans and the conversion pass then go from block
// to block instead of walking every line of the layout again, and several
// threads can share the blocks of a long run.
#pragma once

#include <cstddef>
#include <vector>

#include "base/tuning.h"
#include "layout/layout_text.h"
#include "layout/sections.h"

namespace velmora {

struct LineBlock {
    std::size_t begin = 0;  // byte offset of its first line
    std::size_t end = 0;    // byte offset after its last line
    std::size_t lines = 0;
    Section section = Section::None;
    bool runStart = false;  // the first block of its run
    // The track and fill lines before it: the number of its first stroke,
    // when it is of a track or fill section.
    std::size_t firstStroke = 0;
};

// Cuts blocks from the lines of a walk from the top, one line at a time.
class BlockCutter {
  public:
    explicit BlockCutter(std::size_t blockLines) : blockLines_(blockLines < 1 ? 1 : blockLines) {}
    // The line from byte `begin` to `end` (its line end included), of a kind,
    // with the section current after it.
    template <typename Emit>
    void Take(std::size_t begin, std::size_t end, LineKind kind, Section section, Emit emit) {
        if (kind != LineKind::Data) return Finish(emit);
        if (section == Section::None) return;  // outside any section
        TakeData(begin, end, 1, section, emit);
    }
    // The data lines a block can still take: a data line past them begins a
    // new block.
    std::size_t Room() const {
        return open_ && block_.lines < blockLines_ ? blockLines_ - block_.lines : blockLines_;
    }
    // `lines` data lines in a row (at most Room()) of a section, from byte
    // `begin` to `end`: as many Takes of one line each.
    template <typename Emit>
    void TakeData(std::size_t begin, std::size_t end, std::size_t lines, Section section,
                  Emit emit) {
        const std::size_t before = strokes_;
        if (IsStrokeSection(section)) strokes_ += lines;
        if (open_ && block_.lines < blockLines_) {
            block_.end = end;
            block_.lines += lines;
            return;
        }
        const bool runStart = !open_;
        if (open_) emit(block_);
        block_ = LineBlock{begin, end, lines, section, runStart, before};
        open_ = true;
    }
    template <typename Emit>
    void Finish(Emit emit) {
        if (open_) emit(block_);
        open_ = false;
    }

  private:
    std::size_t blockLines_;
    LineBlock block_;
    bool open_ = false;
    std::size_t strokes_ = 0;  // track and fill lines taken so far
};

// The blocks of a layout, as the count cut them, and the lines per block it
// cut them with. A layout of more blocks than Tuning::mostBlocks keeps none:
// its blocks are cut again by each walk.
struct BlockIndex {
    std::vector<LineBlock> blocks;
    std::size_t blockLines = Tuning{}.blockLines;
    bool complete = false;
};

// The layout as the job holds it: its text, read once by the count, and the
// blocks the count cut from it.
struct IndexedLayout {
    LayoutText text;
    BlockIndex index;

    // Gives the text and its blocks back, once nothing reads them.
    void Release() {
        text = LayoutText();
        index = BlockIndex();
    }
};

// Hands every block of the layout to onBlock(block), in order.
template <typename OnBlock>
void ForEachBlock(const IndexedLayout& layout, OnBlock onBlock) {
    if (layout.index.complete) {
        for (const LineBlock& block : layout.index.blocks) onBlock(block);
        return;
    }
    BlockCutter cutter(layout.index.blockLines);
    Section section = Section::None;
    for (LayoutText::Lines lines(layout.text); !lines.AtEnd();) {
        const std::size_t begin = lines.Offset();
        const Classified line = ClassifyLine(lines.Next());
        section = NextSection(section, line);
        cutter.Take(begin, lines.Offset(), line.kind, section, onBlock);
    }
    cutter.Finish(onBlock);
}

// Hands every data line of the sections that `wanted(section)` picks to
// onData(section, line), in the layout's order.
template <typename Wanted, typename OnData>
void ForEachDataLine(const IndexedLayout& layout, Wanted wanted, OnData onData) {
    ForEachBlock(layout, [&](const LineBlock& block) {
        if (!wanted(block.section)) return;
        LayoutText::Lines lines(layout.text, block.begin);
        for (std::size_t n = 0; n < block.lines; ++n) onData(block.section, lines.Next());
    });
}

}  // namespace velmora
