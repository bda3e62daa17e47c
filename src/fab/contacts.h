// Which shapes of the board touch and which come too near: one pass over
// the candidate pairs of the shape grid, in parts on the workers, taken in
// order. Touching copper of one side, and copper touching a plated hole,
// is joined (union-find); what the checks need is kept as pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/workers.h"
#include "config/settings.h"
#include "fab/shapes.h"

namespace velmora::fab {

// The limits in micrometres, each a gap between shapes' edges.
struct ContactLimits {
    int64_t copper = 0;     // between copper of one side
    int64_t plainHole = 0;  // between copper and a non-plated hole
    int64_t edge = 0;       // between copper and the outline
};

// The limits of the configuration (M4, M5, M6) in whole micrometres.
ContactLimits ContactLimitsOf(const Settings& settings);

using ShapePair = std::pair<uint32_t, uint32_t>;

struct Contacts {
    // The joined group of each shape: the shape that stands for it.
    std::vector<uint32_t> group;
    // Copper of one side closer than the copper limit that does not touch,
    // in shape order: a clearance find when the nets differ.
    std::vector<ShapePair> nearCopper;
    // Copper closer than the limit to a non-plated hole (the shape second),
    // the lands centred on the hole aside; in no order, and a pair perhaps
    // twice.
    std::vector<ShapePair> nearPlainHole;
    // Copper closer than the edge clearance to an outline stroke, and holes
    // that cross one (the stroke second).
    std::vector<ShapePair> nearEdge;
    // For each shape: bit 0, 1 a track's first, second end touches other
    // copper of its side or a hole; for a non-plated hole, bit 0, 1 copper
    // of the bottom, top side reaches it, its own centred lands aside.
    std::vector<uint8_t> marks;
    // A shape alike in every respect to one before it, or a fill taken into
    // another's run, which stands for it.
    std::vector<bool> copy;
    // The fills that stand for a run of more, with the run's stroke, by shape.
    std::vector<std::pair<uint32_t, Shape>> runs;
    // A shape as the checks measure it: its run's stroke, or itself.
    const Shape& Measured(const std::vector<Shape>& shapes, uint32_t n) const;
};

// The rows' search goes to the workers in parts of about `entriesInPart`
// row entries each; the parts change how the work is shared, never what is
// found (tests make them tiny).
inline constexpr std::size_t kEntriesInRowPart = 2048;

Contacts FindContacts(const BoardShapes& board, const ContactLimits& limits, Workers& workers,
                      std::size_t entriesInPart = kEntriesInRowPart);

}  // namespace velmora::fab
