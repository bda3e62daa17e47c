// What the copies and the previews carry of the board's nets, from the nets
// and the lands and holes found at the hole records (fab/netlist.h): the
// copper copies' X2 object attributes (fab/writers.h), each net's name and
// each pad's reference and pin as Gerber fields; and the previews' nets of
// each shape and hole (fab/preview.h).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fab/netlist.h"
#include "fab/preview.h"
#include "fab/writers.h"

namespace velmora::fab {

struct CopperAttributes {
    // The sides' lines point into `netLines`: moved, never copied.
    CopperAttributes() = default;
    CopperAttributes(CopperAttributes&&) = default;
    CopperAttributes& operator=(CopperAttributes&&) = default;
    CopperAttributes(const CopperAttributes&) = delete;
    CopperAttributes& operator=(const CopperAttributes&) = delete;

    std::vector<std::string> netLines;  // by net
    // Bottom [0] and top [1]; a side whose draws the nets do not cover has none.
    std::array<ObjectNets, 2> sides;
    std::vector<NameMapping> mappings;  // the names the fields escape

    // The attributes of a copy, or nullptr for a copy that has none.
    const ObjectNets* Of(const Layer& layer) const;
};

// `nets` must outlive the result.
CopperAttributes CopperAttributesOf(const std::vector<RecordCopper>& records,
                                    const BoardNets& nets);

// `nets` must outlive the result; a copper side whose draws the nets do not
// cover, and a drill file whose holes they do not, carry no nets.
PictureNets PictureNetsOf(const Translation& t, const std::vector<RecordCopper>& records,
                          const BoardNets& nets);

}  // namespace velmora::fab
