#include "output/conversion_pass.h"

#include <climits>

#include "base/numeric.h"
#include "codes/codes.h"
#include "config/output_files.h"
#include "layout/extent.h"
#include "layout/fields.h"
#include "layout/hole_table.h"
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

enum class Writer { Board, Track, Fill };

struct SectionWriter {
    Writer kind;
    int fileNumber;
    int16_t side;  // 1 solder, 2 component
    std::string_view stepName;
};

constexpr SectionWriter kOutputBoard{Writer::Board, 7, 0, "OutputBoard"};
constexpr SectionWriter kOutputPatan1{Writer::Track, 1, 1, "OutputPatan1"};
constexpr SectionWriter kOutputFillPatan1{Writer::Fill, 1, 1, "OutputFillPatan1"};
constexpr SectionWriter kOutputPatan2{Writer::Track, 2, 2, "OutputPatan2"};
constexpr SectionWriter kOutputFillPatan2{Writer::Fill, 2, 2, "OutputPatan2"};

const SectionWriter* WriterFor(Section section) {
    switch (section) {
        case Section::Area:
            return &kOutputBoard;
        case Section::BottomLine:
            return &kOutputPatan1;
        case Section::BottomFill:
            return &kOutputFillPatan1;
        case Section::TopLine:
            return &kOutputPatan2;
        case Section::TopFill:
            return &kOutputFillPatan2;
        default:
            return nullptr;
    }
}

bool BeginsWithStars(std::string_view line) { return line.substr(0, 3) == "***"; }

// Before a later "*** Area" run appends, the trailer of the run before it comes
// off, as long as the file still ends with it.
void TakeOffTrailer(const JobState& job, const OutlineState& outline) {
    std::string path = OutputPath(job, job.FileNames[7]);
    if (outline.trailerEnd < kTrailerSize || platform::FileSize(path) != outline.trailerEnd) return;
    if (!platform::TruncateFile(path, outline.trailerEnd - kTrailerSize))
        Fail("cannot take the trailer off the board outline file " + path);
}

void DrawLine(JobState& job, const SectionWriter& writer, TextWriter& file, std::string_view text) {
    DataLine line(text);
    if (writer.kind == Writer::Board) {
        int16_t x1 = DirectIntegerField(job, line, 1);
        int16_t y1 = DirectIntegerField(job, line, 2);
        int16_t x2 = DirectIntegerField(job, line, 3);
        int16_t y2 = DirectIntegerField(job, line, 4);
        std::string_view code = LineCode(job, 0.5f);
        WriteStroke(file, code, ToPlot(job, x1, y1), ToPlot(job, x2, y2));
        return;
    }
    int16_t x1 = IntegerField(job, line, 1);
    int16_t y1 = IntegerField(job, line, 2);
    int16_t x2 = IntegerField(job, line, 3);
    int16_t y2 = IntegerField(job, line, 4);
    if (writer.kind == Writer::Fill) {
        std::string_view code = LineCode(job, 0.3f);
        WriteStroke(file, code, ToPlot(job, x1, y1), ToPlot(job, x2, y2));
        return;
    }
    float width = FloatField(job, line, 5);
    std::string_view code = LineCode(job, TableValue(job, 1, PixelToNum(job, width)));
    WriteStroke(file, code, ToPlot(job, x1, y1), ToPlot(job, x2, y2));
    if (job.flgHojo == -1) {
        HojoLand(job, file, x1, y1, x2, y2, width, writer.side);
        HojoLand(job, file, x2, y2, x1, y1, width, writer.side);
    }
}

// Draws a run of data lines from the first one on, reading on from the pass's
// read position; returns the "***" line that ended the run, or "" at the end.
std::string RunSection(JobState& job, const SectionWriter& writer, TextReader& layout,
                       std::string_view first, OutlineState& outline) {
    job.StepName = writer.stepName;
    std::unique_ptr<TextWriter> file;
    if (writer.kind == Writer::Board && !outline.started) {
        file = OpenOutput(job, writer.fileNumber, TextWriter::Mode::Create);
        file->Write(kGerberHeader);
        outline.started = true;
    } else {
        if (writer.kind == Writer::Board) TakeOffTrailer(job, outline);
        file = OpenOutput(job, writer.fileNumber, TextWriter::Mode::Append);
    }
    std::string_view held = first;
    for (;;) {
        DrawLine(job, writer, *file, held);
        bool atEnd = layout.AtEnd();
        if (!atEnd) held = layout.ReadLine();
        if (atEnd || BeginsWithStars(held)) {
            if (writer.kind == Writer::Board) file->WriteLine(atEnd ? kStopTrailer : kEndTrailer);
            if (writer.kind == Writer::Fill) file->WriteLine(kStopTrailer);
            file->Close();
            if (writer.kind == Writer::Board)
                outline.trailerEnd = platform::FileSize(OutputPath(job, job.FileNames[7]));
            return atEnd ? std::string() : std::string(held);
        }
    }
}

}  // namespace

void HojoLand(JobState& job, TextWriter& file, int16_t x, int16_t y, int16_t otherX, int16_t otherY,
              float width, int16_t side) {
    job.StepName = "HojoLand";
    int16_t sizeClass = PixelToNum(job, width);
    float auxWidth = TableValue(job, 3, sizeClass);
    if (NumericValue(LineCode(job, auxWidth)) == 0) return;
    float length = TableValue(job, 4, sizeClass);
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
        std::string_view code = LineCode(job, auxWidth);
        PlotPoint from = ToPlot(job, x, y);
        int64_t toX = static_cast<int64_t>(from.x) + offset(sx);
        int64_t toY = static_cast<int64_t>(from.y) + offset(-sy);
        if (toX < INT32_MIN || toX > INT32_MAX || toY < INT32_MIN || toY > INT32_MAX)
            Fail("the end of an auxiliary land does not fit a signed 32-bit integer");
        WriteStroke(file, code, from, {static_cast<int32_t>(toX), static_cast<int32_t>(toY)});
    };
    // Pad test: a pad or hole with a land on either side at the end.
    if (int32_t n = FindHole(job, x, y); n != 0) {
        const HoleRecord& record = job.HoleTable[static_cast<std::size_t>(n)];
        if (record.solderLand > 0 || record.componentLand > 0) stroke();
    }
    // Free-end test: the end itself is the only track end of its side there.
    if (TrackEndsAt(job, side, x, y) == 1) stroke();
}

void ConversionPass(JobState& job) {
    job.StepName = "ConvertJob";
    TextReader layout(job.DataFilePath, platform::Files());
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
        if (writer) lookahead = RunSection(job, *writer, layout, line, outline);
    }
    layout.Close();
}

}  // namespace velmora
