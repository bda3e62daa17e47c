// The draws of a file as its writer wrote them: each flash and stroke in
// plot coordinates with the code table entry it used and what it draws. The
// fab copies are made from these, recorded only for a job that makes them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "config/settings.h"

namespace velmora {

// What a flash or a stroke draws, as its writer knew it: the kind of land a
// hole record has, whether a drilled hole is plated, what a stroke is.
enum class Drawn : uint8_t {
    Land,        // a land of no kind the fab copies tell apart
    PartPad,     // a land of a part's pad
    ViaPad,      // a land of a plated hole without a part: a through or a plated jumper hole
    JumperPad,   // a land of a jumper hole that is not plated: the jumper wire is a part
    PlatedHole,  // a drilled hole that is plated, in the NC drill file or the drill flashes
    PlainHole,   // one that is not
    Track,       // a track stroke
    Fill,        // a fill stroke
    AuxiliaryLand,  // an auxiliary land stroke at a track end
    Profile,     // an outline stroke
};

// Coordinates are the job's plot coordinates, micrometres.
struct Draw {
    bool flash = false;
    // As the writers record it, the code table entry (0 for none) with what
    // it draws (Recorded); in a fab layer, the index into its apertures.
    std::size_t aperture = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A recorded draw's entry and what it draws, held together in its aperture.
struct Recorded {
    int16_t entry = 0;
    Drawn what = Drawn::Land;

    std::size_t Packed() const {
        return static_cast<std::size_t>(entry) << 4 | static_cast<std::size_t>(what);
    }
    static Recorded Of(const Draw& d) {
        return {static_cast<int16_t>(d.aperture >> 4), static_cast<Drawn>(d.aperture & 0xF)};
    }
};

// A file's draws in file order, held compactly: each as its head (aperture
// and kind, the lowest bit clear) and then its coordinates as differences
// from the point before, seven bits to a byte. A board of millions of fill
// strokes keeps its copies at a few bytes a stroke; the draws are walked in
// order, from the start or from the start of a part. The bytes stand in
// blocks of 64 KiB, each draw within one, so that the list grows without
// copying what it holds.
class DrawList {
  public:
    DrawList() = default;
    DrawList(std::initializer_list<Draw> draws) {
        for (const Draw& d : draws) push_back(d);
    }

    void push_back(const Draw& d) {
        if (blocks_.empty() || room_ - used_ < kLongestDraw) {
            blocks_.emplace_back(new uint8_t[kBlock]);
            room_ = kBlock;
            starts_.push_back({count_, lastX_, lastY_, lastAperture_});
            used_ = 0;
        }
        lastAperture_ = d.aperture;
        uint8_t* const start = blocks_.back().get() + used_;
        uint8_t* at = start;
        Put(at, (static_cast<uint64_t>(d.aperture) << 2) | (d.flash ? 2u : 0u));
        PutDifference(at, d.x1, lastX_);
        PutDifference(at, d.y1, lastY_);
        Span(d.x1, d.y1);
        if (!d.flash) {
            PutDifference(at, d.x2, lastX_);
            PutDifference(at, d.y2, lastY_);
            Span(d.x2, d.y2);
        }
        used_ += static_cast<std::size_t>(at - start);
        *at = kBlockEnd;  // where the next draw would begin: the block ends here for now
        ++count_;
    }
    // Cuts the last block to the bytes it holds: a list that takes no more
    // draws, or only in a new block, leaves no room unused.
    void Trim() {
        if (blocks_.empty() || room_ == used_ + 1) return;
        std::unique_ptr<uint8_t[]> held(new uint8_t[used_ + 1]);
        std::copy_n(blocks_.back().get(), used_ + 1, held.get());
        blocks_.back() = std::move(held);
        room_ = used_ + 1;
    }
    // The draws of another list after these, as a block drawn on a worker
    // hands its part over: its blocks are moved in whole, each walked from
    // the point it starts from. The last block here is trimmed first, so
    // that no room is left unused between the parts.
    void Append(DrawList&& part) {
        if (part.empty()) return;
        Trim();
        for (std::size_t b = 0; b < part.blocks_.size(); ++b) {
            Start start = part.starts_[b];
            start.before += count_;
            if (b == 0) start.aperture = lastAperture_;
            starts_.push_back(start);
            blocks_.push_back(std::move(part.blocks_[b]));
        }
        count_ += part.count_;
        used_ = part.used_;
        room_ = part.room_;
        lastX_ = part.lastX_;
        lastY_ = part.lastY_;
        lastAperture_ = part.lastAperture_;
        lowest_ = std::min(lowest_, part.lowest_);
        highest_ = std::max(highest_, part.highest_);
        part = DrawList();
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The smallest and the largest coordinate, X or Y, of any draw's points
    // (a flash has one): a check of every coordinate's range starts here.
    int32_t Lowest() const { return lowest_; }
    int32_t Highest() const { return highest_; }

    class const_iterator {
      public:
        using value_type = Draw;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        // The `left` draws from the start of block `block` on.
        const_iterator(const DrawList* list, std::size_t left, std::size_t block = 0)
            : list_(list), block_(block), left_(left) {
            if (left_ == 0) return;
            at_ = list_->blocks_[block].get();
            x_ = list_->starts_[block].x;
            y_ = list_->starts_[block].y;
            Load();
        }
        const Draw& operator*() const { return draw_; }
        const Draw* operator->() const { return &draw_; }
        const_iterator& operator++() {
            --left_;
            Load();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return left_ == other.left_; }

      private:
        void Load() {
            if (left_ == 0) return;
            if (*at_ == kBlockEnd) {
                at_ = list_->blocks_[++block_].get();
                x_ = list_->starts_[block_].x;
                y_ = list_->starts_[block_].y;
            }
            const uint64_t head = Take();
            draw_.flash = (head & 2) != 0;
            draw_.aperture = static_cast<std::size_t>(head >> 2);
            draw_.x1 = x_ = TakeDifference(x_);
            draw_.y1 = y_ = TakeDifference(y_);
            if (draw_.flash) {
                draw_.x2 = draw_.y2 = 0;
            } else {
                draw_.x2 = x_ = TakeDifference(x_);
                draw_.y2 = y_ = TakeDifference(y_);
            }
        }
        uint64_t Take() {
            uint64_t value = 0;
            for (int shift = 0;; shift += 7) {
                const uint8_t byte = *at_++;
                value |= static_cast<uint64_t>(byte & 0x7F) << shift;
                if (byte < 0x80) return value;
            }
        }
        int32_t TakeDifference(int32_t last) {
            const uint64_t zigzag = Take();
            const auto difference =
                static_cast<int64_t>(zigzag >> 1) ^ -static_cast<int64_t>(zigzag & 1);
            return static_cast<int32_t>(last + difference);
        }
        const DrawList* list_ = nullptr;
        const uint8_t* at_ = nullptr;
        std::size_t block_ = 0;
        std::size_t left_ = 0;
        int32_t x_ = 0, y_ = 0;
        Draw draw_;
    };
    const_iterator begin() const { return {this, count_}; }
    const_iterator end() const { return {this, 0}; }

    // The draws in parts of two blocks each, so that they can be walked
    // concurrently; the parts follow from the draws alone. Part 0 of an empty list
    // holds nothing.
    struct Part {
        const_iterator first;
        std::size_t before;            // draws in the parts before it
        std::size_t previousAperture;  // of the draw before it; SIZE_MAX for none
        std::size_t count;             // its draws
        const_iterator begin() const { return first; }
        const_iterator end() const { return {}; }
    };
    std::size_t Parts() const {
        return std::max<std::size_t>(1, (blocks_.size() + kPartBlocks - 1) / kPartBlocks);
    }
    Part PartAt(std::size_t part) const {
        const std::size_t block = part * kPartBlocks;
        if (block >= blocks_.size()) return {{}, count_, lastAperture_, 0};
        const std::size_t after = block + kPartBlocks;
        const std::size_t until = after < starts_.size() ? starts_[after].before : count_;
        const Start& start = starts_[block];
        const std::size_t count = until - start.before;
        return {{this, count, block}, start.before, start.aperture, count};
    }

  private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;
    // A draw's bytes at most (a 64-bit head and four 33-bit differences,
    // seven bits to a byte), and the byte that marks the end of a block.
    static constexpr std::size_t kLongestDraw = 10 + 4 * 5 + 1;
    // No draw begins with it: the lowest bit of a draw's head, and so of its
    // first byte, is always clear.
    static constexpr uint8_t kBlockEnd = 0xFF;

    static void Put(uint8_t*& at, uint64_t value) {
        while (value >= 0x80) {
            *at++ = static_cast<uint8_t>(value | 0x80);
            value >>= 7;
        }
        *at++ = static_cast<uint8_t>(value);
    }
    // Zigzag: small differences of either sign take few bytes.
    static void PutDifference(uint8_t*& at, int32_t value, int32_t& last) {
        const int64_t difference = int64_t{value} - last;
        last = value;
        Put(at, (static_cast<uint64_t>(difference) << 1) ^ static_cast<uint64_t>(difference >> 63));
    }

    void Span(int32_t x, int32_t y) {
        lowest_ = std::min({lowest_, x, y});
        highest_ = std::max({highest_, x, y});
    }

    static constexpr std::size_t kPartBlocks = 2;
    // Where a block's walk begins: the draws before it, the point its first
    // difference is taken from, the aperture of the draw before it.
    struct Start {
        std::size_t before;
        int32_t x, y;
        std::size_t aperture;
    };

    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    std::vector<Start> starts_;
    std::size_t lastAperture_ = SIZE_MAX;
    std::size_t used_ = 0;  // bytes of the last block taken
    std::size_t room_ = 0;  // bytes the last block has
    std::size_t count_ = 0;
    int32_t lastX_ = 0, lastY_ = 0;
    int32_t lowest_ = INT32_MAX, highest_ = INT32_MIN;
};

// The draws of each output file of a job, recorded by the writers as they
// write when the job makes fab copies; otherwise nothing is kept.
class DrawnFiles {
  public:
    explicit DrawnFiles(bool recording = false) : recording_(recording) {}

    // The list a writer that has opened `file` appends to; nullptr when
    // nothing is recorded.
    DrawList* Opened(OutputFile file) {
        if (!recording_) return nullptr;
        File& f = files_[Index(file)];
        f.written = true;
        return &f.draws;
    }
    bool Recording() const { return recording_; }
    // Whether the job wrote the file: the outline only when there is one.
    bool Written(OutputFile file) const { return files_[Index(file)].written; }
    const DrawList& Draws(OutputFile file) const { return files_[Index(file)].draws; }

  private:
    struct File {
        bool written = false;
        DrawList draws;
    };
    static std::size_t Index(OutputFile file) { return static_cast<std::size_t>(file) - 1; }

    bool recording_;
    std::array<File, std::size(kOutputFiles)> files_;
};

// Records a flash or a stroke into a list, if there is one.
inline void RecordFlash(DrawList* list, int16_t entry, Drawn what, int32_t x, int32_t y) {
    if (list) list->push_back({true, Recorded{entry, what}.Packed(), x, y, 0, 0});
}
inline void RecordStroke(DrawList* list, int16_t entry, Drawn what, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2) {
    if (list) list->push_back({false, Recorded{entry, what}.Packed(), x1, y1, x2, y2});
}

}  // namespace velmora
