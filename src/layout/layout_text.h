// The layout data file, read once: every scan and the conversion pass walk
// the same text in memory instead of reading the file again.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_file.h"
#include "layout/sections.h"

namespace velmora {

class LayoutText {
  public:
    // Reads the file whole; a file that cannot be read is a job failure.
    void Read(const std::string& path, const FileSystem& system, Workers& workers);

    // Walks the lines from the top. Lines end at LF, and one CR before it is
    // dropped, as every text file of the job is read. A line is handed over
    // in UTF-8, valid until the next line.
    class Lines {
      public:
        explicit Lines(const LayoutText& text, std::size_t from = 0) : text_(text), at_(from) {}

        bool AtEnd() const { return at_ == text_.bytes_.size; }
        std::string_view Next();
        // The byte where the next line begins: a later walk can start there.
        std::size_t Offset() const { return at_; }
        // Goes back or on to a line start that Offset gave.
        void MoveTo(std::size_t offset) { at_ = offset; }

      private:
        const LayoutText& text_;
        std::size_t at_ = 0;
        std::string decoded_;
    };

    // Passes over up to `most` lines from the line start `from`, stopping
    // before a line that begins with "***"; gives the line start after the
    // last line passed and adds their number to `passed`. Only the line ends
    // and each line's first bytes are looked at, which is all a data line
    // needs to be told from a head.
    std::size_t SkipDataLines(std::size_t from, std::size_t most, std::size_t& passed) const;

    // No byte above 0x7F: no line needs decoding.
    bool Ascii() const { return ascii_; }
    std::size_t Size() const { return bytes_.size; }

  private:
    // The text in chunks of kChunk bytes. The lines that begin in each chunk
    // are found by the workers once the text is read, so that SkipDataLines
    // passes long runs of data lines a chunk at a time: from the chunk's
    // first line start to the next chunk's, how many lines begin and whether
    // one of them begins with '*'. A chunk whose next line start is the end
    // of the text is not passed whole.
    // A line's end is looked for within its chunk only; a line that runs on
    // past it ends where the next chunk with a line start has its first one,
    // so that a walk over a line of any length costs a chunk at most.
    static constexpr std::size_t kChunk = std::size_t{1} << 14;
    struct Chunk {
        std::size_t firstLine = 0;
        std::size_t nextLine = 0;  // the first line start of a later chunk, or the end
        std::size_t lines = 0;
        bool whole = false;  // no line begins with '*', and nextLine is a line start
    };
    void ScanChunks(Workers& workers);
    // Byte index of the first LF at or after `at`, or the size when there is none.
    std::size_t LineFeedFrom(std::size_t at) const;

    FileBytes bytes_;
    const FileSystem* system_ = nullptr;
    bool ascii_ = true;
    std::vector<Chunk> chunks_;
};

inline std::string_view LayoutText::Lines::Next() {
    const char* text = text_.bytes_.data.get();
    const std::size_t size = text_.bytes_.size;
    const std::size_t begin = at_;
    std::size_t end = text_.LineFeedFrom(begin);
    if (end != size) {
        at_ = end + 1;
        end = LineTextEnd(text, begin, end);
    } else {
        at_ = size;  // the last line keeps a CR that no LF follows
    }
    const std::string_view line(text + begin, end - begin);
    if (text_.ascii_ || IsAsciiText(line)) return line;
    text_.system_->decode(line, decoded_);
    return decoded_;
}

inline std::size_t LayoutText::LineFeedFrom(std::size_t at) const {
    const char* text = bytes_.data.get();
    const std::size_t size = bytes_.size;
    const std::size_t c = at / kChunk;
    if (c >= chunks_.size()) return FindLineFeed(text, at, size);
    const std::size_t end = std::min(size, (c + 1) * kChunk);
    const std::size_t feed = FindLineFeed(text, at, end);
    if (feed != end) return feed;
    const std::size_t later = chunks_[c].nextLine;
    if (later < size) return later - 1;
    // No line begins after this chunk: the line ends with the text, or with
    // a line feed that is its last byte.
    return size > at && text[size - 1] == '\n' ? size - 1 : size;
}

inline std::size_t LayoutText::SkipDataLines(std::size_t from, std::size_t most,
                                             std::size_t& passed) const {
    const char* text = bytes_.data.get();
    const std::size_t size = bytes_.size;
    std::size_t at = from;
    std::size_t n = 0;
    while (n < most && at < size) {
        // At the first line start of a chunk, whole chunks go at once.
        for (std::size_t c = at / kChunk; c < chunks_.size(); c = at / kChunk) {
            const Chunk& chunk = chunks_[c];
            if (chunk.firstLine != at || !chunk.whole || chunk.lines > most - n) break;
            n += chunk.lines;
            at = chunk.nextLine;
        }
        if (n == most) break;
        // The rest of the text begins as the line does: its line end is no star.
        if (BeginsWithStars(std::string_view(text + at, size - at))) break;
        const std::size_t feed = LineFeedFrom(at);
        at = feed == size ? size : feed + 1;
        ++n;
    }
    passed += n;
    return at;
}

}  // namespace velmora
