#include "fab/fab.h"

#include <map>
#include <optional>
#include <system_error>

#include "base/failure.h"
#include "base/numeric.h"
#include "base/version.h"
#include "codes/codes.h"
#include "fab/model.h"
#include "fab/numbering.h"
#include "fab/plot_reader.h"
#include "fab/writers.h"
#include "output/earlier_outputs.h"
#include "output/gerber.h"
#include "platform/platform.h"

namespace velmora {

namespace {

using fab::Aperture;
using fab::CodeUse;
using fab::DrillFile;
using fab::Layer;
using fab::LayerRole;

struct LayerPlan {
    LayerRole role;
    OutputFile source;
    const char* suffix;
    const char* title;
};

// Names that board houses recognise by their extension.
constexpr LayerPlan kLayers[] = {
    {LayerRole::CopperBottom, OutputFile::CopperSolder, ".gbl", "copper, solder (bottom) side"},
    {LayerRole::CopperTop, OutputFile::CopperComponent, ".gtl", "copper, component (top) side"},
    {LayerRole::MaskBottom, OutputFile::ResistSolder, ".gbs",
     "solder resist, solder (bottom) side"},
    {LayerRole::MaskTop, OutputFile::ResistComponent, ".gts",
     "solder resist, component (top) side"},
    {LayerRole::DrillMap, OutputFile::DrillFlashes, "-drill-map.gbr", "drill holes as flashes"},
    {LayerRole::Outline, OutputFile::Outline, ".gko", "board outline"},
};
constexpr const char* kPlatedSuffix = "-plated.drl";
constexpr const char* kNonPlatedSuffix = "-nonplated.drl";
constexpr const char* kPreviewSuffix = "-preview.svg";
constexpr const char* kReportSuffix = "-fab.txt";

std::string BaseName(const Settings& settings) {
    std::string base = settings.layoutPath;
    if (base.ends_with(".pad")) base.resize(base.size() - 4);
    std::size_t cut = base.rfind(platform::PathSeparator());
    return cut == std::string::npos ? base : base.substr(cut + 1);
}

std::string FolderPath(const Settings& settings) {
    return settings.InOutputFolder(settings.fabFolder);
}

std::string InFolder(const Settings& settings, const std::string& name) {
    return FolderPath(settings) + platform::PathSeparator() + name;
}

std::string ReadRaw(const std::string& path) {
    errno = 0;
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file) Fail("cannot open " + path + " for reading: " + SystemReason());
    std::string bytes;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) Fail("cannot read " + path + ": " + SystemReason());
    return bytes;
}

// A fab file is written whole, as UTF-8 or ASCII, without code page conversion.
void WriteRaw(const std::string& path, const std::string& bytes) {
    errno = 0;
    std::FILE* file = platform::OpenFile(path, "wb");
    if (!file) Fail("cannot open " + path + " for writing: " + SystemReason());
    std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), file);
    bool flushed = std::fflush(file) == 0;
    if (std::fclose(file) != 0 || !flushed || put != bytes.size())
        Fail("cannot write " + path + ": " + SystemReason());
}

void MakeFolder(const std::string& path) {
    if (platform::FolderExists(path)) return;
    const std::error_code ec = platform::CreateFolder(path);
    if (ec || !platform::FolderExists(path))
        Fail("cannot create the fab folder " + path + ": " +
             (ec ? ec.message() : std::string("something else stands there")));
}

std::string At(int32_t x, int32_t y) {
    return "X" + fab::Millimetres(x) + " Y" + fab::Millimetres(y) + " mm";
}

std::string Where(const fab::PlotOp& op) {
    return op.flash ? "flash at " + At(op.x1, op.y1)
                    : "stroke from " + At(op.x1, op.y1) + " to " + At(op.x2, op.y2);
}

struct Problems {
    std::vector<std::string> lines;
    std::vector<fab::Mark> marks;
};

struct Translation {
    std::vector<Layer> layers;
    std::vector<DrillFile> drills;  // plated, then non-plated
    Problems problems;
};

// Adds a draw with the aperture of that code and size, numbering later.
std::size_t ApertureIndex(std::vector<Aperture>& list, const std::string& source, float size) {
    for (std::size_t n = 0; n < list.size(); ++n)
        if (list[n].source == source && list[n].size == size) return n;
    list.push_back({source, size, 0, {}});
    return list.size() - 1;
}

void Number(std::vector<Aperture>& list, int32_t lowest, int32_t highest,
            const std::string& alwaysRenumber) {
    std::vector<CodeUse> uses;
    for (const Aperture& a : list) uses.push_back({a.source.substr(1), a.size});
    std::vector<fab::Numbered> numbers = fab::NumberCodes(uses, lowest, highest, alwaysRenumber);
    for (std::size_t n = 0; n < list.size(); ++n) {
        list[n].number = numbers[n].number;
        list[n].reason = numbers[n].reason;
    }
}

[[noreturn]] void Mismatch(const std::string& source, std::size_t n, const std::string& what) {
    Fail(source + " does not match the hole table at its " + std::to_string(n) + ". " + what);
}

// What the fab copies are made from: the job's settings, its board and its
// code tables as the writers left them.
struct Sources {
    const Settings& settings;
    const Board& board;
    const CodeTables& codes;
};

// Reads one photoplot file back against the board. Flashes follow the hole
// table, every record for the drill map and the records with a land on the
// file's side for the others; strokes name their aperture by D code alone.
class LayerReader {
  public:
    LayerReader(const Sources& from, const LayerPlan& plan, std::string path, Layer& layer,
                Problems& problems)
        : from_(from),
          plan_(plan),
          path_(std::move(path)),
          layer_(layer),
          problems_(problems),
          side_(plan.role == LayerRole::CopperBottom || plan.role == LayerRole::MaskBottom
                    ? Side::Solder
                    : Side::Component) {}

    void Read(const fab::PlotOp& op) {
        std::string source;
        float size = 0;
        if (op.flash ? !FlashAperture(op, source, size) : !StrokeAperture(op, source, size)) return;
        if (!(size > 0)) return Problem(op, source + " has the size " + CodeText(size) + " mm");
        fab::Draw draw;
        draw.flash = op.flash;
        draw.aperture = ApertureIndex(layer_.apertures, source, size);
        draw.x1 = op.x1;
        draw.y1 = op.y1;
        draw.x2 = op.x2;
        draw.y2 = op.y2;
        layer_.draws.push_back(draw);
    }

    // Every record due a flash has had one.
    void Finish() {
        if (NextFlashedRecord()) Mismatch(path_, flashes_ + 1, "flash is missing");
    }

  private:
    bool DrillMap() const { return plan_.role == LayerRole::DrillMap; }

    // The next record that the file flashes; the outline flashes none.
    const HoleRecord* NextFlashedRecord() {
        while (plan_.role != LayerRole::Outline && ++record_ <= from_.board.holeCount) {
            const HoleRecord& r = from_.board.Hole(record_);
            if (DrillMap() || r.HasLandOn(side_)) return &r;
        }
        return nullptr;
    }

    void Problem(const fab::PlotOp& op, const std::string& what) {
        problems_.lines.push_back(layer_.fabName + ": " + Where(op) + ": " + what + "; left out");
        problems_.marks.push_back({op.flash, op.x1, op.y1, op.x2, op.y2});
    }

    // A flash must stand where its record is, with the code the writers' lookup
    // gives; false when it is left out.
    bool FlashAperture(const fab::PlotOp& op, std::string& source, float& size) {
        ++flashes_;
        const HoleRecord* hole = NextFlashedRecord();
        if (!hole) Mismatch(path_, flashes_, "flash has no record");
        PlotPoint at = ToPlot(from_.settings, from_.board, hole->x, hole->y);
        if (at.x != op.x1 || at.y != op.y1) Mismatch(path_, flashes_, "flash lies elsewhere");
        const CodeTable& table = DrillMap() ? from_.codes.drillTools : from_.codes.landApertures;
        int16_t entry;
        std::string expected;
        if (DrillMap()) {
            entry = FitEntry(table, DrillNeedOf(from_.settings, from_.board, *hole).size);
            expected = CodeText(entry ? table.Entry(entry).code : 0, false);
            source = "T" + op.code;
        } else {
            entry = LandEntry(from_.settings, from_.board, table,
                              SizeClassOf(from_.settings, hole->Land(side_)));
            expected = entry ? CodeText(table.Entry(entry).code) : std::string();
            source = "D" + op.code;
        }
        if (op.code != expected) Mismatch(path_, flashes_, "flash has another code");
        if (entry == 0) {
            Problem(op, DrillMap() ? "no drill tool fits the hole (T0)"
                                   : "no aperture fits the land (D*)");
            return false;
        }
        size = table.Entry(entry).size;
        return true;
    }

    // A stroke's aperture is known when the used entries with its code agree on the size.
    bool StrokeAperture(const fab::PlotOp& op, std::string& source, float& size) {
        if (op.code.empty()) {
            Problem(op, "no aperture fits the stroke (D*)");
            return false;
        }
        std::optional<float> found;
        bool ambiguous = false;
        const CodeTable& table = from_.codes.lineApertures;
        for (int16_t n = 1; n <= table.count; ++n) {
            const CodeEntry& e = table.Entry(n);
            if (!e.used || CodeText(e.code) != op.code) continue;
            if (found && *found != e.size) ambiguous = true;
            found = e.size;
        }
        if (!found) {
            Problem(op, "D" + op.code + " is no used D code");
            return false;
        }
        if (ambiguous) {
            Problem(op, "D" + op.code + " stands for more than one size in the D code table");
            return false;
        }
        size = *found;
        source = "D" + op.code;
        return true;
    }

    const Sources& from_;
    const LayerPlan& plan_;
    const std::string path_;
    Layer& layer_;
    Problems& problems_;
    const Side side_;
    int32_t record_ = 0;
    std::size_t flashes_ = 0;
};

Layer TranslateLayer(const Sources& from, const LayerPlan& plan, const std::string& base,
                     Problems& problems) {
    Layer layer;
    layer.role = plan.role;
    layer.sourceName = from.settings.FileName(plan.source);
    layer.title = plan.title;
    layer.fabName = base + plan.suffix;
    std::string path = from.settings.PathOf(plan.source);
    if (!platform::FileExists(path)) return layer;
    layer.present = true;
    LayerReader reader(from, plan, path, layer, problems);
    for (const fab::PlotOp& op : fab::ReadPlotText(ReadRaw(path), path)) reader.Read(op);
    reader.Finish();
    Number(layer.apertures, 10, INT32_MAX,
           plan.role == LayerRole::DrillMap ? "a drill tool number, not an aperture" : "");
    return layer;
}

std::vector<DrillFile> TranslateDrill(const Sources& from, const std::string& base,
                                      Problems& problems) {
    const Settings& settings = from.settings;
    std::vector<DrillFile> files(2);
    files[0].plated = true;
    files[0].fabName = base + kPlatedSuffix;
    files[1].fabName = base + kNonPlatedSuffix;
    files[0].sourceName = files[1].sourceName = settings.FileName(OutputFile::NcDrill);
    std::string path = settings.PathOf(OutputFile::NcDrill);
    std::string text = ReadRaw(path), decoded;
    platform::DecodeCp932(text, decoded);
    std::vector<fab::DrillLine> lines =
        fab::ReadDrillText(decoded, settings.drillHeadText, settings.drillHeadOwnLine, path);
    if (lines.size() != static_cast<std::size_t>(from.board.holeCount))
        Fail(path + " holds " + std::to_string(lines.size()) + " holes, the hole table " +
             std::to_string(from.board.holeCount));
    const CodeTable& tools = from.codes.drillTools;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const HoleRecord& record = from.board.Hole(static_cast<int32_t>(n + 1));
        const fab::DrillLine& line = lines[n];
        PlotPoint at = ToPlot(settings, from.board, record.x, record.y);
        if (at.x != line.x || at.y != line.y) Mismatch(path, n + 1, "hole lies elsewhere");
        const DrillNeed need = DrillNeedOf(settings, from.board, record);
        const int16_t fit = FitEntry(tools, need.size);
        const CodeEntry* entry = fit ? &tools.Entry(fit) : nullptr;
        std::optional<int16_t> tool = RoundToInt16(entry ? entry->code : 0.0f);
        if (!tool || *tool != line.tool) Mismatch(path, n + 1, "hole has another tool");
        DrillFile& file = files[need.through ? 0 : 1];
        if (!entry || !(entry->size > 0)) {
            problems.lines.push_back(file.fabName + ": hole at " + At(line.x, line.y) + ": " +
                                     (entry ? "T" + CodeText(entry->code) + " has the size " +
                                                  CodeText(entry->size) + " mm"
                                            : std::string("no drill tool fits it (T0)")) +
                                     "; left out");
            problems.marks.push_back({true, line.x, line.y, 0, 0});
            continue;
        }
        fab::Hole hole;
        hole.tool = ApertureIndex(file.tools, "T" + CodeText(entry->code), entry->size);
        hole.x = line.x;
        hole.y = line.y;
        file.holes.push_back(hole);
    }
    for (DrillFile& file : files) Number(file.tools, 1, 99, "");
    return files;
}

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// The report of the fab copies, section by section.
class ReportWriter {
  public:
    ReportWriter(const Settings& settings, const Translation& t, const std::string& base)
        : settings_(settings), t_(t), base_(base) {}

    std::string Text() {
        Head();
        Files();
        Apertures();
        DrillTools();
        Remapped();
        ProblemList();
        return out_;
    }

  private:
    void Line(const std::string& text) { out_ += text + "\r\n"; }

    void Head() {
        Line("Velmora " + std::string(kVersion) + " - fab-ready copies");
        Line("Layout: " + settings_.layoutPath);
        Line("Folder: " + FolderPath(settings_));
        Line("Gerber: RS-274X, millimetres, format 4.3, round apertures defined in each file.");
        Line("Drill:  Excellon, millimetres with a decimal point; holes the job counts as");
        Line("        through holes are plated, all others non-plated.");
        Line("");
    }

    void Files() {
        Line("Files written");
        for (const Layer& layer : t_.layers)
            if (layer.present)
                Line("  " + Padded(layer.fabName, 24) + Padded("RS-274X", 9) + layer.title +
                     ", from " + layer.sourceName);
        for (const DrillFile& d : t_.drills)
            if (!d.holes.empty())
                Line("  " + Padded(d.fabName, 24) + Padded("Excellon", 9) +
                     (d.plated ? "plated holes, from " : "non-plated holes, from ") + d.sourceName);
        Line("  " + Padded(base_ + kPreviewSuffix, 24) + Padded("SVG", 9) + "preview of the board");
        Line("  " + Padded(base_ + kReportSuffix, 24) + Padded("text", 9) + "this report");
        bool missing = false;
        auto notWritten = [&](const std::string& what) {
            if (!missing) Line("Not written");
            missing = true;
            Line("  " + what);
        };
        for (const Layer& layer : t_.layers)
            if (!layer.present) notWritten(layer.title + ": the job wrote no " + layer.sourceName);
        for (const DrillFile& d : t_.drills)
            if (d.holes.empty())
                notWritten(std::string(d.plated ? "plated" : "non-plated") +
                           " holes: there are none");
        Line("");
    }

    void Apertures() {
        Line("Apertures");
        for (const Layer& layer : t_.layers) {
            if (!layer.present) continue;
            if (layer.apertures.empty()) Line("  " + Padded(layer.fabName, 24) + "none");
            for (const Aperture& a : layer.apertures)
                Line("  " + Padded(layer.fabName, 24) + Padded("D" + std::to_string(a.number), 8) +
                     "round " + fab::ExactSizeText(a.size) + " mm  (" + a.source + " of the job)");
        }
        Line("");
    }

    void DrillTools() {
        Line("Drill tools");
        for (const DrillFile& d : t_.drills) {
            if (d.holes.empty()) continue;
            std::map<std::size_t, std::size_t> counts;
            for (const fab::Hole& h : d.holes) ++counts[h.tool];
            for (std::size_t n = 0; n < d.tools.size(); ++n)
                Line("  " + Padded(d.fabName, 24) +
                     Padded("T" + std::to_string(d.tools[n].number), 8) +
                     fab::ExactSizeText(d.tools[n].size) + " mm  " + std::to_string(counts[n]) +
                     (counts[n] == 1 ? " hole  (" : " holes  (") + d.tools[n].source +
                     " of the job)");
        }
        Line("");
    }

    void Remapped() {
        Line("Remapped codes");
        bool any = false;
        auto remapped = [&](const std::string& file, const Aperture& a, char letter) {
            if (a.reason.empty()) return;
            any = true;
            Line("  " + Padded(file, 24) + a.source + " (" + fab::ExactSizeText(a.size) +
                 " mm) -> " + letter + std::to_string(a.number) + ": " + a.reason);
        };
        for (const Layer& layer : t_.layers)
            for (const Aperture& a : layer.apertures) remapped(layer.fabName, a, 'D');
        for (const DrillFile& d : t_.drills)
            for (const Aperture& a : d.tools) remapped(d.fabName, a, 'T');
        if (!any) Line("  none");
        Line("");
    }

    void ProblemList() {
        Line("Problems");
        for (const std::string& p : t_.problems.lines) Line("  " + p);
        if (t_.problems.lines.empty()) Line("  none");
    }

    const Settings& settings_;
    const Translation& t_;
    const std::string& base_;
    std::string out_;
};

// No fab copy may overwrite what the job reads, reports into or wrote.
void RefuseFabOverwrite(const Settings& settings, const std::vector<std::string>& paths) {
    std::vector<NamedPath> kept = JobInputs(settings);
    for (NamedPath& output : NamedOutputs(settings, false)) kept.push_back(std::move(output));
    for (NamedPath& list : NamedLists(settings)) kept.push_back(std::move(list));
    for (const std::string& path : paths) RefuseOverwrite({"the fab copy", path}, kept);
}

}  // namespace

std::vector<std::string> FabFileNames(const Settings& settings) {
    std::string base = BaseName(settings);
    std::vector<std::string> names;
    for (const LayerPlan& plan : kLayers) names.push_back(base + plan.suffix);
    for (const char* suffix : {kPlatedSuffix, kNonPlatedSuffix, kPreviewSuffix, kReportSuffix})
        names.push_back(base + suffix);
    return names;
}

void RemoveEarlierFabCopies(const Settings& settings, StepTrace& steps) {
    if (!settings.fabCopies) return;
    const StepGuard step(steps, Step::RemoveEarlierFabCopies);
    std::vector<std::string> paths = {FolderPath(settings)};
    for (const std::string& name : FabFileNames(settings))
        paths.push_back(InFolder(settings, name));
    RefuseFabOverwrite(settings, paths);
    if (!platform::FolderExists(FolderPath(settings))) return;
    for (std::size_t n = 1; n < paths.size(); ++n)
        if (platform::IsRemovableFile(paths[n]) && !platform::RemoveFile(paths[n]))
            Fail("cannot remove the earlier fab copy " + paths[n]);
}

void WriteFabCopies(const Settings& settings, const Board& board, const CodeTables& codes,
                    StepTrace& steps) {
    if (!settings.fabCopies) return;
    const StepGuard step(steps, Step::WriteFabCopies);
    const Sources from{settings, board, codes};
    const std::string base = BaseName(settings);
    Translation t;
    for (const LayerPlan& plan : kLayers)
        t.layers.push_back(TranslateLayer(from, plan, base, t.problems));
    t.drills = TranslateDrill(from, base, t.problems);

    // Every text is made before the first file is written, so a copy that
    // cannot be made leaves no file behind.
    struct Output {
        Step step;
        std::string name;
        std::string text;
    };
    std::vector<Output> outputs;
    {
        const StepGuard gerber(steps, Step::WriteFabGerber);
        for (const Layer& layer : t.layers)
            if (layer.present)
                outputs.push_back({Step::WriteFabGerber, layer.fabName, fab::GerberText(layer)});
    }
    {
        const StepGuard excellon(steps, Step::WriteFabExcellon);
        for (const DrillFile& d : t.drills)
            if (!d.holes.empty())
                outputs.push_back({Step::WriteFabExcellon, d.fabName, fab::ExcellonText(d)});
    }
    {
        const StepGuard preview(steps, Step::WriteFabPreview);
        std::vector<const Layer*> shown;
        for (const Layer& layer : t.layers)
            if (layer.present &&
                (layer.role == LayerRole::CopperBottom || layer.role == LayerRole::CopperTop ||
                 layer.role == LayerRole::Outline))
                shown.push_back(&layer);
        outputs.push_back({Step::WriteFabPreview, base + kPreviewSuffix,
                           fab::PreviewSvg(base + " - Velmora preview", shown,
                                           {&t.drills[0], &t.drills[1]}, t.problems.marks)});
    }
    {
        const StepGuard report(steps, Step::WriteFabReport);
        outputs.push_back(
            {Step::WriteFabReport, base + kReportSuffix, ReportWriter(settings, t, base).Text()});
    }

    const StepGuard folder(steps, Step::WriteFabCopies);
    MakeFolder(FolderPath(settings));
    // A set cut short is worse than none: what this run wrote goes again.
    std::vector<std::string> written;
    try {
        for (const Output& output : outputs) {
            const StepGuard write(steps, output.step);
            std::string path = InFolder(settings, output.name);
            written.push_back(path);
            WriteRaw(path, output.text);
        }
    } catch (...) {
        for (const std::string& path : written)
            if (platform::IsRemovableFile(path)) platform::RemoveFile(path);
        throw;
    }
}

}  // namespace velmora
