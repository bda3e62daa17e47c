// The texts of the fab-ready files.
#pragma once

#include <string>
#include <vector>

#include "fab/model.h"

namespace velmora::fab {

// A layer in RS-274X: format 4.6 in millimetres, its round apertures defined,
// the same coordinates and exposures, M02 at the end. A coordinate beyond the
// format is a job failure.
std::string GerberText(const Layer& layer);

// Holes in Excellon: M48 header with a comment naming Velmora, METRIC,LZ, the
// tool table, then millimetres with a decimal point, tool changes and M30.
std::string ExcellonText(const DrillFile& drill);

// A size in millimetres with a point and at least three decimals, never
// rounded: 0.3 gives 0.300, 0.8125 gives 0.8125, 1 gives 1.000.
std::string ExactSizeText(float size);

// Micrometres as millimetres with three decimals: 11160 gives 11.160, -500 gives -0.500.
std::string Millimetres(int64_t micrometres);

}  // namespace velmora::fab
