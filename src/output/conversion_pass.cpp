#include "output/conversion_pass.h"

#include <climits>

#include "base/failure.h"
#include "base/numeric.h"
#include "layout/fields.h"
#include "layout/sections.h"
#include "output/gerber.h"
#include "platform/platform.h"

namespace velmora {

namespace {

// Every run of "*** Area" lines goes into one outline file: the first run
// creates it with its header, every run ends it with the trailer its end calls
// for, and a later run takes that trailer off again before it appends, so the
// file is complete after each run and ends with exactly one trailer.
struct OutlineState {
    bool started = false;
    int64_t trailerEnd = -1;  // the file's size right after its trailer
};

constexpr int64_t kTrailerSize = 14;  // "G01X0Y0*M0n*" and CR LF

enum class Drawing { Outline, Tracks, Fills };

struct SectionWriter {
    Drawing drawing;
    OutputFile file;
    Side side;  // of tracks and fills
    Step step;
};

constexpr SectionWriter kOutline{Drawing::Outline, OutputFile::Outline, Side::Solder,
                                 Step::WriteOutline};
constexpr SectionWriter kSolderTracks{Drawing::Tracks, OutputFile::CopperSolder, Side::Solder,
                                      Step::WriteTracksSolder};
constexpr SectionWriter kSolderFills{Drawing::Fills, OutputFile::CopperSolder, Side::Solder,
                                     Step::WriteFillsSolder};
constexpr SectionWriter kComponentTracks{Drawing::Tracks, OutputFile::CopperComponent,
                                         Side::Component, Step::WriteTracksComponent};
constexpr SectionWriter kComponentFills{Drawing::Fills, OutputFile::CopperComponent,
                                        Side::Component, Step::WriteFillsComponent};

const SectionWriter* WriterFor(Section section) {
    switch (section) {
        case Section::Area:
            return &kOutline;
        case Section::BottomLine:
            return &kSolderTracks;
        case Section::BottomFill:
            return &kSolderFills;
        case Section::TopLine:
            return &kComponentTracks;
        case Section::TopFill:
            return &kComponentFills;
        default:
            return nullptr;
    }
}

// What the drawing of one section run works from.
struct Pass {
    const Settings& settings;
    const Board& board;
    CodeLookups& codes;
    StepTrace& steps;

    PlotPoint Plot(int16_t x, int16_t y) const { return ToPlot(settings, board, x, y); }
};

bool BeginsWithStars(std::string_view line) { return line.substr(0, 3) == "***"; }

// Before a later "*** Area" run appends, the trailer of the run before it comes
// off, as long as the file still ends with it.
void TakeOffTrailer(const Settings& settings, const OutlineState& outline) {
    std::string path = settings.PathOf(OutputFile::Outline);
    if (outline.trailerEnd < kTrailerSize || platform::FileSize(path) != outline.trailerEnd) return;
    if (!platform::TruncateFile(path, outline.trailerEnd - kTrailerSize))
        Fail("cannot take the trailer off the board outline file " + path);
}

// The outline is drawn 0.5 mm wide, fills 0.3 mm; a track's width comes from
// the value table.
void DrawLine(const Pass& pass, const SectionWriter& writer, TextWriter& file,
              std::string_view text) {
    DataLine line(text, pass.steps);
    if (writer.drawing == Drawing::Outline) {
        int16_t x1 = DirectIntegerField(line, 1);
        int16_t y1 = DirectIntegerField(line, 2);
        int16_t x2 = DirectIntegerField(line, 3);
        int16_t y2 = DirectIntegerField(line, 4);
        std::string_view code = pass.codes.LineCode(0.5f);
        WriteStroke(file, code, pass.Plot(x1, y1), pass.Plot(x2, y2));
        return;
    }
    int16_t x1 = IntegerField(line, 1);
    int16_t y1 = IntegerField(line, 2);
    int16_t x2 = IntegerField(line, 3);
    int16_t y2 = IntegerField(line, 4);
    if (writer.drawing == Drawing::Fills) {
        std::string_view code = pass.codes.LineCode(0.3f);
        WriteStroke(file, code, pass.Plot(x1, y1), pass.Plot(x2, y2));
        return;
    }
    float width = FloatField(line, 5);
    const int16_t sizeClass = pass.codes.SizeClass(width);
    std::string_view code = pass.codes.LineCode(pass.codes.Value(Quantity::TrackWidth, sizeClass));
    WriteStroke(file, code, pass.Plot(x1, y1), pass.Plot(x2, y2));
    if (pass.settings.auxiliaryLands) {
        WriteAuxiliaryLands(pass.settings, pass.board, pass.codes, pass.steps, file, x1, y1, x2, y2,
                            width, writer.side);
        WriteAuxiliaryLands(pass.settings, pass.board, pass.codes, pass.steps, file, x2, y2, x1, y1,
                            width, writer.side);
    }
}

// Draws a run of data lines from the first one on, reading on from the pass's
// read position; returns the "***" line that ended the run, or "" at the end.
std::string RunSection(const Pass& pass, const SectionWriter& writer, TextReader& layout,
                       std::string_view first, OutlineState& outline) {
    const StepGuard step(pass.steps, writer.step);
    const bool outlineRun = writer.drawing == Drawing::Outline;
    std::unique_ptr<TextWriter> file;
    if (outlineRun && !outline.started) {
        file = OpenOutput(pass.settings, writer.file, TextWriter::Mode::Create);
        file->Write(kGerberHeader);
        outline.started = true;
    } else {
        if (outlineRun) TakeOffTrailer(pass.settings, outline);
        file = OpenOutput(pass.settings, writer.file, TextWriter::Mode::Append);
    }
    std::string_view held = first;
    for (;;) {
        DrawLine(pass, writer, *file, held);
        bool atEnd = layout.AtEnd();
        if (!atEnd) held = layout.ReadLine();
        if (atEnd || BeginsWithStars(held)) {
            if (outlineRun) file->WriteLine(atEnd ? kStopTrailer : kEndTrailer);
            if (writer.drawing == Drawing::Fills) file->WriteLine(kStopTrailer);
            file->Close();
            if (outlineRun)
                outline.trailerEnd = platform::FileSize(pass.settings.PathOf(OutputFile::Outline));
            return atEnd ? std::string() : std::string(held);
        }
    }
}

}  // namespace

void WriteAuxiliaryLands(const Settings& settings, const Board& board, CodeLookups& codes,
                         StepTrace& steps, TextWriter& file, int16_t x, int16_t y, int16_t otherX,
                         int16_t otherY, float width, Side side) {
    const StepGuard step(steps, Step::WriteAuxiliaryLands);
    int16_t sizeClass = codes.SizeClass(width);
    float auxWidth = codes.Value(Quantity::AuxiliaryWidth, sizeClass);
    // No auxiliary land where the width finds no aperture, or aperture D0.
    if (NumericValue(codes.LineCode(auxWidth)) == 0) return;
    float length = codes.Value(Quantity::AuxiliaryLength, sizeClass);
    int sx = (otherX > x) - (otherX < x);
    int sy = (otherY > y) - (otherY < y);
    double divisor = (sx == 0 || sy == 0) ? 1.0 : static_cast<double>(1.4f);
    // The offsets belong to a stroke: they are worked out only when one is due.
    auto offset = [&](int sign) {
        std::optional<int32_t> value =
            RoundToInt32(sign * static_cast<double>(length) / divisor * 1000);
        if (!value)
            Fail("the auxiliary land length " + std::to_string(length) + " mm does not fit");
        return *value;
    };
    auto stroke = [&] {
        std::string_view code = codes.LineCode(auxWidth);
        PlotPoint from = ToPlot(settings, board, x, y);
        int64_t toX = static_cast<int64_t>(from.x) + offset(sx);
        int64_t toY = static_cast<int64_t>(from.y) + offset(-sy);
        if (toX < INT32_MIN || toX > INT32_MAX || toY < INT32_MIN || toY > INT32_MAX)
            Fail("the end of an auxiliary land does not fit a signed 32-bit integer");
        WriteStroke(file, code, from, {static_cast<int32_t>(toX), static_cast<int32_t>(toY)});
    };
    // Pad test: a pad or hole with a land drawn on either side at the end.
    if (int32_t n = board.FindHole(x, y); n != 0 && board.Hole(n).HasDrawnLand()) stroke();
    // Free-end test: the end itself is the only track end of its side there.
    if (board.TrackEndsAt(side, x, y) == 1) stroke();
}

void ConvertSections(const Settings& settings, const Board& board, CodeLookups& codes,
                     StepTrace& steps) {
    const StepGuard step(steps, Step::ConvertSections);
    const Pass pass{settings, board, codes, steps};
    TextReader layout(settings.layoutPath, platform::Files());
    const SectionWriter* writer = nullptr;
    std::string lookahead;
    OutlineState outline;
    while (!layout.AtEnd()) {
        std::string current;
        std::string_view line;
        if (!lookahead.empty()) {
            current = std::move(lookahead);
            lookahead.clear();
            line = current;
        } else {
            line = layout.ReadLine();
        }
        Classified kind = ClassifyLine(line);
        if (kind.kind != LineKind::Data) {
            writer = WriterFor(kind.section);
            continue;
        }
        if (writer) lookahead = RunSection(pass, *writer, layout, line, outline);
    }
    layout.Close();
}

}  // namespace velmora
