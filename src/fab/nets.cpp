#include "fab/nets.h"

#include <algorithm>
#include <set>

#include "fab/contacts.h"
#include "fab/shapes.h"
#include "layout/board.h"

namespace velmora::fab {

namespace {

// "IC1-1" is pin 1 of IC1, split at its last dash; "TP1" has no pin.
Pin PinOf(const PadName& pad) {
    Pin pin;
    pin.name = pad.name;
    pin.record = pad.record;
    const std::size_t dash = pad.name.rfind('-');
    if (dash == std::string::npos) {
        pin.reference = pad.name;
    } else {
        pin.reference = pad.name.substr(0, dash);
        pin.number = pad.name.substr(dash + 1);
    }
    return pin;
}

std::size_t PinShape(const BoardShapes& shapes, int32_t record) {
    if (record <= 0 || static_cast<std::size_t>(record) >= shapes.ofRecord.size()) return SIZE_MAX;
    const BoardShapes::OfRecord& of = shapes.ofRecord[static_cast<std::size_t>(record)];
    if (of.hole != SIZE_MAX && shapes.shapes[of.hole].kind == ShapeKind::PlatedHole) return of.hole;
    return of.land[0] != SIZE_MAX ? of.land[0] : of.land[1];
}

}  // namespace

BoardNets FindNets(const Board& board, const BoardShapes& shapes, const Contacts& contacts) {
    BoardNets nets;
    for (const PadName& pad : board.padNames) nets.pins.push_back(PinOf(pad));
    const std::size_t joined = shapes.End(kPlated);  // copper and plated holes
    // The net of each group's root, numbered once the names are known.
    std::vector<uint32_t> netOf(joined, kNoNet);
    std::vector<uint32_t> roots;  // with pins, in the order first met
    std::vector<std::vector<std::size_t>> pinsOf;
    for (std::size_t p = 0; p < nets.pins.size(); ++p) {
        const std::size_t shape = PinShape(shapes, nets.pins[p].record);
        if (shape == SIZE_MAX || shape >= joined) continue;
        const uint32_t root = contacts.group[shape];
        if (netOf[root] == kNoNet) {
            netOf[root] = static_cast<uint32_t>(roots.size());
            roots.push_back(root);
            pinsOf.emplace_back();
        }
        pinsOf[netOf[root]].push_back(p);
    }
    auto byName = [&](std::size_t a, std::size_t b) {
        return nets.pins[a].name != nets.pins[b].name ? nets.pins[a].name < nets.pins[b].name
                                                      : a < b;
    };
    for (auto& pins : pinsOf) std::sort(pins.begin(), pins.end(), byName);
    std::vector<std::size_t> order(roots.size());
    for (std::size_t n = 0; n < order.size(); ++n) order[n] = n;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return byName(pinsOf[a].front(), pinsOf[b].front());
    });
    std::set<std::string> taken;
    for (std::size_t n : order) {
        netOf[roots[n]] = static_cast<uint32_t>(nets.nets.size());
        nets.nets.push_back({nets.pins[pinsOf[n].front()].name, std::move(pinsOf[n])});
        taken.insert(nets.nets.back().name);
    }
    std::size_t number = 0;
    for (std::size_t s = 0; s < joined; ++s) {
        if (contacts.group[s] != s || netOf[s] != kNoNet) continue;
        std::string name;
        do name = "N" + std::to_string(++number);
        while (taken.count(name) != 0);
        netOf[s] = static_cast<uint32_t>(nets.nets.size());
        nets.nets.push_back({std::move(name), {}});
    }
    for (std::size_t side = 0; side < 2; ++side) {
        const auto group = static_cast<Group>(side);
        nets.ofDraw[side].reserve(shapes.End(group) - shapes.Begin(group));
        for (std::size_t s = shapes.Begin(group); s < shapes.End(group); ++s)
            nets.ofDraw[side].push_back(netOf[contacts.group[s]]);
    }
    nets.ofHole.resize(2);
    nets.ofHole[0].reserve(shapes.End(kPlated) - shapes.Begin(kPlated));
    for (std::size_t s = shapes.Begin(kPlated); s < shapes.End(kPlated); ++s)
        nets.ofHole[0].push_back(netOf[contacts.group[s]]);
    nets.ofHole[1].assign(shapes.End(kNonPlated) - shapes.Begin(kNonPlated), kNoNet);
    nets.ofRecord.assign(shapes.ofRecord.size(), kNoNet);
    for (std::size_t r = 1; r < shapes.ofRecord.size(); ++r) {
        const std::size_t shape = PinShape(shapes, static_cast<int32_t>(r));
        if (shape < joined) nets.ofRecord[r] = netOf[contacts.group[shape]];
    }
    return nets;
}

}  // namespace velmora::fab
