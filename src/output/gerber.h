// What every Gerber writer shares: the file text, the coordinate transform and
// the block groups.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

// The failure of PlotAxis, out of line.
[[noreturn]] void PlotAxisFailure(int32_t difference, int32_t margin, char axis);

// One plot coordinate: the distance from the origin in 0.254 mm steps, plus
// the margin; false when the distance does not fit 16 bits or the coordinate
// 32 bits.
inline bool FitPlotAxis(int16_t offsetFrom, int16_t offsetTo, int32_t margin, int32_t& plot) {
    const int32_t difference = static_cast<int32_t>(offsetTo) - offsetFrom;
    // |difference| * 254 stays well inside 32 bits; only the margin can overflow.
    const int64_t sum = static_cast<int64_t>(difference) * 254 + margin;
    plot = static_cast<int32_t>(sum);
    return difference >= -32768 && difference <= 32767 && sum >= INT32_MIN && sum <= INT32_MAX;
}
// The same, where a coordinate that does not fit is a job failure.
inline int32_t PlotAxis(int16_t offsetFrom, int16_t offsetTo, int32_t margin, char axis) {
    int32_t plot;
    if (!FitPlotAxis(offsetFrom, offsetTo, margin, plot))
        PlotAxisFailure(static_cast<int32_t>(offsetTo) - offsetFrom, margin, axis);
    return plot;
}

// ToPlot for the many points of one writer: the margin is worked out at the
// first point, where a margin that does not fit fails as every point would.
class Plotter {
  public:
    Plotter(const Settings& settings, const Board& board) : settings_(settings), board_(board) {}
    PlotPoint operator()(int16_t x, int16_t y) {
        const int32_t margin = margin_ ? *margin_ : FirstMargin();
        return {PlotAxis(board_.minX, x, margin, 'X'), PlotAxis(y, board_.maxY, margin, 'Y')};
    }
    // The margin, worked out now if no point has been plotted yet.
    int32_t Margin() { return margin_ ? *margin_ : FirstMargin(); }
    // A point with a margin worked out before, for any thread; false where
    // operator() would fail.
    bool Fit(int32_t margin, int16_t x, int16_t y, PlotPoint& at) const {
        return FitPlotAxis(board_.minX, x, margin, at.x) && FitPlotAxis(y, board_.maxY, margin, at.y);
    }

  private:
    int32_t FirstMargin();
    const Settings& settings_;
    const Board& board_;
    std::optional<int32_t> margin_;
};

// The files that more than one step writes: the copper pattern file of each
// side (its lands, then the tracks and fills of the conversion pass) and the
// board outline (every run of outline lines). Each is opened once and stays
// open until Close; a failure that abandons them leaves what they hold.
class DrawingFiles {
  public:
    DrawingFiles() = default;
    DrawingFiles(const DrawingFiles&) = delete;
    DrawingFiles& operator=(const DrawingFiles&) = delete;
    ~DrawingFiles();

    std::unique_ptr<TextWriter>& Copper(Side side) {
        return side == Side::Solder ? copperSolder_ : copperComponent_;
    }
    std::unique_ptr<TextWriter>& Outline() { return outline_; }
    // The outline ends with the trailer of its last run as long as no later
    // run appends to it: the trailer is held back until the file is closed
    // or abandoned, and a later run takes it back.
    void HoldOutlineTrailer(std::string_view trailer) { outlineTrailer_ = trailer; }
    void TakeBackOutlineTrailer() { outlineTrailer_ = {}; }
    // Closes every open file, the outline with its trailer; a failure on the
    // way is a job failure.
    void Close();

  private:
    std::unique_ptr<TextWriter> copperSolder_;
    std::unique_ptr<TextWriter> copperComponent_;
    std::unique_ptr<TextWriter> outline_;
    std::string_view outlineTrailer_;
};

// D<code>*G01X..Y..D03*D02*  (no "*" after the Y of a land flash)
void WriteLandFlash(TextWriter& file, std::string_view code, PlotPoint at);
// D<code>*G01X..Y..*D03*D02*
void WriteDrillFlash(TextWriter& file, std::string_view code, PlotPoint at);
// D<code>*G01X..Y..*D01*G01X..Y..*D02*
void WriteStroke(TextWriter& file, std::string_view code, PlotPoint from, PlotPoint to);
// The same group put at `at`, which has room for StrokeRoom(code) bytes; gives its end.
char* PutStroke(char* at, std::string_view code, PlotPoint from, PlotPoint to);
constexpr std::size_t StrokeRoom(std::string_view code) { return code.size() + 2 + 96; }

}  // namespace velmora
