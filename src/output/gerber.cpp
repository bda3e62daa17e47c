#include "output/gerber.h"

#include <charconv>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "base/numeric.h"
#include "platform/platform.h"

namespace velmora {

namespace {

}  // namespace

void PlotAxisFailure(int32_t difference, int32_t margin, char axis) {
    if (difference < -32768 || difference > 32767)
        Fail(std::string("the ") + axis + " distance " + std::to_string(difference) +
             " from the plot origin does not fit a signed 16-bit integer");
    Fail(std::string("the plot ") + axis + " coordinate " +
         std::to_string(static_cast<int64_t>(difference) * 254 + margin) +
         " does not fit a signed 32-bit integer");
}

std::unique_ptr<TextWriter> OpenOutput(const Settings& settings, OutputFile file,
                                       TextWriter::Mode mode) {
    const std::string& name = settings.FileName(file);
    if (name.empty())
        Fail("output file " + std::to_string(FileNumber(file)) + " (" + OutputRole(file) +
             ") has no name in the configuration");
    return std::make_unique<TextWriter>(settings.InOutputFolder(name), mode, platform::Files());
}

int32_t Margin(const Settings& settings) {
    std::optional<int32_t> margin = RoundToInt32(static_cast<double>(settings.plotMargin) * 1000.0);
    if (!margin)
        Fail("the plot margin " + std::to_string(settings.plotMargin) + " mm does not fit");
    return *margin;
}

PlotPoint ToPlot(const Settings& settings, const Board& board, int16_t x, int16_t y) {
    int32_t margin = Margin(settings);
    return {PlotAxis(board.minX, x, margin, 'X'), PlotAxis(y, board.maxY, margin, 'Y')};
}

int32_t Plotter::FirstMargin() {
    margin_ = velmora::Margin(settings_);
    return *margin_;
}

DrawingFiles::~DrawingFiles() {
    // An abandoned outline still gets the trailer its last run held back; the
    // files themselves keep what they were given (TextWriter's own rule).
    if (outline_ && !outlineTrailer_.empty()) {
        try {
            outline_->WriteLine(outlineTrailer_);
        } catch (...) {
            // Already failing: the file keeps what it could take.
        }
    }
}

void DrawingFiles::Close() {
    if (copperSolder_) copperSolder_->Close();
    if (copperComponent_) copperComponent_->Close();
    if (outline_) {
        if (!outlineTrailer_.empty()) outline_->WriteLine(outlineTrailer_);
        outlineTrailer_ = {};
        outline_->Close();
    }
}

namespace {

// Each block group is built in place in the writer's buffer, in one piece.
char* Put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}
// The fixed texts of a group, copied at their known size.
template <std::size_t N>
char* Put(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

// Number text: the digits, "-" in front of a negative value. A 32-bit value
// takes at most 11 characters.
char* Put(char* at, int32_t value) { return PutDecimal(at, value); }

// Writes the aperture block "D" + code + "*" that begins every group and
// gives room for `rest` more bytes behind it.
// Code texts are short ASCII numbers, made by CodeText.
char* BeginGroup(TextWriter& file, std::string_view code, std::size_t rest) {
    char* p = file.Reserve(code.size() + 2 + rest);
    *p++ = 'D';
    if (!code.empty()) p = Put(p, code);  // an empty code text may have no data at all
    *p++ = '*';
    return p;
}

}  // namespace

namespace {

// The two flashes differ only in what follows the Y: the land flash puts its
// coordinates and "D03*" in one block, the drill flash ends the move first.
template <std::size_t N>
void WriteFlash(TextWriter& file, std::string_view code, PlotPoint at, const char (&ending)[N]) {
    char* p = BeginGroup(file, code, 64);
    p = Put(p, "G01X");
    p = Put(p, at.x);
    p = Put(p, "Y");
    p = Put(p, at.y);
    p = Put(p, ending);
    file.Commit(p);
}

}  // namespace

void WriteLandFlash(TextWriter& file, std::string_view code, PlotPoint at) {
    WriteFlash(file, code, at, "D03*D02*");
}

void WriteDrillFlash(TextWriter& file, std::string_view code, PlotPoint at) {
    WriteFlash(file, code, at, "*D03*D02*");
}

char* PutStroke(char* p, std::string_view code, PlotPoint from, PlotPoint to) {
    *p++ = 'D';
    if (!code.empty()) p = Put(p, code);  // an empty code text may have no data at all
    *p++ = '*';
    p = Put(p, "G01X");
    p = Put(p, from.x);
    p = Put(p, "Y");
    p = Put(p, from.y);
    p = Put(p, "*D01*G01X");
    p = Put(p, to.x);
    p = Put(p, "Y");
    p = Put(p, to.y);
    return Put(p, "*D02*");
}

void WriteStroke(TextWriter& file, std::string_view code, PlotPoint from, PlotPoint to) {
    file.Commit(PutStroke(file.Reserve(StrokeRoom(code)), code, from, to));
}

}  // namespace velmora
