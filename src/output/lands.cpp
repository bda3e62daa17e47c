#include "output/lands.h"

#include "output/gerber.h"

namespace velmora {

namespace {

void WriteLands(const Settings& settings, const Board& board, CodeLookups& codes, OutputFile output,
                Side side, bool resist) {
    auto file = OpenOutput(settings, output, TextWriter::Mode::Create);
    file->Write(kGerberHeader);
    for (int32_t n = 1; n <= board.holeCount; ++n) {
        const HoleRecord& record = board.Hole(n);
        if (!record.HasLandOn(side)) continue;
        const float size = record.Land(side);
        std::string_view code = resist ? codes.ResistCode(size) : codes.LandCode(size);
        WriteLandFlash(*file, code, ToPlot(settings, board, record.x, record.y));
    }
    if (resist) file->WriteLine(kStopTrailer);
    file->Close();
}

}  // namespace

void WriteSolderResist(const Settings& settings, const Board& board, CodeLookups& codes,
                       StepTrace& steps, Side side) {
    const bool solder = side == Side::Solder;
    const StepGuard step(steps, solder ? Step::WriteResistSolder : Step::WriteResistComponent);
    WriteLands(settings, board, codes,
               solder ? OutputFile::ResistSolder : OutputFile::ResistComponent, side, true);
}

void WriteCopperLands(const Settings& settings, const Board& board, CodeLookups& codes,
                      StepTrace& steps, Side side) {
    const bool solder = side == Side::Solder;
    const StepGuard step(steps, solder ? Step::WriteLandsSolder : Step::WriteLandsComponent);
    WriteLands(settings, board, codes,
               solder ? OutputFile::CopperSolder : OutputFile::CopperComponent, side, false);
}

}  // namespace velmora
