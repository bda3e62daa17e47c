#include "layout/layout_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/chars.h"
#include "base/workers.h"

namespace velmora {

void LayoutText::Read(const std::string& path, const FileSystem& system, Workers& workers) {
    system_ = &system;
    bytes_ = ReadWholeFile(path, system, workers);
    FindStretches(workers);
}

void LayoutText::FindStretches(Workers& workers) {
    const char* text = bytes_.data.get();
    const std::size_t size = bytes_.size;
    // The first line start at or after a byte.
    auto lineAt = [&](std::size_t at) {
        if (at == 0 || at >= size || text[at - 1] == '\n') return std::min(at, size);
        const std::size_t feed = FindLineFeed(text, at, size);
        return feed == size ? size : feed + 1;
    };
    const std::size_t count = (size + kStretch - 1) / kStretch;
    stretches_.assign(count, Stretch{});
    std::vector<uint8_t> ascii(count, 1);
    workers.ForEach(count, [&](std::size_t n) {
        Stretch& stretch = stretches_[n];
        // Which bytes of the stretch lie above 0x7F, and its line feeds, eight
        // bytes at a time.
        const std::size_t begin = n * kStretch;
        const std::size_t end = std::min(begin + kStretch, size);
        uint64_t bits = 0;
        std::size_t feeds = 0;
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
            feeds += static_cast<std::size_t>(
                ((lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull)) *
                    0x0001000100010001ull >>
                48);
        }
        for (; i < end; ++i) {
            bits |= static_cast<unsigned char>(text[i]);
            feeds += text[i] == '\n';
        }
        ascii[n] = (bits & 0x8080808080808080ull) == 0;
        // The lines that begin from its first line start to the next one's:
        // its line feeds but the one before its first line start, and the one
        // that ends the line running on past its end.
        stretch.firstLine = lineAt(begin);
        stretch.nextLine = std::max(stretch.firstLine, lineAt(end));
        if (stretch.firstLine >= end || stretch.nextLine >= size) return;
        stretch.lines = feeds - (stretch.firstLine != begin) + (stretch.nextLine != end);
        const char* first = text + stretch.firstLine;
        const char* next = text + stretch.nextLine;
        for (const char* star = first; star < next; ++star) {
            star = static_cast<const char*>(
                std::memchr(star, '*', static_cast<std::size_t>(next - star)));
            if (!star) break;
            if (star == first || star[-1] == '\n') return;  // a line that begins with '*'
        }
        stretch.whole = stretch.lines > 0;
    });
    ascii_ = std::all_of(ascii.begin(), ascii.end(), [](uint8_t a) { return a != 0; });
}

}  // namespace velmora
