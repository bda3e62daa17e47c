// The checks of the board as shapes (fab/shapes.h), each find with its
// position in mm and its places for the previews:
// - the outline: missing, open ends, crossings, rings outside the board;
// - copper within the edge clearance (M4) of the outline, cut-outs and
//   concave corners alike, and copper off the board; holes that break out
//   of the board or lie off it;
// - copper of different nets on one side closer than the copper clearance
//   (M5); copper closer than M6 to a non-plated hole, its own lands aside;
// - a non-plated hole that copper of both sides reaches;
// - a track end that touches nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "fab/contacts.h"
#include "fab/nets.h"
#include "fab/shapes.h"
#include "fab/translation.h"

namespace velmora::fab {


// The checks one at a time, so that they can run side by side: check k,
// below kShapeChecks, gives its findings; in the checks' order they are the
// findings of them all.
inline constexpr std::size_t kShapeChecks = 5;
std::vector<Finding> RunShapeCheck(const BoardAndNets& in, std::size_t check);

}  // namespace velmora::fab
