#include "layout/layout_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/chars.h"
#include "base/end_request.h"
#include "base/pipeline.h"

namespace velmora {

void LayoutText::Read(const std::string& path, const FileSystem& system, Workers& workers) {
    system_ = &system;
    bytes_ = ReadWholeFile(path, system, workers);
    ScanChunks(workers);
}

namespace {

// One chunk on its own: whether all its bytes are ASCII, its line feeds, and
// its first line start (`size` when none begins in it). Nothing looks past the
// chunk's end, so a line of any length costs its bytes once.
struct ChunkLook {
    bool ascii = true;
    std::size_t feeds = 0;
    std::size_t firstLine = 0;
};

ChunkLook LookAtChunk(const char* text, std::size_t size, std::size_t begin, std::size_t end) {
    uint64_t bits = 0;
    std::size_t found = 0;
    std::size_t i = begin;
    // Each byte of `lanes` counts the line feeds of its place in up to
    // 255 words; the bytes are then added up with one multiplication.
    while (i + 8 <= end) {
        uint64_t lanes = 0;
        for (int words = 0; words < 255 && i + 8 <= end; ++words, i += 8) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            bits |= word;
            lanes += BytesEqual(word, '\n') >> 7;
        }
        found += static_cast<std::size_t>(
            ((lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull)) *
                0x0001000100010001ull >>
            48);
    }
    for (; i < end; ++i) {
        bits |= static_cast<unsigned char>(text[i]);
        found += text[i] == '\n';
    }
    ChunkLook look{(bits & 0x8080808080808080ull) == 0, found, begin};
    if (begin != 0 && text[begin - 1] != '\n') {
        const std::size_t feed = FindLineFeed(text, begin, end);
        look.firstLine = feed >= end - 1 ? size : feed + 1;
    }
    return look;
}

}  // namespace

void LayoutText::ScanChunks(Workers& workers) {
    const char* text = bytes_.data.get();
    const std::size_t size = bytes_.size;
    const std::size_t count = (size + kChunk - 1) / kChunk;
    chunks_.assign(count, Chunk{});
    bool ascii = true;
    std::vector<std::size_t> feeds(count, 0);
    auto bounds = [&](std::size_t n) {
        return std::pair{n * kChunk, std::min(n * kChunk + kChunk, size)};
    };
    // A batch of 64 chunks (1 MiB) a time on the pipeline, taken in order; a
    // request to end is answered between batches, soon on a text of any size.
    constexpr std::size_t kBatch = 64;
    const std::size_t batches = (count + kBatch - 1) / kBatch;
    RunPipeline(
        workers, batches, 2 * static_cast<std::size_t>(workers.Threads()),
        [&](std::size_t b) {
            std::vector<ChunkLook> looks;
            for (std::size_t n = b * kBatch; n < std::min(count, (b + 1) * kBatch); ++n)
                looks.push_back(LookAtChunk(text, size, bounds(n).first, bounds(n).second));
            return looks;
        },
        [&](std::size_t b, std::vector<ChunkLook>&& looks) {
            if (b % 64 == 0) AnswerEndRequest();
            for (std::size_t k = 0; k < looks.size(); ++k) {
                const std::size_t n = b * kBatch + k;
                ascii = ascii && looks[k].ascii;
                feeds[n] = looks[k].feeds;
                chunks_[n].firstLine = looks[k].firstLine;
            }
        });
    // From the last chunk back, the next line start after each chunk's
    // first one: the first line start of a later chunk, or the end.
    std::size_t nextStart = size;
    for (std::size_t n = count; n-- > 0;) {
        Chunk& chunk = chunks_[n];
        const auto [begin, end] = bounds(n);
        chunk.nextLine = nextStart;
        if (chunk.firstLine < size) nextStart = chunk.firstLine;
        if (chunk.firstLine >= end || chunk.nextLine >= size) continue;
        // The lines that begin from its first line start to the next one's:
        // its line feeds but the one before its first line start, and the one
        // that ends the line running on past its end.
        chunk.lines = feeds[n] - (chunk.firstLine != begin) + (chunk.nextLine != end);
        const char* first = text + chunk.firstLine;
        const char* next = text + chunk.nextLine;
        bool star = false;
        for (const char* at = first; at < next && !star; ++at) {
            at = static_cast<const char*>(std::memchr(at, '*', static_cast<std::size_t>(next - at)));
            if (!at) break;
            star = at == first || at[-1] == '\n';  // a line that begins with '*'
        }
        chunk.whole = !star && chunk.lines > 0;
    }
    ascii_ = ascii;
}

}  // namespace velmora
