// What every Gerber writer shares: the file text, the coordinate transform and
// the block groups.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/text_file.h"
#include "config/settings.h"
#include "layout/board.h"

namespace velmora {

inline constexpr std::string_view kGerberHeader = "G71*G90*D02*";
inline constexpr std::string_view kStopTrailer = "G01X0Y0*M00*";
inline constexpr std::string_view kEndTrailer = "G01X0Y0*M02*";

// Opens an output file in the output folder; an output without a name is a
// job failure.
std::unique_ptr<TextWriter> OpenOutput(const Settings& settings, OutputFile file,
                                       TextWriter::Mode mode);

// The plot margin in micrometres: the margin in mm x 1000, halves to even.
int32_t Margin(const Settings& settings);

// A layout point in plot coordinates (micrometres). The difference to the
// origin must fit 16 bits and the result 32 bits; otherwise the job fails.
struct PlotPoint {
    int32_t x;
    int32_t y;
};
PlotPoint ToPlot(const Settings& settings, const Board& board, int16_t x, int16_t y);

// D<code>*G01X..Y..D03*D02*  (no "*" after the Y of a land flash)
void WriteLandFlash(TextWriter& file, std::string_view code, PlotPoint at);
// D<code>*G01X..Y..*D03*D02*
void WriteDrillFlash(TextWriter& file, std::string_view code, PlotPoint at);
// D<code>*G01X..Y..*D01*G01X..Y..*D02*
void WriteStroke(TextWriter& file, std::string_view code, PlotPoint from, PlotPoint to);

}  // namespace velmora
