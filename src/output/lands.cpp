#include "output/lands.h"

#include "codes/codes.h"
#include "output/gerber.h"

namespace velmora {

namespace {

enum class Side { Solder, Component };

// Pattern files stay open-ended for the conversion pass; resist files are complete.
void WriteLands(JobState& job, int fileNumber, Side side, bool resist) {
    auto file = OpenOutput(job, fileNumber, TextWriter::Mode::Create);
    file->Write(kGerberHeader);
    for (int32_t n = 1; n <= job.HoleCount; ++n) {
        const HoleRecord& record = job.HoleTable[static_cast<std::size_t>(n)];
        float size = side == Side::Solder ? record.solderLand : record.componentLand;
        if (!(size > 0) || record.noLand != 0) continue;
        std::string_view code = resist ? RegistCode(job, size) : LandCode(job, size);
        WriteLandFlash(*file, code, ToPlot(job, record.x, record.y));
    }
    if (resist) file->WriteLine(kStopTrailer);
    file->Close();
}

}  // namespace

void OutputRegst1(JobState& job) {
    job.StepName = "OutputRegst1";
    WriteLands(job, 3, Side::Solder, true);
}

void OutputRegst2(JobState& job) {
    job.StepName = "OutputRegst2";
    WriteLands(job, 4, Side::Component, true);
}

void OutputLandPatan1(JobState& job) {
    job.StepName = "OutputLandPatan1";
    WriteLands(job, 1, Side::Solder, false);
}

void OutputLandPatan2(JobState& job) {
    job.StepName = "OutputLandPatan2";
    WriteLands(job, 2, Side::Component, false);
}

}  // namespace velmora
