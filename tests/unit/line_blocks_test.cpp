// The layout read once: its lines as every walk sees them, and the blocks the
// count cuts for the scans, the conversion pass and the threads.
#include "layout/line_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/workers.h"
#include "layout/hole_table.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

constexpr std::size_t kBlockLines = Tuning{}.blockLines;

// The layout read on the calling thread, as a small job reads it.
Workers& OneThread() {
    static Workers one(1);
    return one;
}

class LayoutLinesTest : public ::testing::Test {
  protected:
    LayoutLinesTest() : dir_("velmora-lines") {}
    Tuning tuning;
    // The raw bytes as board.pad, read and counted as the job does.
    void Count(const std::string& bytes) {
        dir_.Write("board.pad", bytes);
        StepTrace steps;
        CountLayoutLines(dir_.Path("board.pad"), layout, board, steps, OneThread(), tuning);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (LayoutText::Lines walk(layout.text); !walk.AtEnd();) lines.emplace_back(walk.Next());
        return lines;
    }
    // The blocks as ForEachBlock hands them over: from the index, or cut
    // again by a walk when the index is dropped.
    std::vector<LineBlock> Blocks(bool fromIndex) {
        IndexedLayout& walked = layout;
        const bool complete = walked.index.complete;
        if (!fromIndex) walked.index.complete = false;
        std::vector<LineBlock> blocks;
        ForEachBlock(walked, [&](const LineBlock& block) { blocks.push_back(block); });
        walked.index.complete = complete;
        return blocks;
    }
    // The text of a block's lines, each ended by "|".
    std::string Text(const LineBlock& block) const {
        std::string text;
        LayoutText::Lines walk(layout.text, block.begin);
        for (std::size_t n = 0; n < block.lines; ++n) text += std::string(walk.Next()) + "|";
        EXPECT_EQ(walk.Offset(), block.end);
        return text;
    }

    // A walk that cuts the blocks again, line by line, gives the same ones.
    void ExpectCutAgainAlike(const std::vector<LineBlock>& blocks) {
        const std::vector<LineBlock> again = Blocks(false);
        ASSERT_EQ(again.size(), blocks.size());
        for (std::size_t n = 0; n < blocks.size(); ++n) {
            EXPECT_EQ(again[n].begin, blocks[n].begin);
            EXPECT_EQ(again[n].end, blocks[n].end);
            EXPECT_EQ(again[n].lines, blocks[n].lines);
            EXPECT_EQ(again[n].section, blocks[n].section);
            EXPECT_EQ(again[n].runStart, blocks[n].runStart);
            EXPECT_EQ(again[n].firstStroke, blocks[n].firstStroke);
        }
    }

    test::TempDir dir_;
    IndexedLayout layout;
    Board board;
};

TEST_F(LayoutLinesTest, LinesEndAtLfWithOneCrBeforeItDropped) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"one line feed", "\n", {""}},
        {"CR LF and LF alike", "a\r\nb\nc\r\n", {"a", "b", "c"}},
        {"a last line without its end", "a\r\nb", {"a", "b"}},
        {"a CR that no LF follows stays", "a\r\nb\r", {"a", "b\r"}},
        {"only the last CR before the LF goes", "a\r\r\n\r\n", {"a\r", ""}},
        {"a CR inside a line stays", "a\rb\n", {"a\rb"}},
        {"lines longer than a word", "0123456789abcdef,x\n,\n", {"0123456789abcdef,x", ","}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Count(c.bytes);
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(LayoutLinesTest, LinesWithBytesAboveAsciiAreDecoded) {
    // 0x82 0xA0 is HIRAGANA LETTER A in code page 932.
    Count("*** Parts\r\n\"\x82\xA0\",1,2,3,4,5\r\n");
    EXPECT_FALSE(layout.text.Ascii());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"*** Parts", "\"\xE3\x81\x82\",1,2,3,4,5"}));
}

TEST_F(LayoutLinesTest, BlocksAreTheRunsOfDataLinesOfEachSection) {
    std::string bytes =
        "stray line\r\n*** Parts\r\nR1,1,1,1,1,1\r\n\r\n*** Unknown\r\nx\r\n"
        "*** BottomFill\r\n";
    for (std::size_t n = 1; n <= kBlockLines + 2; ++n) bytes += std::to_string(n) + ",1,1,1\r\n";
    bytes += "*** BottomFill\r\n5,5,5,5\r\n*** TopFill\r\n*** Area\r\n1,2,3,4";
    Count(bytes);
    ASSERT_TRUE(layout.index.complete);
    const std::vector<LineBlock> blocks = Blocks(true);
    ASSERT_EQ(blocks.size(), 5u);
    // The stray line and the line after "*** Unknown" belong to no section;
    // the empty line belongs to the Parts run; a head without lines makes no block.
    EXPECT_EQ(blocks[0].section, Section::Parts);
    EXPECT_EQ(Text(blocks[0]), "R1,1,1,1,1,1||");
    EXPECT_TRUE(blocks[0].runStart);
    EXPECT_EQ(blocks[1].section, Section::BottomFill);
    EXPECT_EQ(blocks[1].lines, kBlockLines);
    EXPECT_TRUE(blocks[1].runStart);
    EXPECT_EQ(Text(blocks[2]), std::to_string(kBlockLines + 1) + ",1,1,1|" +
                                   std::to_string(kBlockLines + 2) + ",1,1,1|");
    EXPECT_FALSE(blocks[2].runStart);
    EXPECT_EQ(Text(blocks[3]), "5,5,5,5|");
    EXPECT_TRUE(blocks[3].runStart);
    // Each fill block knows the strokes before it: none, a whole block, two more.
    EXPECT_EQ(blocks[1].firstStroke, 0u);
    EXPECT_EQ(blocks[2].firstStroke, kBlockLines);
    EXPECT_EQ(blocks[3].firstStroke, kBlockLines + 2);
    EXPECT_EQ(blocks[4].section, Section::Area);
    EXPECT_EQ(Text(blocks[4]), "1,2,3,4|");
    EXPECT_EQ(blocks[4].end, layout.text.Size());

    ExpectCutAgainAlike(blocks);
}

// The count passes over runs of data lines by their first bytes alone: a
// line is a head or a "***" line only when it begins with three stars.
TEST_F(LayoutLinesTest, LinesThatOnlyBeginLikeAHeadAreData) {
    Count("*** BottomFill\n*\n**\n**x\r\n*x*\n\n***\n* ignored\n*** TopFill\n1,1,1,1\n**");
    ASSERT_TRUE(layout.index.complete);
    const std::vector<LineBlock> blocks = Blocks(true);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].section, Section::BottomFill);
    EXPECT_EQ(Text(blocks[0]), "*|**|**x|*x*||");
    EXPECT_EQ(blocks[1].section, Section::TopFill);
    // The last line has no line end, and "**" is too short to be a "***" line.
    EXPECT_EQ(Text(blocks[1]), "1,1,1,1|**|");
    EXPECT_EQ(blocks[1].end, layout.text.Size());
    ExpectCutAgainAlike(blocks);
}

// The count passes long runs of data lines by what it found in stretches of
// the text beforehand: it must pass what a walk line by line passes, from
// any line start, for any limit, in texts of many stretches with lines of
// every length (some longer than a stretch), lines that begin with one, two
// or three stars, and a last line with or without its line end.
TEST_F(LayoutLinesTest, DataLinesPassedByStretchesAreThoseOfTheLines) {
    uint64_t state = 7;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(state >> 33);
    };
    const std::string shapes[] = {"",    "1",           "12,34",     "1234567,1,1,1",
                                  "*",   "**",          "**x",       "*x",
                                  "***", "*** TopFill", "1,2,3,4\r", std::string(40000, '7')};
    for (int round = 0; round < 12; ++round) {
        std::string bytes;
        const std::size_t count = 2000 + next() % 20000;
        const std::size_t starEvery = round % 3 == 0 ? 1000000 : 20 + next() % 3000;
        for (std::size_t n = 0; n < count; ++n) {
            std::size_t shape = next() % 4;
            if (next() % starEvery == 0) shape = 4 + next() % 7;
            if (next() % 8000 == 0) shape = 11;  // a line longer than a stretch
            bytes += shapes[shape];
            if (n + 1 < count || round % 2 == 0) bytes += "\n";
        }
        Count(bytes);
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n' && i + 1 < bytes.size()) starts.push_back(i + 1);
        // Random starts and limits, and the first line starts at or after
        // multiples of 16 KiB (where the stretches begin) with limits that
        // end one line before, at and one line after the next ones.
        std::vector<std::pair<std::size_t, std::size_t>> probes;
        for (int probe = 0; probe < 60; ++probe)
            probes.emplace_back(next() % starts.size(),
                                probe % 3 == 0 ? 1 + next() % 20 : 1 + next() % 30000);
        auto firstAtOrAfter = [&](std::size_t byte) {
            return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), byte) -
                                            starts.begin());
        };
        for (std::size_t at = 0; at < bytes.size(); at += 16384) {
            const std::size_t first = firstAtOrAfter(at);
            for (std::size_t ahead : {1, 2}) {
                const std::size_t lines = firstAtOrAfter(at + ahead * 16384) - first;
                for (std::size_t most : {lines - 1, lines, lines + 1})
                    if (first < starts.size() && most > 0) probes.emplace_back(first, most);
            }
        }
        for (const auto& [first, most] : probes) {
            // The lines one by one: up to `most`, before a line with three stars.
            std::size_t expected = 0, end = starts[first];
            for (std::size_t k = first; k < starts.size() && expected < most; ++k) {
                if (bytes.compare(starts[k], 3, "***") == 0) break;
                ++expected;
                end = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
            }
            std::size_t passed = 0;
            EXPECT_EQ(layout.text.SkipDataLines(starts[first], most, passed), end)
                << "round " << round << " line " << first << " most " << most;
            EXPECT_EQ(passed, expected)
                << "round " << round << " line " << first << " most " << most;
        }
    }
}

// A text without line feeds is one line, however many 16 KiB stretches it
// spans; so is one whose only line feed ends it, and a text of one long line
// and short ones passes all of them. The count over such a text looks at each
// byte a bounded number of times (a scan from every stretch to the next line
// feed took hours on a 2 GiB line).
TEST_F(LayoutLinesTest, ALineLongerThanManyStretchesIsPassedAsOneLine) {
    constexpr std::size_t kKiB16 = 16384;
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t lines;  // passed from the start, with no limit
    };
    const std::string longLine(5 * kKiB16 + 100, '7');
    const Case cases[] = {
        {"one byte", "7", 1},
        {"a stretch less one", std::string(kKiB16 - 1, '7'), 1},
        {"one stretch exactly", std::string(kKiB16, '7'), 1},
        {"one stretch and a byte", std::string(kKiB16 + 1, '7'), 1},
        {"five stretches and more", longLine, 1},
        {"its line feed last", longLine + "\n", 1},
        {"then short lines", longLine + "\n" + "1,2\n3,4\n5,6", 4},
        {"its line feed at a stretch's last byte", std::string(kKiB16 - 1, '7') + "\n1,2\n", 2},
        {"short lines, then the long one", "1,2\n3,4\n" + longLine, 3},
        {"stopped by a head after it", longLine + "\n*** TopFill\n1,2\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Count(c.bytes);
        std::size_t passed = 0;
        const std::size_t end = layout.text.SkipDataLines(0, c.bytes.size() + 1, passed);
        EXPECT_EQ(passed, c.lines);
        const std::size_t head = c.bytes.find("***");
        EXPECT_EQ(end, head == std::string::npos ? c.bytes.size() : head);
    }
}

// Runs of one line each, one more than the index keeps: the index is given
// up, and every walk cuts the blocks again.
TEST_F(LayoutLinesTest, AnIndexOfTooManyBlocksIsGivenUp) {
    tuning.mostBlocks = 100;
    std::string bytes;
    for (std::size_t n = 0; n <= tuning.mostBlocks; ++n) bytes += "*** Area\n1,2,3,4\n";
    Count(bytes);
    EXPECT_FALSE(layout.index.complete);
    EXPECT_TRUE(layout.index.blocks.empty());
    const std::vector<LineBlock> blocks = Blocks(true);
    ASSERT_EQ(blocks.size(), tuning.mostBlocks + 1);
    EXPECT_EQ(Text(blocks.back()), "1,2,3,4|");
    EXPECT_TRUE(blocks.back().runStart);
}

}  // namespace
}  // namespace velmora
