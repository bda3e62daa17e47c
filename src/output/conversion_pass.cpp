#include "output/conversion_pass.h"

#include <climits>
#include <memory>
#include <string_view>

#include "base/failure.h"
#include "base/numeric.h"
#include "layout/fields.h"
#include "layout/line_blocks.h"
#include "output/gerber.h"
#include "platform/platform.h"

namespace velmora {

namespace {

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

// What the drawing of the section runs works from.
struct Pass {
    const Settings& settings;
    const Board& board;
    CodeLookups& codes;
    StepTrace& steps;
    DrawingFiles& files;
    const LinesAhead& trackEnds;
    Plotter plot;
    std::size_t strokes = 0;  // track and fill lines drawn so far
    std::size_t tracks = 0;   // track lines drawn so far

    // The coordinates of the next track or fill line: those the extent scan
    // kept, or past what it kept, read again by the same rule.
    Stroke NextStroke(DataLine& line) {
        const std::size_t n = strokes++;
        if (n < board.strokes.size()) return board.strokes[n];
        Stroke stroke;
        stroke.x1 = IntegerField(line, 1);
        stroke.y1 = IntegerField(line, 2);
        stroke.x2 = IntegerField(line, 3);
        stroke.y2 = IntegerField(line, 4);
        return stroke;
    }
};

// A run of data lines opens its file, unless it is already open: the copper
// pattern files since their lands, the outline since its first run, which
// creates it with its header. A later outline run takes back the trailer of
// the run before it, so that the file ends with exactly one trailer.
TextWriter& BeginRun(Pass& pass, const SectionWriter& writer) {
    std::unique_ptr<TextWriter>& file =
        writer.drawing == Drawing::Outline ? pass.files.Outline() : pass.files.Copper(writer.side);
    if (writer.drawing == Drawing::Outline) {
        if (file) {
            pass.files.TakeBackOutlineTrailer();
        } else {
            file = OpenOutput(pass.settings, writer.file, TextWriter::Mode::Create);
            file->Write(kGerberHeader);
        }
    } else if (!file) {
        file = OpenOutput(pass.settings, writer.file, TextWriter::Mode::Append);
    }
    return *file;
}

// A run ends at a "***" line or at the end of the layout: the outline with the
// trailer that its end calls for, a fill run with the stop trailer.
void EndRun(Pass& pass, const SectionWriter& writer, TextWriter& file, bool atEnd) {
    if (writer.drawing == Drawing::Outline)
        pass.files.HoldOutlineTrailer(atEnd ? kStopTrailer : kEndTrailer);
    if (writer.drawing == Drawing::Fills) file.WriteLine(kStopTrailer);
}

// The outline is drawn 0.5 mm wide, fills 0.3 mm; a track's width comes from
// the value table.
void DrawLine(Pass& pass, const SectionWriter& writer, TextWriter& file, std::string_view text) {
    DataLine line(text, pass.steps);
    if (writer.drawing == Drawing::Outline) {
        int16_t x1 = DirectIntegerField(line, 1);
        int16_t y1 = DirectIntegerField(line, 2);
        int16_t x2 = DirectIntegerField(line, 3);
        int16_t y2 = DirectIntegerField(line, 4);
        std::string_view code = pass.codes.LineCode(0.5f);
        WriteStroke(file, code, pass.plot(x1, y1), pass.plot(x2, y2));
        return;
    }
    const Stroke s = pass.NextStroke(line);
    if (writer.drawing == Drawing::Fills) {
        std::string_view code = pass.codes.LineCode(0.3f);
        WriteStroke(file, code, pass.plot(s.x1, s.y1), pass.plot(s.x2, s.y2));
        return;
    }
    float width = FloatField(line, 5);
    const int16_t sizeClass = pass.codes.SizeClass(width);
    std::string_view code = pass.codes.LineCode(pass.codes.Value(Quantity::TrackWidth, sizeClass));
    WriteStroke(file, code, pass.plot(s.x1, s.y1), pass.plot(s.x2, s.y2));
    const std::size_t track = pass.tracks++;
    if (pass.settings.auxiliaryLands) {
        TrackEndTests from, to;
        if (!pass.trackEnds.Find(track, from, to)) {
            from = TestTrackEnd(pass.board, writer.side, s.x1, s.y1);
            to = TestTrackEnd(pass.board, writer.side, s.x2, s.y2);
        }
        WriteAuxiliaryLands(pass.settings, pass.board, pass.codes, pass.steps, file, s.x1, s.y1,
                            s.x2, s.y2, width, from);
        WriteAuxiliaryLands(pass.settings, pass.board, pass.codes, pass.steps, file, s.x2, s.y2,
                            s.x1, s.y1, width, to);
    }
}

// Room for a stroke's text with a short code, as track and outline lines
// have; a text made ahead that needs more grows.
constexpr std::size_t kLineStrokeRoom = 64;

// The text of one block of fill strokes, as a worker formats it; `failed`
// when a point of the block does not fit the plot.
struct alignas(64) FillBlock {  // a cache line of its own per block
    LineBlock lines;
    // Room for the longest text the block can have, not filled beforehand:
    // only the bytes formatted into it are ever touched.
    std::unique_ptr<char[]> room;
    std::size_t roomSize = 0;
    std::size_t size = 0;
    bool failed = false;

    void MakeRoom(std::size_t bytes) {
        if (roomSize >= bytes) return;
        room.reset(new char[bytes]);
        roomSize = bytes;
    }
    std::string_view Text() const { return {room.get(), size}; }
};

// The block's room was made by the caller: a worker allocates nothing.
void FormatFillBlock(const Pass& pass, int32_t margin, std::string_view code, FillBlock& block) {
    block.failed = false;
    char* const start = block.room.get();
    char* p = start;
    for (std::size_t n = 0; n < block.lines.lines; ++n) {
        const Stroke& s = pass.board.strokes[block.lines.firstStroke + n];
        PlotPoint from, to;
        if (!pass.plot.Fit(margin, s.x1, s.y1, from) || !pass.plot.Fit(margin, s.x2, s.y2, to)) {
            block.failed = true;
            break;
        }
        p = PutStroke(p, code, from, to);
    }
    block.size = static_cast<std::size_t>(p - start);
}

// The fill blocks whose strokes the extent scan kept, formatted on the
// workers ahead of the pass and written in order: while the workers format
// one round of blocks, the calling thread draws and writes what comes before
// it, across runs. From a block with a point that does not fit, the lines are
// drawn one by one as the single thread draws them, up to the failure, so
// that the file holds the same bytes when the job fails.
class FillWriter {
  public:
    FillWriter(Pass& pass, const IndexedLayout& layout, Workers& workers)
        : pass_(pass), layout_(layout), workers_(workers) {}
    // A round still on the workers formats into this writer's blocks: a
    // failure that leaves the pass waits for it.
    ~FillWriter() { workers_.Wait(); }
    FillWriter(const FillWriter&) = delete;
    FillWriter& operator=(const FillWriter&) = delete;

    // A new fill run: every fill line asks for the 0.3 mm aperture, which
    // marks it used and names its step; the margin is worked out where the
    // first point would. Both are the same for every run, so the blocks of
    // later runs can be formatted before their runs begin.
    void Start(const SectionWriter& writer, TextWriter& file) {
        writer_ = &writer;
        file_ = &file;
        const std::string_view code = pass_.codes.LineCode(0.3f);
        const int32_t margin = pass_.plot.Margin();
        // Blocks of this run may be on the workers already, formatted with
        // the first run's aperture and margin: those are kept, not written
        // again while the workers read them.
        if (!started_) {
            code_ = code;
            margin_ = margin;
            started_ = true;
        }
    }
    // A block of the fill run begun last.
    void Add(const LineBlock& block) {
        const FillBlock* formatted = Take(block);
        if (!formatted) return Draw(block);  // past the strokes kept: from the text
        if (formatted->failed) return Draw(block);
        file_->WriteAscii(formatted->Text());
        pass_.strokes += block.lines;
    }

  private:
    struct Round {
        std::vector<FillBlock> blocks;
        std::size_t count = 0;  // blocks planned
        std::size_t next = 0;   // the first not taken yet
        std::size_t lines = 0;  // of the blocks planned
    };

    // The block formatted ahead for this block of the layout, if it was.
    const FillBlock* Take(const LineBlock& block) {
        if (ready_->next == ready_->count) Turn();
        if (ready_->next == ready_->count) return nullptr;
        const FillBlock& planned = ready_->blocks[ready_->next];
        if (planned.lines.begin != block.begin || planned.lines.firstStroke != pass_.strokes)
            return nullptr;
        ++ready_->next;
        return &planned;
    }
    // The round on the workers becomes the one taken from, and the next one
    // goes to the workers. The first round is formatted at once, with the
    // calling thread's help.
    void Turn() {
        workers_.Wait();
        std::swap(ready_, running_);
        if (ready_->count == 0) {
            Plan(*ready_);
            workers_.ForEach(ready_->count, [this](std::size_t n) { Format(n, *ready_); });
        }
        Plan(*running_);
        if (running_->lines < 2 * layout_.index.blockLines) {
            // A few short blocks: not worth waking the workers.
            for (std::size_t n = 0; n < running_->count; ++n) Format(n, *running_);
        } else {
            Round& round = *running_;
            workers_.Start(round.count, [this, &round](std::size_t n) { Format(n, round); });
        }
    }
    // The next fill blocks of the layout whose strokes the extent scan kept,
    // up to a round's worth.
    void Plan(Round& round) {
        round.count = round.next = round.lines = 0;
        const std::vector<LineBlock>& blocks = layout_.index.blocks;
        const std::size_t most = static_cast<std::size_t>(workers_.Threads()) * 2;
        while (layout_.index.complete && cursor_ < blocks.size() && round.count < most) {
            const LineBlock& block = blocks[cursor_];
            if (IsFillSection(block.section)) {
                if (block.firstStroke + block.lines > pass_.board.strokes.size()) return;
                if (round.count == round.blocks.size()) round.blocks.emplace_back();
                FillBlock& planned = round.blocks[round.count++];
                planned.lines = block;
                planned.MakeRoom(block.lines * StrokeRoom(code_));
                round.lines += block.lines;
            }
            ++cursor_;
        }
    }
    void Format(std::size_t n, Round& round) const {
        FormatFillBlock(pass_, margin_, code_, round.blocks[n]);
    }
    void Draw(const LineBlock& block) {
        LayoutText::Lines lines(layout_.text, block.begin);
        for (std::size_t n = 0; n < block.lines; ++n)
            DrawLine(pass_, *writer_, *file_, lines.Next());
    }

    Pass& pass_;
    const IndexedLayout& layout_;
    Workers& workers_;
    const SectionWriter* writer_ = nullptr;
    TextWriter* file_ = nullptr;
    std::string_view code_;
    int32_t margin_ = 0;
    bool started_ = false;
    Round rounds_[2];
    Round* ready_ = &rounds_[0];    // formatted, taken in order
    Round* running_ = &rounds_[1];  // on the workers
    std::size_t cursor_ = 0;        // the next block of the layout to plan
};

}  // namespace

TrackEndTests TestTrackEnd(const Board& board, Side side, int16_t x, int16_t y) {
    const int32_t n = board.FindHole(x, y);
    return {n != 0 && board.Hole(n).HasDrawnLand(), board.TrackEndsAt(side, x, y) == 1};
}

LinesAhead::LinesAhead(const Settings& settings, const Board& board, const IndexedLayout& layout,
                       const CodeTables& codes, Workers& workers, const Tuning& tuning)
    : workers_(workers) {
    if (workers.Threads() == 1 || !layout.index.complete || !layout.text.Ascii()) return;
    // The track blocks, each with the number of its first track line (a
    // block whose strokes were not all kept ends them), and the outline's.
    // Long blocks are drawn ahead, up to a number of lines that bounds the
    // texts' memory; a short one is not worth its tables and room.
    std::size_t room = tuning.mostDrawnEarly;  // lines still to be drawn ahead
    std::size_t tracks = 0;
    bool tracksKept = true;
    for (const LineBlock& block : layout.index.blocks) {
        const bool track = IsTrackSection(block.section);
        if (track && block.firstStroke + block.lines > board.strokes.size()) tracksKept = false;
        const bool drawn = block.lines >= tuning.shortestDrawnEarly && block.lines <= room;
        if (!(track && tracksKept) && !(block.section == Section::Area && drawn)) continue;
        Block& added = blocks_.emplace_back();
        added.lines = &block;
        added.firstTrack = tracks;
        if (drawn) {
            added.drawing = std::make_unique<BlockDrawing>();
            room -= block.lines;
        }
        if (track) tracks += block.lines;
    }
    if (blocks_.empty()) return;
    if (settings.auxiliaryLands) tests_.resize(tracks);
    tables_ = codes;
    working_ = true;
    workers.Start(blocks_.size(), [this, &settings, &board, &layout](std::size_t n) {
        Block& block = blocks_[n];
        const LineBlock& lines = *block.lines;
        const SectionWriter& writer = *WriterFor(lines.section);
        if (writer.drawing == Drawing::Tracks && !tests_.empty()) {
            for (std::size_t i = 0; i < lines.lines; ++i) {
                const Stroke& s = board.strokes[lines.firstStroke + i];
                const TrackEndTests from = TestTrackEnd(board, writer.side, s.x1, s.y1);
                const TrackEndTests to = TestTrackEnd(board, writer.side, s.x2, s.y2);
                tests_[block.firstTrack + i] = static_cast<uint8_t>(from.pad | from.freeEnd << 1 |
                                                                    to.pad << 2 | to.freeEnd << 3);
            }
        }
        // Drawn as the pass draws it, into text and a copy of the tables;
        // the steps it enters are all steps of a line, which leave end
        // requests to the pass. Any failure leaves the block to the pass.
        if (!block.drawing) return;
        BlockDrawing& drawing = *block.drawing;
        try {
            drawing.tables = tables_;
            CodeLookups lookups(settings, board, drawing.tables, drawing.steps);
            DrawingFiles none;
            Pass pass{
                settings, board, lookups, drawing.steps, none, *this, Plotter(settings, board)};
            pass.strokes = lines.firstStroke;
            pass.tracks = block.firstTrack;
            // A track line and its auxiliary lands mostly take three strokes
            // or fewer; a text that needs more grows.
            drawing.text.room = lines.lines * 3 * kLineStrokeRoom;
            TextWriter text(drawing.text, platform::Files());
            LayoutText::Lines line(layout.text, lines.begin);
            for (std::size_t i = 0; i < lines.lines; ++i) DrawLine(pass, writer, text, line.Next());
            text.Close();
            drawing.drawn = true;
        } catch (...) {
            // The pass draws the block itself; what was made goes now.
            drawing = BlockDrawing{};
        }
    });
}

LinesAhead::~LinesAhead() { Finish(); }

void LinesAhead::Finish() {
    if (!working_) return;
    workers_.Wait();
    working_ = false;
}

std::unique_ptr<LinesAhead::BlockDrawing> LinesAhead::Drawn(const LineBlock& lines,
                                                            std::size_t firstStroke,
                                                            std::size_t firstTrack) {
    while (next_ < blocks_.size() && blocks_[next_].lines->begin < lines.begin) ++next_;
    if (next_ == blocks_.size()) return nullptr;
    Block& block = blocks_[next_];
    if (block.lines->begin != lines.begin || !block.drawing || !block.drawing->drawn)
        return nullptr;
    // Track lines are drawn from the strokes and tests of their numbers.
    if (IsTrackSection(lines.section) &&
        (block.lines->firstStroke != firstStroke || block.firstTrack != firstTrack))
        return nullptr;
    ++next_;
    return std::move(block.drawing);
}

void WriteAuxiliaryLands(const Settings& settings, const Board& board, CodeLookups& codes,
                         StepTrace& steps, TextWriter& file, int16_t x, int16_t y, int16_t otherX,
                         int16_t otherY, float width, TrackEndTests tests) {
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
    if (tests.pad) stroke();
    if (tests.freeEnd) stroke();
}

void ConvertSections(const Settings& settings, const Board& board, const IndexedLayout& layout,
                     CodeLookups& codes, StepTrace& steps, DrawingFiles& files, Workers& workers,
                     LinesAhead& ahead) {
    const StepGuard step(steps, Step::ConvertSections);
    ahead.Finish();
    Pass pass{settings, board, codes, steps, files, ahead, Plotter(settings, board)};
    // The workers format the fill runs; a layout with lines to decode stays
    // with one thread, as the decoder is not shared.
    const bool onWorkers = workers.Threads() > 1 && layout.text.Ascii();
    FillWriter fills(pass, layout, workers);
    const SectionWriter* writer = nullptr;
    TextWriter* run = nullptr;  // the file of the run being drawn
    std::size_t runEnd = 0;     // the byte after its last line
    ForEachBlock(layout, [&](const LineBlock& block) {
        if (block.runStart) {
            // The run before ended at a "***" line.
            if (run) EndRun(pass, *writer, *run, false);
            run = nullptr;
            writer = WriterFor(block.section);
        }
        if (!writer) return;
        if (!run) {
            const StepGuard runStep(steps, writer->step);
            run = &BeginRun(pass, *writer);
            if (onWorkers && writer->drawing == Drawing::Fills) fills.Start(*writer, *run);
        }
        runEnd = block.end;
        if (onWorkers && writer->drawing == Drawing::Fills) return fills.Add(block);
        if (const std::unique_ptr<LinesAhead::BlockDrawing> drawn =
                ahead.Drawn(block, pass.strokes, pass.tracks)) {
            // What drawing the block would have left: the marks, the steps, the text.
            codes.TakeMarks(drawn->tables);
            steps = drawn->steps;
            run->WriteAscii(drawn->text.View());
            if (writer->drawing == Drawing::Tracks) {
                pass.strokes += block.lines;
                pass.tracks += block.lines;
            }
            return;
        }
        LayoutText::Lines lines(layout.text, block.begin);
        for (std::size_t n = 0; n < block.lines; ++n) DrawLine(pass, *writer, *run, lines.Next());
    });
    // The last run ended at the end of the layout, or at a "***" line after it.
    if (run) EndRun(pass, *writer, *run, runEnd == layout.text.Size());
    files.Close();
}

}  // namespace velmora
