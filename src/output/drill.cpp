#include "output/drill.h"

#include <string>

#include "base/numeric.h"
#include "codes/codes.h"
#include "output/gerber.h"

namespace velmora {

namespace {

// The tool of a record: its own drill size, or the default of the pitch class
// (which never counts as through).
float ToolFor(JobState& job, const HoleRecord& record) {
    if (record.drill != 0)
        return HoleCode(job, static_cast<float>(record.drill / 10.0), record.through);
    if (job.PitchClass < 0 || job.PitchClass >= kPitchClasses)
        Fail("the pitch class " + std::to_string(job.PitchClass) +
             " of the layout has no default drill size (0 to 2)");
    return HoleCode(job, job.DrillTable[static_cast<std::size_t>(job.PitchClass)], 0);
}

}  // namespace

void OutputHeader(JobState& job, TextWriter& file) {
    job.StepName = "OutputHeader";
    if (job.IncludeText.empty()) return;
    file.Write(job.IncludeText);
    if (job.IncludeMode == 2) file.Write("\r\n");
}

void OutputHoleH(JobState& job) {
    job.StepName = "OutputHoleH";
    int16_t previous = 0;
    auto file = OpenOutput(job, 5, TextWriter::Mode::Create);
    OutputHeader(job, *file);
    file->WriteLine("G90");
    file->WriteLine("X0Y0");
    for (int32_t n = 1; n <= job.HoleCount; ++n) {
        const HoleRecord& record = job.HoleTable[static_cast<std::size_t>(n)];
        float code = ToolFor(job, record);
        std::optional<int16_t> tool = RoundToInt16(code);
        if (!tool) Fail("the T code " + CodeText(code) + " does not fit a signed 16-bit integer");
        if (*tool != previous) {
            file->Write("T");
            file->WriteNumber(*tool);
            file->Write("\r\n");
            previous = *tool;
        }
        PlotPoint at = ToPlot(job, record.x, record.y);
        file->Write("X");
        file->WriteNumber(at.x);
        file->Write("Y");
        file->WriteNumber(at.y);
        file->WriteLine("M05");
    }
    file->WriteLine("M02");
    file->Close();
}

void OutputHoleG(JobState& job) {
    job.StepName = "OutputHoleG";
    auto file = OpenOutput(job, 6, TextWriter::Mode::Create);
    file->Write(kGerberHeader);
    for (int32_t n = 1; n <= job.HoleCount; ++n) {
        const HoleRecord& record = job.HoleTable[static_cast<std::size_t>(n)];
        float code = ToolFor(job, record);
        // The drill flash writes the T code as it is, without a "0" before the point.
        WriteDrillFlash(*file, CodeText(code, false), ToPlot(job, record.x, record.y));
    }
    file->WriteLine(kStopTrailer);
    file->Close();
}

}  // namespace velmora
