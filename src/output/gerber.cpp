#include "output/gerber.h"

#include <charconv>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "base/numeric.h"
#include "platform/platform.h"

namespace velmora {

namespace {

int32_t PlotAxis(int16_t offsetFrom, int16_t offsetTo, int32_t margin, char axis) {
    int32_t difference = static_cast<int32_t>(offsetTo) - offsetFrom;
    if (difference < -32768 || difference > 32767)
        Fail(std::string("the ") + axis + " distance " + std::to_string(difference) +
             " from the plot origin does not fit a signed 16-bit integer");
    // |difference| * 254 stays well inside 32 bits; only the margin can overflow.
    int64_t sum = static_cast<int64_t>(difference) * 254 + margin;
    if (sum < INT32_MIN || sum > INT32_MAX)
        Fail(std::string("the plot ") + axis + " coordinate " + std::to_string(sum) +
             " does not fit a signed 32-bit integer");
    return static_cast<int32_t>(sum);
}

}  // namespace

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

namespace {

// Each block group is built in place in the writer's buffer, in one piece.
char* Put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Number text: the digits, "-" in front of a negative value. A 32-bit value
// takes at most 11 characters.
char* Put(char* at, int32_t value) { return std::to_chars(at, at + 11, value).ptr; }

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
void WriteFlash(TextWriter& file, std::string_view code, PlotPoint at, std::string_view ending) {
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

void WriteStroke(TextWriter& file, std::string_view code, PlotPoint from, PlotPoint to) {
    char* p = BeginGroup(file, code, 96);
    p = Put(p, "G01X");
    p = Put(p, from.x);
    p = Put(p, "Y");
    p = Put(p, from.y);
    p = Put(p, "*D01*G01X");
    p = Put(p, to.x);
    p = Put(p, "Y");
    p = Put(p, to.y);
    p = Put(p, "*D02*");
    file.Commit(p);
}

}  // namespace velmora
