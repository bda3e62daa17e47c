// The fab-ready picture of one job: the layers translated from the job's
// photoplot files and the holes of its NC drill file, with the sizes and the
// numbers that the extended formats need.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace velmora::fab {

// An aperture of a Gerber layer or a tool of a drill file.
struct Aperture {
    std::string source;    // the job's code with its letter, "D12" or "T2"
    float size = 0;        // mm
    int32_t number = 0;    // in the fab file
    std::string reason;    // why it was renumbered; empty when it kept its code
    std::string function;  // what its flashes or strokes are (Gerber X2); empty: not known
};

// Coordinates are the job's plot coordinates, micrometres.
struct Draw {
    bool flash = false;
    std::size_t aperture = 0;  // index into the layer's apertures
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A layer's draws in file order, held compactly: each as its head (aperture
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
        if (blocks_.empty() || kBlock - used_ < kLongestDraw) {
            blocks_.emplace_back(new uint8_t[kBlock]);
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
            if (*at_ == kBlockEnd) at_ = list_->blocks_[++block_].get();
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
        const_iterator begin() const { return first; }
        const_iterator end() const { return {}; }
    };
    std::size_t Parts() const {
        return std::max<std::size_t>(1, (blocks_.size() + kPartBlocks - 1) / kPartBlocks);
    }
    Part PartAt(std::size_t part) const {
        const std::size_t block = part * kPartBlocks;
        if (block >= blocks_.size()) return {{}, count_, lastAperture_};
        const std::size_t after = block + kPartBlocks;
        const std::size_t until = after < starts_.size() ? starts_[after].before : count_;
        const Start& start = starts_[block];
        return {{this, until - start.before, block}, start.before, start.aperture};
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
    std::size_t count_ = 0;
    int32_t lastX_ = 0, lastY_ = 0;
    int32_t lowest_ = INT32_MAX, highest_ = INT32_MIN;
};

enum class LayerRole { CopperBottom, CopperTop, MaskBottom, MaskTop, DrillMap, Outline };

struct Layer {
    LayerRole role;
    std::string sourceName;    // its name
    std::string title;         // what the layer is, for comments and the report
    std::string fabName;       // the fab copy's file name
    std::string fileFunction;  // Gerber X2, "Copper,L1,Top"
    std::string polarity;      // Gerber X2, "Positive" or "Negative"
    bool present = false;      // false when the job wrote no such file
    std::vector<Aperture> apertures;
    DrawList draws;
};

struct Hole {
    std::size_t tool = 0;  // index into the drill file's tools
    int32_t x = 0, y = 0;
};

// A place on the board, so the previews can show it.
struct Mark {
    bool point = false;  // a flash or hole at (x1, y1); otherwise a stroke
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A problem of the fab copies: its line in the report and where it is.
struct Finding {
    std::string text;
    std::vector<Mark> places;  // none when it has no position
    bool leftOut = false;      // something the copies leave out
};

struct DrillFile {
    bool plated = false;
    std::string sourceName;
    std::string fabName;
    std::vector<Aperture> tools;
    std::vector<Hole> holes;
};

}  // namespace velmora::fab
