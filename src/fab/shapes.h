// The board as shapes: every copper draw of the fab copies with its real
// extent (a stroke its segment swept by the round aperture, a flash a disc),
// every hole a disc of its drill, and the outline's strokes as segments; and
// the pairs of them that come near each other, found on a uniform grid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/workers.h"
#include "fab/geometry.h"
#include "fab/translation.h"
#include "fab/writers.h"

namespace velmora::fab {

enum class ShapeKind : uint8_t { Track, Fill, AuxiliaryLand, Land, PlatedHole, PlainHole, Edge };

// The side a shape lies on: a copper layer's, both for a hole, none for an edge.
inline constexpr uint8_t kBottom = 0, kTop = 1, kBothSides = 2, kNoSide = 3;

struct Shape {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t width = 0;  // micrometres, as the copies write the aperture or the tool
    ShapeKind kind = ShapeKind::Track;
    uint8_t side = kBottom;
    uint32_t index = 0;  // in its layer's draws, its drill file's holes or the outline's draws

    Round AsRound() const { return {x1, y1, x2, y2, width}; }
    bool Copper() const { return side == kBottom || side == kTop; }
};

// The shapes in groups, each in its source's order: bottom copper, top
// copper, plated holes, non-plated holes, outline strokes.
enum Group : std::size_t { kBottomCopper, kTopCopper, kPlated, kNonPlated, kOutline, kGroups };

struct BoardShapes {
    std::vector<Shape> shapes;
    std::array<std::size_t, kGroups + 1> begin{};  // the first shape of each group
    // The hole record of each hole of the plated [0] and the non-plated [1]
    // drill file, by its index in the file.
    std::array<std::vector<int32_t>, 2> recordOf;
    // The shape of each record's hole and of its bottom and top land; SIZE_MAX
    // for none (a record whose hole or land the copies left out has none).
    struct OfRecord {
        std::size_t hole = SIZE_MAX;
        std::array<std::size_t, 2> land{SIZE_MAX, SIZE_MAX};
    };
    std::vector<OfRecord> ofRecord;  // by record number, entry 0 unused

    std::size_t Begin(Group g) const { return begin[g]; }
    std::size_t End(Group g) const { return begin[g + 1]; }
};

// The shapes of the copies of `t`: the copper layers' draws, the drill
// files' holes, the outline layer's strokes.
BoardShapes ShapesOf(const Sources& from, const Translation& t, Workers& workers);

// Whether shapes of these sides can meet: copper of one side, copper and a
// hole or an edge, a hole and an edge. Copper of the other side, two holes
// and two edges are none of the contacts' business.
inline bool SidesMeet(uint8_t a, uint8_t b) {
    return a == b ? a < kBothSides : a >= kBothSides || b >= kBothSides;
}

// Rows over the shapes, each grown by `margin` / 2 beyond its edge: every
// pair of shapes whose edges come within `margin` of each other and whose
// sides meet is a candidate. A shape is entered in each row its grown extent reaches, with
// the stretch of X it covers in that row, so that a long stroke costs the
// rows it crosses, not the area of its box; a row is about as high as most
// shapes reach. A pair is named once, in the first row where their
// stretches overlap (a pair whose stretches meet, part, and meet again in a
// later row is named again).
class ShapeGrid {
  public:
    ShapeGrid(const std::vector<Shape>& shapes, int64_t margin);
    std::size_t Rows() const { return rows_; }
    // The shapes entered in `row`.
    std::size_t InRow(std::size_t row) const { return rowStart_[row + 1] - rowStart_[row]; }
    std::size_t Entries() const { return entries_.size(); }
    // The rows cut into at most `parts` runs of rows with about as many
    // entries each: where each run begins, then Rows().
    std::vector<std::size_t> RunsOfRows(std::size_t parts) const;

    // What finding a row's pairs needs, kept from row to row.
    // None is the empty stretch, which overlaps nothing.
    struct Stretch {
        int64_t x0 = INT64_MAX, x1 = INT64_MIN;
        bool Any() const { return x0 <= x1; }
    };
    struct Entry {
        Stretch at, above;  // in this row and the one before
        uint32_t shape, entry;  // the shape, and its entry in the row
        uint8_t side;
        ShapeKind kind;  // the shape's, so that a pair is told apart without it
    };
    struct Scratch {
        std::vector<Entry> entries;
        std::array<std::vector<Entry>, 4> active;  // by side
    };
    // Calls pair(a, b), the entries of two shapes (a.shape < b.shape), for
    // every candidate pair first met in `row`; an entry's `entry` is below
    // InRow(row).
    // A sweep along X, one list of those it holds for each side: each pair
    // whose stretches overlap is met once, those of sides that do not meet
    // never.
    template <typename OnPair>
    void PairsInRow(std::size_t row, Scratch& scratch, OnPair&& pair) const {
        Fill(row, scratch);
        for (auto& active : scratch.active) active.clear();
        for (const Entry& e : scratch.entries) {
            for (uint8_t side = 0; side < scratch.active.size(); ++side) {
                if (!SidesMeet(side, e.side)) continue;
                // Those that end before this one begins leave the sweep, in
                // the same pass; one moves only when one before it has left.
                std::vector<Entry>& active = scratch.active[side];
                std::size_t kept = 0;
                for (std::size_t k = 0; k < active.size(); ++k) {
                    if (active[k].at.x1 < e.at.x0) continue;
                    if (kept != k) active[kept] = active[k];
                    const Entry& a = active[kept++];
                    if (a.above.x0 <= e.above.x1 && e.above.x0 <= a.above.x1)
                        continue;  // met above
                    if (a.shape < e.shape) pair(a, e);
                    else pair(e, a);
                }
                active.resize(kept);
            }
            scratch.active[e.side].push_back(e);
        }
    }

  private:
    int64_t Grow(const Shape& s) const { return (s.width + margin_ + 1) / 2 + 1; }
    // The X a shape's grown extent covers between heights y0 and y1.
    Stretch StretchIn(const Shape& s, int64_t y0, int64_t y1) const;
    Stretch StretchInRow(const Shape& s, std::size_t row) const;
    std::size_t RowOf(int64_t y) const;
    void Fill(std::size_t row, Scratch& scratch) const;

    const std::vector<Shape>& shapes_;
    int64_t margin_;
    int64_t height_ = 1, originY_ = 0;
    std::size_t rows_ = 0;
    std::vector<uint32_t> rowStart_;  // the entries of row r from rowStart_[r]
    std::vector<uint32_t> entries_;
};

}  // namespace velmora::fab
