#include "output/gerber.h"

#include <string>

#include "config/numeric.h"
#include "job/command_line.h"

namespace velmora {

namespace {

const char* const kOutputNames[] = {
    "",
    "copper pattern file of the solder side",
    "copper pattern file of the component side",
    "solder resist file of the solder side",
    "solder resist file of the component side",
    "NC drill file",
    "Gerber drill file",
    "board outline file",
};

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

std::unique_ptr<TextWriter> OpenOutput(const JobState& job, int n, TextWriter::Mode mode) {
    const std::string& name = job.FileNames[static_cast<std::size_t>(n)];
    if (name.empty())
        Fail(std::string("the ") + kOutputNames[n] + " (output file " + std::to_string(n) +
             ") has no name in the configuration");
    return std::make_unique<TextWriter>(OutputPath(job, name), mode);
}

int32_t Margin(const JobState& job) {
    std::optional<int32_t> margin = RoundToInt32(static_cast<double>(job.ZeroPlace) * 1000.0);
    if (!margin) Fail("the plot margin " + std::to_string(job.ZeroPlace) + " mm does not fit");
    return *margin;
}

PlotPoint ToPlot(const JobState& job, int16_t x, int16_t y) {
    int32_t margin = Margin(job);
    return {PlotAxis(job.MinX, x, margin, 'X'), PlotAxis(y, job.MaxY, margin, 'Y')};
}

void WriteLandFlash(TextWriter& file, std::string_view code, PlotPoint at) {
    file.Write("D");
    file.Write(code);
    file.Write("*G01X");
    file.WriteNumber(at.x);
    file.Write("Y");
    file.WriteNumber(at.y);
    file.Write("D03*D02*");
}

void WriteDrillFlash(TextWriter& file, std::string_view code, PlotPoint at) {
    file.Write("D");
    file.Write(code);
    file.Write("*G01X");
    file.WriteNumber(at.x);
    file.Write("Y");
    file.WriteNumber(at.y);
    file.Write("*D03*D02*");
}

void WriteStroke(TextWriter& file, std::string_view code, PlotPoint from, PlotPoint to) {
    file.Write("D");
    file.Write(code);
    file.Write("*G01X");
    file.WriteNumber(from.x);
    file.Write("Y");
    file.WriteNumber(from.y);
    file.Write("*D01*G01X");
    file.WriteNumber(to.x);
    file.Write("Y");
    file.WriteNumber(to.y);
    file.Write("*D02*");
}

}  // namespace velmora
