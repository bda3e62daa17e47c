#include "support/plot_reader.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/failure.h"

namespace velmora::fab {

namespace {

[[noreturn]] void Unreadable(const std::string& what, const std::string& why) {
    Fail("cannot read back " + what + ": " + why);
}

// A signed decimal number as the writers put it, taken from the front of `text`.
bool TakeNumber(std::string_view& text, int32_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr == text.data() || (text[0] == '-' && ptr - text.data() < 2))
        return false;
    text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
    return true;
}

// "G01X<n>Y<n>" and what follows it in the same block.
bool TakeMove(std::string_view block, int32_t& x, int32_t& y, std::string_view& rest) {
    if (!block.starts_with("G01X")) return false;
    block.remove_prefix(4);
    if (!TakeNumber(block, x) || !block.starts_with("Y")) return false;
    block.remove_prefix(1);
    if (!TakeNumber(block, y)) return false;
    rest = block;
    return true;
}

// The text's blocks, each up to its "*". The file is one line of blocks; line
// ends stand only after trailers and are no part of any block, so they are
// dropped first.
class BlockStream {
  public:
    BlockStream(std::string_view text, const std::string& what) : what_(what) {
        for (char c : text)
            if (c != '\r' && c != '\n') text_ += c;
    }

    // The next block; false at the end of the text, which is where a block ends.
    bool Next(std::string_view& block) {
        const std::size_t star = text_.find('*', at_);
        if (star == std::string::npos) {
            if (at_ < text_.size()) Unreadable(what_, "it ends inside a block");
            return false;
        }
        block = std::string_view(text_).substr(at_, star - at_);
        at_ = star + 1;
        ++blocks_;
        return true;
    }
    std::size_t Blocks() const { return blocks_; }

  private:
    const std::string& what_;
    std::string text_;
    std::size_t at_ = 0;
    std::size_t blocks_ = 0;
};

// Walks the blocks after the header, one block group at a time.
class GroupReader {
  public:
    GroupReader(BlockStream& in, const std::string& what) : in_(in), what_(what) {}

    void ReadHeader() {
        std::string_view blocks[3];
        for (std::string_view& b : blocks)
            if (!in_.Next(b)) Unreadable(what_, "it does not begin with G71*G90*D02*");
        if (blocks[0] != "G71" || blocks[1] != "G90" || blocks[2] != "D02")
            Unreadable(what_, "it does not begin with G71*G90*D02*");
    }

    // A trailer (passed over) or one flash or stroke, put into `op`; false
    // for a trailer, and `end` at the end of the text.
    bool ReadGroup(PlotOp& op, bool& end) {
        std::string_view block;
        end = !in_.Next(block);
        if (end) return false;
        if (block == "G01X0Y0") {
            std::string_view stop = Next("M00 or M02");
            if (stop != "M00" && stop != "M02")
                Unreadable(what_,
                           "a move to the origin is followed by \"" + std::string(stop) + "\"");
            return false;
        }
        if (!block.starts_with("D") || block.find_first_of("GXYM") != std::string_view::npos)
            Unreadable(what_, "block " + std::to_string(in_.Blocks()) + " \"" + std::string(block) +
                                  "\" does not select an aperture");
        op = PlotOp{};
        op.code = block.substr(1);
        std::string_view tail;
        std::string_view move = Next("a move");
        if (!TakeMove(move, op.x1, op.y1, tail))
            Unreadable(what_, "block " + std::to_string(in_.Blocks()) + " \"" + std::string(move) +
                                  "\" is not a move");
        if (tail == "D03") {  // land flash: the flash stands in the move's block
            op.flash = true;
            Expect("D02");
        } else if (!tail.empty()) {
            Unreadable(what_, "block " + std::to_string(in_.Blocks()) + " \"" + std::string(move) +
                                  "\" ends in an unknown command");
        } else {
            ReadExposure(op);
        }
        return true;
    }

  private:
    // What follows a move of its own: a drill flash, or the end of a stroke.
    void ReadExposure(PlotOp& op) {
        std::string_view tail;
        std::string_view exposure = Next("D01 or D03");
        if (exposure == "D03") {  // drill flash
            op.flash = true;
            Expect("D02");
        } else if (exposure == "D01") {
            std::string_view end = Next("the end of a stroke");
            if (!TakeMove(end, op.x2, op.y2, tail) || !tail.empty())
                Unreadable(what_, "block " + std::to_string(in_.Blocks()) + " \"" +
                                      std::string(end) + "\" is not the end of a stroke");
            Expect("D02");
        } else {
            Unreadable(what_, "block " + std::to_string(in_.Blocks()) + " is \"" +
                                  std::string(exposure) + "\" where D01 or D03 should stand");
        }
    }

    std::string_view Next(const char* expected) {
        std::string_view block;
        if (!in_.Next(block))
            Unreadable(what_, std::string("it ends where ") + expected + " should follow");
        return block;
    }

    void Expect(std::string_view wanted) {
        std::string_view got = Next(std::string(wanted).c_str());
        if (got != wanted)
            Unreadable(what_, "block " + std::to_string(in_.Blocks()) + " is \"" +
                                  std::string(got) + "\" where \"" + std::string(wanted) +
                                  "\" should stand");
    }

    BlockStream& in_;
    const std::string& what_;
};

}  // namespace

std::vector<PlotOp> ReadPlotText(std::string_view text, const std::string& what) {
    BlockStream in(text, what);
    GroupReader reader(in, what);
    reader.ReadHeader();
    std::vector<PlotOp> ops;
    PlotOp op;
    for (bool end = false; !end;)
        if (reader.ReadGroup(op, end)) ops.push_back(op);
    return ops;
}

std::vector<DrillLine> ReadDrillText(std::string_view text, std::string_view head, bool headOwnLine,
                                     const std::string& what) {
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) Unreadable(what, "its last line has no line end");
        std::string_view line = rest.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        rest.remove_prefix(lf + 1);
    }
    std::size_t i = 0;
    if (!head.empty()) {
        // Without a line of its own, the head text runs into the "G90" line.
        if (headOwnLine) {
            if (lines.empty() || lines[0] != head) Unreadable(what, "its head text differs");
            ++i;
        } else {
            if (lines.empty() || !lines[0].starts_with(head))
                Unreadable(what, "its head text differs");
            lines[0].remove_prefix(head.size());
        }
    }
    if (lines.size() < i + 3 || lines[i] != "G90" || lines[i + 1] != "X0Y0" ||
        lines.back() != "M02")
        Unreadable(what, "it is not framed by G90, X0Y0 and M02");
    std::vector<DrillLine> holes;
    int32_t tool = 0;
    for (std::size_t n = i + 2; n + 1 < lines.size(); ++n) {
        std::string_view line = lines[n];
        int32_t value = 0;
        if (line.starts_with("T")) {
            line.remove_prefix(1);
            if (!TakeNumber(line, value) || !line.empty())
                Unreadable(what, "line " + std::to_string(n + 1) + " is no tool change");
            tool = value;
            continue;
        }
        DrillLine hole;
        hole.tool = tool;
        if (!line.starts_with("X"))
            Unreadable(what, "line " + std::to_string(n + 1) + " is no hole");
        line.remove_prefix(1);
        if (!TakeNumber(line, hole.x) || !line.starts_with("Y"))
            Unreadable(what, "line " + std::to_string(n + 1) + " is no hole");
        line.remove_prefix(1);
        if (!TakeNumber(line, hole.y) || line != "M05")
            Unreadable(what, "line " + std::to_string(n + 1) + " is no hole");
        holes.push_back(hole);
    }
    return holes;
}

}  // namespace velmora::fab
