#include "fab/fab.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "base/numeric.h"
#include "base/version.h"
#include "codes/codes.h"
#include "config/output_files.h"
#include "fab/model.h"
#include "fab/numbering.h"
#include "fab/plot_reader.h"
#include "fab/writers.h"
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
    int fileNumber;
    const char* suffix;
    const char* title;
};

// Names that board houses recognise by their extension.
constexpr LayerPlan kLayers[] = {
    {LayerRole::CopperBottom, 1, ".gbl", "copper, solder (bottom) side"},
    {LayerRole::CopperTop, 2, ".gtl", "copper, component (top) side"},
    {LayerRole::MaskBottom, 3, ".gbs", "solder resist, solder (bottom) side"},
    {LayerRole::MaskTop, 4, ".gts", "solder resist, component (top) side"},
    {LayerRole::DrillMap, 6, "-drill-map.gbr", "drill holes as flashes"},
    {LayerRole::Outline, 7, ".gko", "board outline"},
};
constexpr const char* kPlatedSuffix = "-plated.drl";
constexpr const char* kNonPlatedSuffix = "-nonplated.drl";
constexpr const char* kPreviewSuffix = "-preview.svg";
constexpr const char* kReportSuffix = "-fab.txt";

std::string BaseName(const JobState& job) {
    std::string base = job.DataFilePath;
    if (base.ends_with(".pad")) base.resize(base.size() - 4);
    std::size_t cut = base.rfind(platform::PathSeparator());
    return cut == std::string::npos ? base : base.substr(cut + 1);
}

std::string FolderPath(const JobState& job) { return OutputPath(job, job.FabFolder); }

std::string InFolder(const JobState& job, const std::string& name) {
    return FolderPath(job) + platform::PathSeparator() + name;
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
    std::error_code ec;
    std::filesystem::create_directory(
        std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
    if (ec || !platform::FolderExists(path))
        Fail("cannot create the fab folder " + path + ": " +
             (ec ? ec.message() : std::string("something else stands there")));
}

// The lookups' fit rule, without marking anything: the last-listed entry whose
// size does not exceed the wanted size, or 0.
int16_t FitEntry(const CodeTable& table, float wanted) {
    for (int16_t n = table.count; n >= 1; --n)
        if (table.entries[static_cast<std::size_t>(n)].size <= wanted) return n;
    return 0;
}

int16_t SizeClassOf(const JobState& job, float drawnSize) {
    if (job.flgAuto == 0) return 0;
    for (int16_t c = 0; c < kSizeClasses; ++c)
        if (job.PixelSizes[static_cast<std::size_t>(c)] == drawnSize) return c;
    return 0;
}

int16_t LandEntry(const JobState& job, float drawnSize) {
    if (job.LCodeTable.count == 0) return 0;
    return FitEntry(job.LCodeTable, TableValue(job, 2, SizeClassOf(job, drawnSize)));
}

struct DrillChoice {
    int16_t entry;
    bool through;
};

DrillChoice DrillEntry(const JobState& job, const HoleRecord& record) {
    if (record.drill != 0)
        return {FitEntry(job.TCodeTable, static_cast<float>(record.drill / 10.0)),
                record.through == -1};
    return {FitEntry(job.TCodeTable, job.DrillTable[static_cast<std::size_t>(job.PitchClass)]),
            false};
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

Layer TranslateLayer(const JobState& job, const LayerPlan& plan, const std::string& base,
                     Problems& problems) {
    Layer layer;
    layer.role = plan.role;
    layer.fileNumber = plan.fileNumber;
    layer.sourceName = job.FileNames[static_cast<std::size_t>(plan.fileNumber)];
    layer.title = plan.title;
    layer.fabName = base + plan.suffix;
    std::string path = OutputPath(job, layer.sourceName);
    if (!platform::FileExists(path)) return layer;
    layer.present = true;
    std::vector<fab::PlotOp> ops = fab::ReadPlotText(ReadRaw(path), path);

    const bool drillMap = plan.role == LayerRole::DrillMap;
    const bool solder = plan.role == LayerRole::CopperBottom || plan.role == LayerRole::MaskBottom;
    // Flashes follow the hole table: every record for the drill map, the
    // records with a land on the file's side for the others.
    int32_t record = 0;
    std::size_t flashes = 0;
    auto problem = [&](const fab::PlotOp& op, const std::string& what) {
        problems.lines.push_back(layer.fabName + ": " + Where(op) + ": " + what + "; left out");
        problems.marks.push_back({op.flash, op.x1, op.y1, op.x2, op.y2});
    };
    for (const fab::PlotOp& op : ops) {
        std::string source;
        float size = 0;
        if (op.flash) {
            ++flashes;
            const HoleRecord* hole = nullptr;
            // The outline holds strokes alone; every other file flashes its records.
            while (plan.role != LayerRole::Outline && ++record <= job.HoleCount) {
                const HoleRecord& r = job.HoleTable[static_cast<std::size_t>(record)];
                float land = solder ? r.solderLand : r.componentLand;
                if (drillMap || (land > 0 && r.noLand == 0)) {
                    hole = &r;
                    break;
                }
            }
            if (!hole) Mismatch(path, flashes, "flash has no record");
            PlotPoint at = ToPlot(job, hole->x, hole->y);
            if (at.x != op.x1 || at.y != op.y1) Mismatch(path, flashes, "flash lies elsewhere");
            int16_t entry;
            std::string expected;
            if (drillMap) {
                entry = DrillEntry(job, *hole).entry;
                float code =
                    entry ? job.TCodeTable.entries[static_cast<std::size_t>(entry)].code : 0;
                expected = CodeText(code, false);
                source = "T" + op.code;
            } else {
                entry = LandEntry(job, solder ? hole->solderLand : hole->componentLand);
                expected =
                    entry ? CodeText(job.LCodeTable.entries[static_cast<std::size_t>(entry)].code)
                          : std::string();
                source = "D" + op.code;
            }
            if (op.code != expected) Mismatch(path, flashes, "flash has another code");
            if (entry == 0) {
                problem(op, drillMap ? "no drill tool fits the hole (T0)"
                                     : "no aperture fits the land (D*)");
                continue;
            }
            const CodeTable& table = drillMap ? job.TCodeTable : job.LCodeTable;
            size = table.entries[static_cast<std::size_t>(entry)].size;
        } else {
            if (op.code.empty()) {
                problem(op, "no aperture fits the stroke (D*)");
                continue;
            }
            // A stroke names its aperture by code alone: it is known when the
            // used entries with that code agree on the size.
            std::optional<float> found;
            bool ambiguous = false;
            const CodeTable& table = job.DCodeTable;
            for (int16_t n = 1; n <= table.count; ++n) {
                const CodeEntry& e = table.entries[static_cast<std::size_t>(n)];
                if (e.used != -1 || CodeText(e.code) != op.code) continue;
                if (found && *found != e.size) ambiguous = true;
                found = e.size;
            }
            if (!found) {
                problem(op, "D" + op.code + " is no used D code");
                continue;
            }
            if (ambiguous) {
                problem(op, "D" + op.code + " stands for more than one size in the D code table");
                continue;
            }
            size = *found;
            source = "D" + op.code;
        }
        if (!(size > 0)) {
            problem(op, source + " has the size " + CodeText(size) + " mm");
            continue;
        }
        fab::Draw draw;
        draw.flash = op.flash;
        draw.aperture = ApertureIndex(layer.apertures, source, size);
        draw.x1 = op.x1;
        draw.y1 = op.y1;
        draw.x2 = op.x2;
        draw.y2 = op.y2;
        layer.draws.push_back(draw);
    }
    // The outline holds strokes alone; every other file flashes its records.
    while (plan.role != LayerRole::Outline && ++record <= job.HoleCount) {
        const HoleRecord& r = job.HoleTable[static_cast<std::size_t>(record)];
        float land = solder ? r.solderLand : r.componentLand;
        if (drillMap || (land > 0 && r.noLand == 0))
            Mismatch(path, flashes + 1, "flash is missing");
    }
    Number(layer.apertures, 10, INT32_MAX, drillMap ? "a drill tool number, not an aperture" : "");
    return layer;
}

std::vector<DrillFile> TranslateDrill(const JobState& job, const std::string& base,
                                      Problems& problems) {
    std::vector<DrillFile> files(2);
    files[0].plated = true;
    files[0].fabName = base + kPlatedSuffix;
    files[1].fabName = base + kNonPlatedSuffix;
    files[0].sourceName = files[1].sourceName = job.FileNames[5];
    std::string path = OutputPath(job, job.FileNames[5]);
    std::string text = ReadRaw(path), decoded;
    platform::DecodeCp932(text, decoded);
    std::vector<fab::DrillLine> lines =
        fab::ReadDrillText(decoded, job.IncludeText, job.IncludeMode == 2, path);
    if (lines.size() != static_cast<std::size_t>(job.HoleCount))
        Fail(path + " holds " + std::to_string(lines.size()) + " holes, the hole table " +
             std::to_string(job.HoleCount));
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const HoleRecord& record = job.HoleTable[n + 1];
        const fab::DrillLine& line = lines[n];
        PlotPoint at = ToPlot(job, record.x, record.y);
        if (at.x != line.x || at.y != line.y) Mismatch(path, n + 1, "hole lies elsewhere");
        DrillChoice choice = DrillEntry(job, record);
        const CodeEntry* entry =
            choice.entry ? &job.TCodeTable.entries[static_cast<std::size_t>(choice.entry)]
                         : nullptr;
        std::optional<int16_t> tool = RoundToInt16(entry ? entry->code : 0.0f);
        if (!tool || *tool != line.tool) Mismatch(path, n + 1, "hole has another tool");
        DrillFile& file = files[choice.through ? 0 : 1];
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

std::string ReportText(const JobState& job, const Translation& t, const std::string& base) {
    std::string out;
    auto line = [&](const std::string& text) { out += text + "\r\n"; };
    line("Velmora " + std::string(kVersion) + " - fab-ready copies");
    line("Layout: " + job.DataFilePath);
    line("Folder: " + FolderPath(job));
    line("Gerber: RS-274X, millimetres, format 4.3, round apertures defined in each file.");
    line("Drill:  Excellon, millimetres with a decimal point; holes the job counts as");
    line("        through holes are plated, all others non-plated.");
    line("");
    line("Files written");
    for (const Layer& layer : t.layers)
        if (layer.present)
            line("  " + Padded(layer.fabName, 24) + Padded("RS-274X", 9) + layer.title + ", from " +
                 layer.sourceName);
    for (const DrillFile& d : t.drills)
        if (!d.holes.empty())
            line("  " + Padded(d.fabName, 24) + Padded("Excellon", 9) +
                 (d.plated ? "plated holes, from " : "non-plated holes, from ") + d.sourceName);
    line("  " + Padded(base + kPreviewSuffix, 24) + Padded("SVG", 9) + "preview of the board");
    line("  " + Padded(base + kReportSuffix, 24) + Padded("text", 9) + "this report");
    bool missing = false;
    for (const Layer& layer : t.layers)
        if (!layer.present) {
            if (!missing) line("Not written");
            missing = true;
            line("  " + layer.title + ": the job wrote no " + layer.sourceName);
        }
    for (const DrillFile& d : t.drills)
        if (d.holes.empty()) {
            if (!missing) line("Not written");
            missing = true;
            line(std::string("  ") + (d.plated ? "plated" : "non-plated") +
                 " holes: there are none");
        }
    line("");
    line("Apertures");
    for (const Layer& layer : t.layers) {
        if (!layer.present) continue;
        if (layer.apertures.empty()) line("  " + Padded(layer.fabName, 24) + "none");
        for (const Aperture& a : layer.apertures)
            line("  " + Padded(layer.fabName, 24) + Padded("D" + std::to_string(a.number), 8) +
                 "round " + fab::SizeText(a.size) + " mm  (" + a.source + " of the job)");
    }
    line("");
    line("Drill tools");
    for (const DrillFile& d : t.drills) {
        if (d.holes.empty()) continue;
        std::map<std::size_t, std::size_t> counts;
        for (const fab::Hole& h : d.holes) ++counts[h.tool];
        for (std::size_t n = 0; n < d.tools.size(); ++n)
            line("  " + Padded(d.fabName, 24) + Padded("T" + std::to_string(d.tools[n].number), 8) +
                 fab::SizeText(d.tools[n].size) + " mm  " + std::to_string(counts[n]) +
                 (counts[n] == 1 ? " hole  (" : " holes  (") + d.tools[n].source + " of the job)");
    }
    line("");
    line("Remapped codes");
    bool any = false;
    auto remapped = [&](const std::string& file, const Aperture& a, char letter) {
        if (a.reason.empty()) return;
        any = true;
        line("  " + Padded(file, 24) + a.source + " (" + fab::SizeText(a.size) + " mm) -> " +
             letter + std::to_string(a.number) + ": " + a.reason);
    };
    for (const Layer& layer : t.layers)
        for (const Aperture& a : layer.apertures) remapped(layer.fabName, a, 'D');
    for (const DrillFile& d : t.drills)
        for (const Aperture& a : d.tools) remapped(d.fabName, a, 'T');
    if (!any) line("  none");
    line("");
    line("Problems");
    for (const std::string& p : t.problems.lines) line("  " + p);
    if (t.problems.lines.empty()) line("  none");
    return out;
}

void CheckNoClash(const JobState& job, const std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, std::string>> kept = {
        {"the layout data file", job.DataFilePath},
        {"the message file", job.MessageFilePath},
        {"the configuration file", job.ConfigFilePath},
    };
    for (std::size_t n = 1; n <= 7; ++n)
        if (!job.FileNames[n].empty())
            kept.push_back({"output file " + std::to_string(n), OutputPath(job, job.FileNames[n])});
    for (std::size_t n = 1; n <= 2; ++n)
        if (!job.OutListNames[n].empty())
            kept.push_back(
                {"list file " + std::to_string(n), OutputPath(job, job.OutListNames[n])});
    for (const std::string& path : paths)
        for (const auto& [what, other] : kept)
            if (!other.empty() && platform::SameFile(path, other))
                Fail("the fab copy " + path + " would overwrite " + what + " " + other);
}

}  // namespace

std::vector<std::string> FabFileNames(const JobState& job) {
    std::string base = BaseName(job);
    std::vector<std::string> names;
    for (const LayerPlan& plan : kLayers) names.push_back(base + plan.suffix);
    for (const char* suffix : {kPlatedSuffix, kNonPlatedSuffix, kPreviewSuffix, kReportSuffix})
        names.push_back(base + suffix);
    return names;
}

void FabClear(JobState& job) {
    if (job.flgFab != -1) return;
    job.StepName = "FabClear";
    std::vector<std::string> paths = {FolderPath(job)};
    for (const std::string& name : FabFileNames(job)) paths.push_back(InFolder(job, name));
    CheckNoClash(job, paths);
    if (!platform::FolderExists(FolderPath(job))) return;
    for (std::size_t n = 1; n < paths.size(); ++n)
        if (platform::IsRemovableFile(paths[n]) && !platform::RemoveFile(paths[n]))
            Fail("cannot remove the earlier fab copy " + paths[n]);
}

void FabCopies(JobState& job) {
    if (job.flgFab != -1) return;
    job.StepName = "FabCopies";
    const std::string base = BaseName(job);
    Translation t;
    for (const LayerPlan& plan : kLayers)
        t.layers.push_back(TranslateLayer(job, plan, base, t.problems));
    t.drills = TranslateDrill(job, base, t.problems);

    // Every text is made before the first file is written, so a copy that
    // cannot be made leaves no file behind.
    struct Output {
        std::string_view step;
        std::string name;
        std::string text;
    };
    std::vector<Output> outputs;
    job.StepName = "FabGerber";
    for (const Layer& layer : t.layers)
        if (layer.present) outputs.push_back({"FabGerber", layer.fabName, fab::GerberText(layer)});
    job.StepName = "FabExcellon";
    for (const DrillFile& d : t.drills)
        if (!d.holes.empty()) outputs.push_back({"FabExcellon", d.fabName, fab::ExcellonText(d)});
    job.StepName = "FabPreview";
    std::vector<const Layer*> shown;
    for (const Layer& layer : t.layers)
        if (layer.present &&
            (layer.role == LayerRole::CopperBottom || layer.role == LayerRole::CopperTop ||
             layer.role == LayerRole::Outline))
            shown.push_back(&layer);
    outputs.push_back({"FabPreview", base + kPreviewSuffix,
                       fab::PreviewSvg(base + " - Velmora preview", shown,
                                       {&t.drills[0], &t.drills[1]}, t.problems.marks)});
    job.StepName = "FabReport";
    outputs.push_back({"FabReport", base + kReportSuffix, ReportText(job, t, base)});

    job.StepName = "FabCopies";
    MakeFolder(FolderPath(job));
    // A set cut short is worse than none: what this run wrote goes again.
    std::vector<std::string> written;
    try {
        for (const Output& output : outputs) {
            job.StepName = output.step;
            std::string path = InFolder(job, output.name);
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
