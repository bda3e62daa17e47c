#include "support/plot_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/failure.h"
#include "platform/platform.h"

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

}  // namespace

namespace {

// The text's blocks, each up to its "*". The file is one line of blocks; line
// ends stand only after trailers and are no part of any block, so they are
// dropped as the text comes in. A file is read a piece at a time: a block
// group that runs past what has come in makes the reader rewind to the
// group's start and take in more (NeedMore).
struct NeedMore {};

class BlockStream {
  public:
    // The whole text, at hand.
    BlockStream(std::string_view text, const std::string& what) : what_(what) {
        Take(text.data(), text.size());
        ended_ = true;
    }
    // The file's text, read as it is needed.
    BlockStream(std::FILE* file, const std::string& what) : what_(what), file_(file) {}

    // The next block; false at the end of the text, which is where a block ends.
    bool Next(std::string_view& block) {
        const std::size_t star = text_.find('*', at_);
        if (star == std::string::npos) {
            if (!ended_) throw NeedMore{};
            if (at_ < text_.size()) Unreadable(what_, "it ends inside a block");
            return false;
        }
        block = std::string_view(text_).substr(at_, star - at_);
        at_ = star + 1;
        ++blocks_;
        return true;
    }
    std::size_t Blocks() const { return blocks_; }

    // The groups of nearly every block, read straight off the text: a land
    // flash, a drill flash or a stroke, exactly as the writers put them. False,
    // with nothing taken, for anything else and for a group that runs past
    // the text at hand: the reading block by block then says what is wrong.
    bool QuickGroup(PlotOpView& op) {
        const char* const begin = text_.data() + at_;
        const char* const end = text_.data() + text_.size();
        const char* p = begin;
        auto take = [&]<std::size_t N>(const char(&text)[N]) { return TakeText(p, end, text); };
        if (!take("D")) return false;
        const char* const code = p;
        while (p < end && p - code < 10 && *p >= '0' && *p <= '9') ++p;
        if (p == code) return false;
        const std::string_view codeText(code, static_cast<std::size_t>(p - code));
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!take("*G01X") || !TakeDigits(p, end, x1) || !take("Y") || !TakeDigits(p, end, y1))
            return false;
        std::size_t blocks = 0;
        bool flash = true;
        if (take("D03*D02*")) {
            blocks = 3;
        } else if (take("*D03*D02*")) {
            blocks = 4;
        } else if (take("*D01*G01X") && TakeDigits(p, end, x2) && take("Y") &&
                   TakeDigits(p, end, y2) && take("*D02*")) {
            blocks = 5;
            flash = false;
        } else {
            return false;
        }
        op = PlotOpView{flash, codeText, x1, y1, x2, y2};
        at_ += static_cast<std::size_t>(p - begin);
        blocks_ += blocks;
        return true;
    }

    // A group starts here: a rewind comes back to it.
    void Mark() {
        mark_ = at_;
        markBlocks_ = blocks_;
    }
    // Back to the mark, with more of the file behind it.
    void RewindAndTakeMore() {
        at_ = mark_;
        blocks_ = markBlocks_;
        text_.erase(0, mark_);
        at_ -= mark_;
        mark_ = 0;
        // A small first piece, larger ones after it: most files are short.
        // A group longer than a piece (a damaged file) takes in at least as
        // much as is held, so that its text is searched a bounded number of
        // times over. Not zeroed: only what is read into it is taken.
        pieceSize_ = pieceSize_ == 0 ? kFirstPiece : std::min(2 * pieceSize_, kPiece);
        pieceSize_ = std::max(pieceSize_, text_.size());
        piece_.reset(new char[pieceSize_]);
        errno = 0;
        const std::size_t got = std::fread(piece_.get(), 1, pieceSize_, file_);
        if (got == 0) {
            if (std::ferror(file_)) Fail("cannot read " + what_ + ": " + SystemReason());
            ended_ = true;
        }
        Take(piece_.get(), got);
    }

  private:
    // The literal `text` at `p`, passed over; each is a handful of characters,
    // compared in place.
    template <std::size_t N>
    static bool TakeText(const char*& p, const char* end, const char (&text)[N]) {
        constexpr std::size_t size = N - 1;
        if (static_cast<std::size_t>(end - p) < size) return false;
        for (std::size_t i = 0; i < size; ++i)
            if (p[i] != text[i]) return false;
        p += size;
        return true;
    }

    // A signed decimal that fits 32 bits, as TakeNumber reads it; false for
    // anything it would refuse, and for more than ten digits.
    static bool TakeDigits(const char*& p, const char* end, int32_t& value) {
        const char* q = p;
        const bool negative = q < end && *q == '-';
        if (negative) ++q;
        const char* const digits = q;
        int64_t v = 0;
        while (q < end && q - digits < 11 && *q >= '0' && *q <= '9') v = v * 10 + (*q++ - '0');
        if (q == digits || q - digits > 10) return false;
        if (negative) v = -v;
        if (v < INT32_MIN || v > INT32_MAX) return false;
        value = static_cast<int32_t>(v);
        p = q;
        return true;
    }

    static constexpr std::size_t kFirstPiece = std::size_t{1} << 14;
    static constexpr std::size_t kPiece = std::size_t{1} << 18;

    // Appends the bytes without their CRs and LFs. Each is searched for once,
    // however many lines the piece holds.
    void Take(const char* bytes, std::size_t size) {
        const char* p = bytes;
        const char* const end = bytes + size;
        auto next = [&](char c) {
            const void* at = std::memchr(p, c, static_cast<std::size_t>(end - p));
            return at ? static_cast<const char*>(at) : end;
        };
        const char* lf = next('\n');
        const char* cr = next('\r');
        while (p < end) {
            const char* stop = std::min(lf, cr);
            text_.append(p, stop);
            if (stop == end) break;
            p = stop + 1;
            if (lf < p) lf = next('\n');
            if (cr < p) cr = next('\r');
        }
    }

    const std::string& what_;
    std::FILE* file_ = nullptr;
    std::string text_;
    std::unique_ptr<char[]> piece_;
    std::size_t pieceSize_ = 0;
    std::size_t at_ = 0;
    std::size_t blocks_ = 0;
    std::size_t mark_ = 0;
    std::size_t markBlocks_ = 0;
    bool ended_ = false;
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
    bool ReadGroup(PlotOpView& op, bool& end) {
        end = false;
        if (in_.QuickGroup(op)) return true;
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
        op = PlotOpView{};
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
    void ReadExposure(PlotOpView& op) {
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

// What `read` reads, from its start again whenever the text at hand ends inside it.
template <typename Read>
auto WithMoreText(BlockStream& in, Read read) {
    for (;;) {
        in.Mark();
        try {
            return read();
        } catch (const NeedMore&) {
            in.RewindAndTakeMore();
        }
    }
}

// Reads the header and then every group.
void ReadGroups(BlockStream& in, const std::string& what, const PlotOpSink& sink) {
    GroupReader reader(in, what);
    WithMoreText(in, [&] { reader.ReadHeader(); });
    PlotOpView op;
    for (bool end = false; !end;)
        if (WithMoreText(in, [&] { return reader.ReadGroup(op, end); })) sink(op);
}

}  // namespace

std::vector<PlotOp> ReadPlotText(std::string_view text, const std::string& what) {
    BlockStream in(text, what);
    std::vector<PlotOp> ops;
    ReadGroups(in, what, [&](const PlotOpView& op) {
        ops.push_back({op.flash, std::string(op.code), op.x1, op.y1, op.x2, op.y2});
    });
    return ops;
}

void ReadPlotFile(const std::string& path, const PlotOpSink& sink) {
    errno = 0;
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file) Fail("cannot open " + path + " for reading: " + SystemReason());
    try {
        BlockStream in(file, path);
        ReadGroups(in, path, sink);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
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
