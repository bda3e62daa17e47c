// The board's nets: the copper of each side joined where its shapes touch or
// overlap, the two sides joined through the plated holes, each net named by
// its pins. The checks, the netlist, the copies' net attributes and the
// previews all read this one record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {
struct Board;
}

namespace velmora::fab {

struct BoardShapes;
struct Contacts;
struct Sources;
struct Translation;

// A pad of a parts line, by the line's first field: "IC1-1" is pin 1 of
// IC1; a name without a dash, "TP1", is a reference with no pin.
struct Pin {
    std::string name;       // as the layout gives it
    std::string reference;  // "IC1"
    std::string number;     // "1"; empty for no pin
    int32_t record = 0;     // the hole record the pad stands on
};

struct Net {
    std::string name;               // its first pin in sort order, or "N" and a number
    std::vector<std::size_t> pins;  // into BoardNets::pins, in sort order of their names
};

inline constexpr uint32_t kNoNet = UINT32_MAX;

struct BoardNets {
    std::vector<Pin> pins;  // in the layout's order
    std::vector<Net> nets;
    // The net of every draw of the bottom [0] and the top [1] copper layer,
    // by its index in the layer's draws.
    std::array<std::vector<uint32_t>, 2> ofDraw;
    // The net of every hole of each drill file (as Translation::drills),
    // by its index in the file; kNoNet for a hole that is not copper.
    std::vector<std::vector<uint32_t>> ofHole;
    // The net of every hole record, by its number (entry 0 unused); kNoNet
    // for a record that no copper belongs to.
    std::vector<uint32_t> ofRecord;
};

// The nets of the board's copper and plated holes as `contacts` joined
// them, and the pins of the board's parts lines (Board::padNames) on them.
// A pin stands on its record's plated hole, or else on its bottom land,
// or else on its top land. The nets with pins come first, in the order of
// their names (byte order, a name its first pin's); then the nets without,
// "N1", "N2" and on in the order of their first shape (the bottom copper's
// draws, the top copper's, the plated holes), skipping a number whose name
// a pin took.
BoardNets FindNets(const Board& board, const BoardShapes& shapes, const Contacts& contacts);

// The board as its checks and its facts read it: the copies, their shapes,
// what touches what, and the nets.
struct BoardAndNets {
    const Sources& from;
    const Translation& t;
    const BoardShapes& shapes;
    const Contacts& contacts;
    const BoardNets& nets;
};

}  // namespace velmora::fab
