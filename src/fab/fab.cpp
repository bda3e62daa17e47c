#include "fab/fab.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "base/end_request.h"
#include "base/failure.h"
#include "base/numeric.h"
#include "base/version.h"
#include "base/workers.h"
#include "codes/codes.h"
#include "fab/board_drawing.h"
#include "fab/checks.h"
#include "fab/model.h"
#include "fab/numbering.h"
#include "fab/package.h"
#include "fab/plot_reader.h"
#include "fab/preview.h"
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
    const char* fileFunction;  // Gerber X2
    const char* polarity;
};

// Names that board houses recognise by their extension. A two-layer board
// counts its copper from the top. The resist files mark the openings, so
// their image is negative; the drill map is a drawing, so no tool takes it
// for a drill file.
constexpr LayerPlan kLayers[] = {
    {LayerRole::CopperBottom, OutputFile::CopperSolder, ".gbl", "copper, solder (bottom) side",
     "Copper,L2,Bot", "Positive"},
    {LayerRole::CopperTop, OutputFile::CopperComponent, ".gtl", "copper, component (top) side",
     "Copper,L1,Top", "Positive"},
    {LayerRole::MaskBottom, OutputFile::ResistSolder, ".gbs", "solder resist, solder (bottom) side",
     "Soldermask,Bot", "Negative"},
    {LayerRole::MaskTop, OutputFile::ResistComponent, ".gts", "solder resist, component (top) side",
     "Soldermask,Top", "Negative"},
    {LayerRole::DrillMap, OutputFile::DrillFlashes, "-drill-map.gbr", "drill holes as flashes",
     "Drillmap", "Positive"},
    {LayerRole::Outline, OutputFile::Outline, ".gko", "board outline", "Profile,NP", "Positive"},
};
constexpr const char* kPlatedSuffix = "-plated.drl";
constexpr const char* kNonPlatedSuffix = "-nonplated.drl";
constexpr const char* kJobFileSuffix = ".gbrjob";
constexpr const char* kZipSuffix = "-fab.zip";
constexpr const char* kPreviewSuffix = "-preview.svg";
constexpr const char* kPageSuffix = "-preview.html";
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

// A preview drawn beside the job's main thread stops at its next piece once
// the main thread has failed or an end request is pending; the request is
// answered by the main thread, which names the file it was writing.
struct StoppedBeside {
    std::string path;  // the file the preview was writing
};

// A fab file, UTF-8 or ASCII without code page conversion, written as it is
// made. Its path is noted before it is opened, so that a run that fails
// removes what it wrote: a set cut short is worse than none.
class FabFile {
  public:
    // `stop`: the file is written beside the main thread, which sets it when
    // it fails; such a file stops instead of answering an end request.
    FabFile(std::string path, std::vector<std::string>& written,
            const std::atomic<bool>* stop = nullptr)
        : path_(std::move(path)), stop_(stop) {
        written.push_back(path_);
        errno = 0;
        file_ = platform::OpenFile(path_, "wb");
        if (!file_) Fail("cannot open " + path_ + " for writing: " + SystemReason());
    }
    ~FabFile() {
        if (file_) std::fclose(file_);
    }
    FabFile(const FabFile&) = delete;
    FabFile& operator=(const FabFile&) = delete;

    void Put(std::string_view bytes) {
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            Fail("cannot write " + path_ + ": " + SystemReason());
        // Each piece handed to the system is a point where the job answers an end request.
        if (stop_) {
            if (stop_->load(std::memory_order_relaxed) || EndRequestPending()) [[unlikely]]
                throw StoppedBeside{path_};
        } else if (EndRequestPending()) [[unlikely]] {
            AnswerEndRequest(path_);
        }
    }
    // Writes `bytes` again at `offset`, then goes on at the end.
    void Patch(uint64_t offset, std::string_view bytes) {
        errno = 0;
        if (offset > static_cast<uint64_t>(LONG_MAX) ||
            std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
            std::fseek(file_, 0, SEEK_END) != 0)
            Fail("cannot write " + path_ + ": " + SystemReason());
    }
    void Close() {
        std::FILE* file = file_;
        file_ = nullptr;
        errno = 0;
        const bool flushed = std::fflush(file) == 0;
        if (std::fclose(file) != 0 || !flushed)
            Fail("cannot write " + path_ + ": " + SystemReason());
    }

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
    const std::atomic<bool>* stop_;
};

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

std::string Where(const fab::PlotOpView& op) {
    return op.flash ? "flash at " + At(op.x1, op.y1)
                    : "stroke from " + At(op.x1, op.y1) + " to " + At(op.x2, op.y2);
}

struct Translation {
    std::vector<Layer> layers;
    std::vector<DrillFile> drills;  // plated, then non-plated
    std::vector<fab::Finding> problems;
};

// Adds a draw with the aperture of that code, size and function, numbering later.
std::size_t ApertureIndex(std::vector<Aperture>& list, const std::string& source, float size,
                          const std::string& function = {}) {
    for (std::size_t n = 0; n < list.size(); ++n)
        if (list[n].source == source && list[n].size == size && list[n].function == function)
            return n;
    list.push_back({source, size, 0, {}, function});
    return list.size() - 1;
}

void Number(std::vector<Aperture>& list, int32_t lowest, int32_t highest,
            const std::string& alwaysRenumber) {
    std::vector<CodeUse> uses;
    for (const Aperture& a : list) uses.push_back({a.source.substr(1), a.size, a.function});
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
    const fab::LayoutDrawing& drawing;

    bool IsJumper(const HoleRecord& r) const {
        return !r.through && drawing.jumperHoles.contains(PointKey(r.x, r.y));
    }
    // Through holes are plated; jumper holes too when the configuration says so.
    bool Plated(const HoleRecord& r, const DrillNeed& need) const {
        return need.through || (settings.jumpersPlated && IsJumper(r));
    }
    // What a copper land is, by what the layout put there.
    std::string LandFunction(const HoleRecord& r) const {
        if (drawing.partPads.contains(PointKey(r.x, r.y))) return "ComponentPad";
        if (r.through || (settings.jumpersPlated && IsJumper(r))) return "ViaPad";
        // A jumper wire soldered into a plain hole is a part of its own.
        if (IsJumper(r)) return "ComponentPad";
        return {};
    }
};

// The code texts of a table's entries, each made once: a board flashes and
// drills thousands of times with a handful of entries. Entry 0, no entry, is
// the code 0.
class EntryTexts {
  public:
    explicit EntryTexts(bool leadingZero) : leadingZero_(leadingZero) {}
    const std::string& Of(const CodeTable& table, int16_t n) {
        const auto at = static_cast<std::size_t>(n);
        if (at >= texts_.size()) texts_.resize(at + 1);
        std::optional<std::string>& text = texts_[at];
        if (!text) text = CodeText(n ? table.Entry(n).code : 0, leadingZero_);
        return *text;
    }

  private:
    const bool leadingZero_;
    std::vector<std::optional<std::string>> texts_;
};

// Reads one photoplot file back against the board. Flashes follow the hole
// table, every record for the drill map and the records with a land on the
// file's side for the others; strokes name their aperture by D code alone.
class LayerReader {
  public:
    LayerReader(const Sources& from, const LayerPlan& plan, std::string path, Layer& layer,
                std::vector<fab::Finding>& problems)
        : from_(from),
          plan_(plan),
          path_(std::move(path)),
          layer_(layer),
          problems_(problems),
          side_(plan.role == LayerRole::CopperBottom || plan.role == LayerRole::MaskBottom
                    ? Side::Solder
                    : Side::Component) {}

    void Read(const fab::PlotOpView& op) {
        fab::Draw draw;
        draw.flash = op.flash;
        draw.x1 = op.x1;
        draw.y1 = op.y1;
        draw.x2 = op.x2;
        draw.y2 = op.y2;
        // Runs of strokes share their code: its aperture is looked up once a run.
        if (!op.flash && lastStroke_.known && op.code == lastStroke_.code) {
            draw.aperture = lastStroke_.aperture;
            return layer_.draws.push_back(draw);
        }
        std::string source, function;
        float size = 0;
        if (op.flash ? !FlashAperture(op, source, size, function)
                     : !StrokeAperture(op, source, size, function))
            return;
        if (!(size > 0)) return Problem(op, source + " has the size " + CodeText(size) + " mm");
        draw.aperture = ApertureIndex(layer_.apertures, source, size, function);
        if (!op.flash) lastStroke_ = {true, std::string(op.code), draw.aperture};
        layer_.draws.push_back(draw);
    }

    // Every record due a flash has had one.
    void Finish() {
        if (NextFlashedRecord()) Mismatch(path_, flashes_ + 1, "flash is missing");
        for (const auto& [what, more] : more_)
            problems_[more.finding].text = layer_.fabName + ": " + std::to_string(more.count) +
                                           " more like these: " + what + "; left out";
    }

  private:
    bool DrillMap() const { return plan_.role == LayerRole::DrillMap; }
    bool Copper() const {
        return plan_.role == LayerRole::CopperBottom || plan_.role == LayerRole::CopperTop;
    }

    // The next record that the file flashes; the outline flashes none.
    const HoleRecord* NextFlashedRecord() {
        while (plan_.role != LayerRole::Outline && ++record_ <= from_.board.holeCount) {
            const HoleRecord& r = from_.board.Hole(record_);
            if (DrillMap() || r.HasLandOn(side_)) return &r;
        }
        return nullptr;
    }

    // The first few of a kind each have an entry of their own; the rest share
    // one that counts them, so that a board of thousands of strokes that no
    // aperture fits still gets a short report. Every place stays marked.
    void Problem(const fab::PlotOpView& op, const std::string& what) {
        constexpr std::size_t kListed = 10;
        const fab::Mark place{op.flash, op.x1, op.y1, op.x2, op.y2};
        std::size_t& seen = seen_[what];
        if (++seen <= kListed) {
            problems_.push_back(
                {layer_.fabName + ": " + Where(op) + ": " + what + "; left out", {place}, true});
            return;
        }
        auto [more, added] = more_.try_emplace(what, More{problems_.size(), 0});
        if (added) problems_.push_back({{}, {}, true});
        ++more->second.count;
        problems_[more->second.finding].places.push_back(place);
    }

    // A flash must stand where its record is, with the code the writers' lookup
    // gives; false when it is left out.
    bool FlashAperture(const fab::PlotOpView& op, std::string& source, float& size,
                       std::string& function) {
        ++flashes_;
        const HoleRecord* hole = NextFlashedRecord();
        if (!hole) Mismatch(path_, flashes_, "flash has no record");
        PlotPoint at = ToPlot(from_.settings, from_.board, hole->x, hole->y);
        if (at.x != op.x1 || at.y != op.y1) Mismatch(path_, flashes_, "flash lies elsewhere");
        const CodeTable& table = DrillMap() ? from_.codes.drillTools : from_.codes.landApertures;
        int16_t entry;
        std::string_view expected;
        if (DrillMap()) {
            entry = FitEntry(table, DrillNeedOf(from_.settings, from_.board, *hole).size);
            expected = toolTexts_.Of(table, entry);
            source = "T" + std::string(op.code);
        } else {
            entry = LandEntry(from_.settings, from_.board, table,
                              SizeClassOf(from_.settings, hole->Land(side_)));
            expected = entry ? std::string_view(landTexts_.Of(table, entry)) : std::string_view();
            source = "D" + std::string(op.code);
        }
        if (op.code != expected) Mismatch(path_, flashes_, "flash has another code");
        if (entry == 0) {
            Problem(op, DrillMap() ? "no drill tool fits the hole (T0)"
                                   : "no aperture fits the land (D*)");
            return false;
        }
        size = table.Entry(entry).size;
        if (Copper()) function = from_.LandFunction(*hole);
        return true;
    }

    // A stroke's aperture is known when the used entries with its code agree on the size.
    bool StrokeAperture(const fab::PlotOpView& op, std::string& source, float& size,
                        std::string& function) {
        if (op.code.empty()) {
            Problem(op, "no aperture fits the stroke (D*)");
            return false;
        }
        const auto known = LineCodes().find(op.code);
        if (known == lineCodes_.end()) {
            Problem(op, "D" + std::string(op.code) + " is no used D code");
            return false;
        }
        if (known->second.ambiguous) {
            Problem(op, "D" + std::string(op.code) +
                            " stands for more than one size in the D code table");
            return false;
        }
        size = known->second.size;
        source = "D" + std::string(op.code);
        // Copper strokes are tracks, fills and auxiliary lands, all conductor.
        if (Copper()) function = "Conductor";
        if (plan_.role == LayerRole::Outline) function = "Profile";
        return true;
    }

    // The size of each used line aperture by its code text, and whether the
    // used entries with that code disagree on it: worked out once, not per stroke.
    struct LineCode {
        float size = 0;
        bool ambiguous = false;
    };
    const std::map<std::string, LineCode, std::less<>>& LineCodes() {
        if (lineCodesMade_) return lineCodes_;
        lineCodesMade_ = true;
        const CodeTable& table = from_.codes.lineApertures;
        for (int16_t n = 1; n <= table.count; ++n) {
            const CodeEntry& e = table.Entry(n);
            if (!e.used) continue;
            auto [known, added] = lineCodes_.try_emplace(CodeText(e.code), LineCode{e.size, false});
            if (!added && known->second.size != e.size) known->second.ambiguous = true;
            known->second.size = e.size;
        }
        return lineCodes_;
    }

    struct More {
        std::size_t finding;  // index of the shared entry in problems_
        std::size_t count;
    };
    struct LastStroke {
        bool known = false;
        std::string code;
        std::size_t aperture = 0;
    };

    const Sources& from_;
    const LayerPlan& plan_;
    const std::string path_;
    Layer& layer_;
    std::vector<fab::Finding>& problems_;
    const Side side_;
    int32_t record_ = 0;
    std::size_t flashes_ = 0;
    std::map<std::string, LineCode, std::less<>> lineCodes_;
    bool lineCodesMade_ = false;
    EntryTexts landTexts_{true}, toolTexts_{false};
    std::map<std::string, std::size_t> seen_;
    std::map<std::string, More> more_;
    LastStroke lastStroke_;
};

Layer TranslateLayer(const Sources& from, const LayerPlan& plan, const std::string& base,
                     std::vector<fab::Finding>& problems) {
    Layer layer;
    layer.role = plan.role;
    layer.sourceName = from.settings.FileName(plan.source);
    layer.title = plan.title;
    layer.fabName = base + plan.suffix;
    layer.fileFunction = plan.fileFunction;
    layer.polarity = plan.polarity;
    std::string path = from.settings.PathOf(plan.source);
    if (!platform::FileExists(path)) return layer;
    layer.present = true;
    LayerReader reader(from, plan, path, layer, problems);
    fab::ReadPlotFile(path, [&](const fab::PlotOpView& op) { reader.Read(op); });
    reader.Finish();
    Number(layer.apertures, 10, INT32_MAX,
           plan.role == LayerRole::DrillMap ? "a drill tool number, not an aperture" : "");
    return layer;
}

// The photoplot files of a large board are read back side by side, each
// with its problems of its own, put together in the layers' order; a failure
// is the first in that order, as one reader going through them would meet it.
void TranslateLayers(const Sources& from, const std::string& base, Workers& workers,
                     Translation& t) {
    constexpr std::size_t kCount = std::size(kLayers);
    int64_t bytes = 0;
    for (const LayerPlan& plan : kLayers)
        bytes += std::max<int64_t>(0, platform::FileSize(from.settings.PathOf(plan.source)));
    std::vector<Layer> layers(kCount);
    std::vector<std::vector<fab::Finding>> problems(kCount);
    std::vector<std::exception_ptr> failures(kCount);
    auto translate = [&](std::size_t n) {
        try {
            layers[n] = TranslateLayer(from, kLayers[n], base, problems[n]);
        } catch (...) {
            failures[n] = std::current_exception();
        }
    };
    // Below a few megabytes the threads cost more than they save.
    constexpr int64_t kSideBySide = int64_t{4} << 20;
    if (bytes < kSideBySide)
        for (std::size_t n = 0; n < kCount && !(n > 0 && failures[n - 1]); ++n) translate(n);
    else
        workers.ForEach(kCount, translate);
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    for (std::size_t n = 0; n < kCount; ++n) {
        t.layers.push_back(std::move(layers[n]));
        for (fab::Finding& p : problems[n]) t.problems.push_back(std::move(p));
    }
}

std::vector<DrillFile> TranslateDrill(const Sources& from, const std::string& base,
                                      std::vector<fab::Finding>& problems) {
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
    EntryTexts toolTexts(true);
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
        DrillFile& file = files[from.Plated(record, need) ? 0 : 1];
        if (!entry || !(entry->size > 0)) {
            problems.push_back({file.fabName + ": hole at " + At(line.x, line.y) + ": " +
                                    (entry ? "T" + CodeText(entry->code) + " has the size " +
                                                 CodeText(entry->size) + " mm"
                                           : std::string("no drill tool fits it (T0)")) +
                                    "; left out",
                                {{true, line.x, line.y, 0, 0}},
                                true});
            continue;
        }
        fab::Hole hole;
        hole.tool = ApertureIndex(file.tools, "T" + toolTexts.Of(tools, fit), entry->size);
        hole.x = line.x;
        hole.y = line.y;
        file.holes.push_back(hole);
    }
    for (DrillFile& file : files) Number(file.tools, 1, 99, "");
    return files;
}

// The layout's modification time: what the job file dates itself by, so
// that the same layout file gives the same bytes.
fab::Moment LayoutTime(const std::string& path) {
    int64_t seconds = 0;
    errno = 0;
    if (!platform::ModificationTime(path, seconds))
        Fail("cannot read the modification time of " + Excerpt(path) + ": " + SystemReason());
    const std::chrono::sys_seconds utc{std::chrono::seconds{seconds}};
    const auto day = std::chrono::floor<std::chrono::days>(utc);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(utc - day);
    fab::Moment m;
    m.year = static_cast<int>(date.year());
    m.month = static_cast<int>(static_cast<unsigned>(date.month()));
    m.day = static_cast<int>(static_cast<unsigned>(date.day()));
    m.hour = static_cast<int>(time.hours().count());
    m.minute = static_cast<int>(time.minutes().count());
    m.second = static_cast<int>(time.seconds().count());
    return m;
}

// The board's size: the outline's extent, or without an outline the extent
// of everything the copper and resist copies draw (centres of draws).
void BoardSize(const Sources& from, const std::vector<Layer>& layers, int64_t& x, int64_t& y) {
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    auto cover = [&](int64_t px, int64_t py) {
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    };
    for (const fab::LayoutSegment& s : from.drawing.outline) {
        // The grid is 0.254 mm: 254 micrometres.
        cover(int64_t{s.x1} * 254, int64_t{s.y1} * 254);
        cover(int64_t{s.x2} * 254, int64_t{s.y2} * 254);
    }
    if (from.drawing.outline.empty())
        for (const Layer& layer : layers)
            if (layer.role != LayerRole::DrillMap)
                for (const fab::Draw& d : layer.draws) {
                    cover(d.x1, d.y1);
                    if (!d.flash) cover(d.x2, d.y2);
                }
    x = minX > maxX ? 0 : maxX - minX;
    y = minY > maxY ? 0 : maxY - minY;
}

// What the fab checks look at: the copies, and from the board record and
// the code tables what each hole's lands and drill are.
fab::CheckInput CheckInputOf(const Sources& from, const Translation& t) {
    fab::CheckInput in;
    for (const Layer& layer : t.layers)
        if (layer.present &&
            (layer.role == LayerRole::CopperBottom || layer.role == LayerRole::CopperTop))
            in.copper.push_back(&layer);
    for (const DrillFile& d : t.drills) in.drills.push_back(&d);
    const Settings& settings = from.settings;
    const Board& board = from.board;
    in.outlineGiven = !from.drawing.outline.empty();
    for (const fab::LayoutSegment& s : from.drawing.outline) {
        const PlotPoint a = ToPlot(settings, board, s.x1, s.y1);
        const PlotPoint b = ToPlot(settings, board, s.x2, s.y2);
        in.outline.push_back({{a.x, a.y}, {b.x, b.y}});
    }
    const CodeTable& lands = from.codes.landApertures;
    const CodeTable& tools = from.codes.drillTools;
    for (int32_t n = 1; n <= board.holeCount; ++n) {
        const HoleRecord& r = board.Hole(n);
        const DrillNeed need = DrillNeedOf(settings, board, r);
        const PlotPoint at = ToPlot(settings, board, r.x, r.y);
        if (!from.Plated(r, need) && r.HasLandOn(Side::Solder) && r.HasLandOn(Side::Component) &&
            board.TrackEndsAt(Side::Solder, r.x, r.y) > 0 &&
            board.TrackEndsAt(Side::Component, r.x, r.y) > 0)
            in.jumpersAsVias.push_back({at.x, at.y});
        const int16_t tool = FitEntry(tools, need.size);
        if (tool == 0 || !(tools.Entry(tool).size > 0)) continue;
        float smallest = 0;
        for (Side side : {Side::Solder, Side::Component}) {
            if (!r.HasLandOn(side)) continue;
            const int16_t land =
                LandEntry(settings, board, lands, SizeClassOf(settings, r.Land(side)));
            if (land == 0 || !(lands.Entry(land).size > 0)) continue;
            if (smallest == 0 || lands.Entry(land).size < smallest)
                smallest = lands.Entry(land).size;
        }
        if (smallest > 0) in.rings.push_back({{at.x, at.y}, smallest, tools.Entry(tool).size});
    }
    in.minTrack = settings.fabMinTrack;
    in.minDrill = settings.fabMinDrill;
    in.minRing = settings.fabMinRing;
    return in;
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
        Line("Gerber: RS-274X with X2 attributes, millimetres, format 4.6, round apertures");
        Line("        defined in each file.");
        Line("Drill:  Excellon, millimetres with a decimal point; holes the job counts as");
        Line(settings_.jumpersPlated
                 ? "        through holes and jumper holes are plated (J1), all others non-plated."
                 : "        through holes are plated, all others non-plated, jumper holes too "
                   "(J0).");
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
        Line("  " + Padded(base_ + kJobFileSuffix, 24) + Padded("JSON", 9) +
             "Gerber job file: board size, layers, each file's function");
        Line("  " + Padded(base_ + kZipSuffix, 24) + Padded("zip", 9) +
             "the Gerber and Excellon files above (no drill map) and the job file");
        Line("  " + Padded(base_ + kPreviewSuffix, 24) + Padded("SVG", 9) + "preview of the board");
        Line("  " + Padded(base_ + kPageSuffix, 24) + Padded("HTML", 9) +
             "the board to look at layer by layer, with its problems marked");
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
        Line("Fab checks (a problem below names what breaks one)");
        Line("  the outline is there and closed, and copper and holes lie inside it;");
        Line("  no unplated hole with lands on both sides joins tracks of both sides;");
        Line("  no drill holes overlap or touch;");
        Line("  tracks at least " + fab::ExactSizeText(settings_.fabMinTrack) +
             " mm wide (M1), drills at least " + fab::ExactSizeText(settings_.fabMinDrill) +
             " mm (M2),");
        Line("  annular rings (land minus drill, halved) at least " +
             fab::ExactSizeText(settings_.fabMinRing) + " mm (M3);");
        Line(settings_.jumpersPlated ? "  jumper holes are plated (J1)."
                                     : "  jumper holes are non-plated (J0).");
        Line("");
        Line("Problems");
        for (const fab::Finding& p : t_.problems) Line("  " + p.text);
        if (t_.problems.empty()) Line("  none");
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
    for (const char* suffix : {kPlatedSuffix, kNonPlatedSuffix, kJobFileSuffix, kZipSuffix,
                               kPreviewSuffix, kPageSuffix, kReportSuffix})
        names.push_back(base + suffix);
    return names;
}

void RemoveEarlierFabCopies(const Settings& settings, StepTrace& steps,
                            platform::FileRemover& remover) {
    if (!settings.fabCopies) return;
    const StepGuard step(steps, Step::RemoveEarlierFabCopies);
    std::vector<std::string> paths = {FolderPath(settings)};
    for (const std::string& name : FabFileNames(settings))
        paths.push_back(InFolder(settings, name));
    RefuseFabOverwrite(settings, paths);
    if (!platform::FolderExists(FolderPath(settings))) return;
    for (std::size_t n = 1; n < paths.size(); ++n)
        if (platform::IsRemovableFile(paths[n]) && !remover.Remove(paths[n]))
            Fail("cannot remove the earlier fab copy " + paths[n]);
}

std::string FabProblemNotice(const FabOutcome& outcome) {
    if (outcome.problems.empty()) return {};
    std::string out;
    for (const std::string& p : outcome.problems) out += "velmora: fab: " + p + "\n";
    const std::size_t n = outcome.problems.size();
    return out + "velmora: fab: " + std::to_string(n) + (n == 1 ? " problem" : " problems") +
           ", listed in " + outcome.reportPath + "\n";
}

FabOutcome WriteFabCopies(const Settings& settings, IndexedLayout&& layout, const Board& board,
                          const CodeTables& codes, StepTrace& steps, Workers& workers) {
    if (!settings.fabCopies) return {};
    const StepGuard step(steps, Step::WriteFabCopies);
    const fab::LayoutDrawing drawing = fab::ReadLayoutDrawing(layout, steps);
    layout.Release();
    const Sources from{settings, board, codes, drawing};
    const std::string base = BaseName(settings);
    Translation t;
    TranslateLayers(from, base, workers, t);
    t.drills = TranslateDrill(from, base, t.problems);
    // The checks only read the translation and add to its problems, which
    // the previews and the report show: with a thread to spare they run
    // beside the copies, before the previews. Either way they count after
    // the zip, where one thread runs them.
    auto runChecks = [&] {
        for (fab::Finding& finding : fab::RunFabChecks(CheckInputOf(from, t)))
            t.problems.push_back(std::move(finding));
    };

    int64_t sizeX = 0, sizeY = 0;  // the board's, for the job file and the page
    BoardSize(from, t.layers, sizeX, sizeY);
    {
        // The one thing a copy's text can fail on, found before a file is
        // written, so that a copy that cannot be made leaves no file behind.
        const StepGuard gerber(steps, Step::WriteFabGerber);
        for (const Layer& layer : t.layers)
            if (layer.present) fab::CheckGerberRange(layer);
    }

    // What a board house takes: the Gerber layers but the drill map, a
    // drawing, the drill files, and the job file that says what each is.
    fab::JobFileInfo info;
    info.version = std::string(kVersion);
    {
        // The job file's date, and the zip's: the layout's time, read in the job file's step.
        const StepGuard job(steps, Step::WriteFabJobFile);
        info.created = LayoutTime(settings.layoutPath);
    }
    info.sizeX = sizeX;
    info.sizeY = sizeY;
    for (const Layer& layer : t.layers)
        if (layer.present && layer.role != LayerRole::DrillMap)
            info.files.push_back({layer.fabName, layer.fileFunction, layer.polarity});
    for (const DrillFile& d : t.drills)
        if (!d.holes.empty())
            info.files.push_back(
                {d.fabName, d.plated ? "Plated,1,2,PTH" : "NonPlated,1,2,NPTH", "Positive"});

    const StepGuard folder(steps, Step::WriteFabCopies);
    MakeFolder(FolderPath(settings));
    std::vector<std::string> written;
    std::vector<std::string> previews;  // written beside the others
    try {
        // The previews only read what the translation and the checks made:
        // with threads to spare they are drawn, after the checks, while the
        // copies and the zip are written. A failure of theirs counts where it
        // comes in order, after the zip.
        std::atomic<bool> stopPreviews{false};
        auto drawPreviews = [&](const std::atomic<bool>* stop) {
            std::vector<const Layer*> shown;
            for (const Layer& layer : t.layers)
                if (layer.present && layer.role != LayerRole::DrillMap) shown.push_back(&layer);
            const fab::BoardPicture picture(shown, {&t.drills[0], &t.drills[1]}, t.problems);
            FabFile svgFile(InFolder(settings, base + kPreviewSuffix), previews, stop);
            FabFile pageFile(InFolder(settings, base + kPageSuffix), previews, stop);
            fab::TextOut svg([&](std::string_view piece) { svgFile.Put(piece); });
            fab::TextOut page([&](std::string_view piece) { pageFile.Put(piece); });
            picture.Write(svg, page, base + " - Velmora preview", sizeX, sizeY);
            svgFile.Close();
            pageFile.Close();
        };
        std::exception_ptr checkFailure, previewFailure;
        std::thread beside;
        struct Joined {  // whatever happens here, the previews end before their data
            std::thread& thread;
            std::atomic<bool>& stop;
            ~Joined() {
                stop.store(true);
                if (thread.joinable()) thread.join();
            }
        } joined{beside, stopPreviews};
        if (workers.Threads() > 1) {
            try {
                beside = std::thread([&] {
                    try {
                        runChecks();
                    } catch (...) {
                        checkFailure = std::current_exception();
                        return;
                    }
                    try {
                        drawPreviews(&stopPreviews);
                    } catch (...) {
                        previewFailure = std::current_exception();
                    }
                });
            } catch (const std::system_error&) {
                // No thread to be had: the checks and the previews run in turn, after the zip.
            }
        }

        // The files the zip holds are compressed as they are written, and the
        // zip takes each piece as it is compressed; what happens to the zip is
        // reported in its own step.
        std::optional<FabFile> zipFile;
        struct ZipFile : fab::ZipOut {
            StepTrace& steps;
            FabFile& file;
            ZipFile(StepTrace& s, FabFile& f) : steps(s), file(f) {}
            void Append(std::string_view bytes) override {
                const StepGuard step(steps, Step::WriteFabZip);
                file.Put(bytes);
            }
            void Patch(uint64_t offset, std::string_view bytes) override {
                const StepGuard step(steps, Step::WriteFabZip);
                file.Patch(offset, bytes);
            }
        };
        {
            const StepGuard packing(steps, Step::WriteFabZip);
            zipFile.emplace(InFolder(settings, base + kZipSuffix), written);
        }
        ZipFile zipOut(steps, *zipFile);
        fab::ZipPacker zip(info.created, workers, zipOut);
        auto inZipStep = [&](const std::function<void()>& f) {
            const StepGuard packing(steps, Step::WriteFabZip);
            f();
        };
        auto write = [&](const std::string& name, bool packed,
                         const std::function<void(fab::TextOut&)>& make) {
            FabFile file(InFolder(settings, name), written);
            if (packed) inZipStep([&] { zip.Begin(name); });
            fab::TextOut out([&](std::string_view piece) {
                file.Put(piece);
                if (packed) zip.Add(piece);
            });
            make(out);
            out.Flush();
            file.Close();
            if (packed) inZipStep([&] { zip.End(); });
        };
        {
            // A copy for the zip is made in parts, each compressed beside the
            // others as it is made; the drill map is written as it comes.
            const StepGuard gerber(steps, Step::WriteFabGerber);
            for (const Layer& layer : t.layers) {
                if (!layer.present) continue;
                if (layer.role == LayerRole::DrillMap) {
                    write(layer.fabName, false,
                          [&](fab::TextOut& out) { fab::WriteGerber(layer, out); });
                    continue;
                }
                FabFile file(InFolder(settings, layer.fabName), written);
                inZipStep([&] { zip.Begin(layer.fabName); });
                zip.AddParts(
                    fab::GerberParts(layer),
                    [&](std::size_t part, std::string& text) {
                        fab::WriteGerberPart(layer, part, text);
                    },
                    [&](std::string_view text) { file.Put(text); });
                file.Close();
                inZipStep([&] { zip.End(); });
            }
        }
        {
            const StepGuard excellon(steps, Step::WriteFabExcellon);
            for (const DrillFile& d : t.drills)
                if (!d.holes.empty())
                    write(d.fabName, true,
                          [&](fab::TextOut& out) { out.Write(fab::ExcellonText(d)); });
        }
        {
            const StepGuard job(steps, Step::WriteFabJobFile);
            write(base + kJobFileSuffix, true,
                  [&](fab::TextOut& out) { out.Write(fab::JobFileText(info)); });
        }
        {
            const StepGuard packing(steps, Step::WriteFabZip);
            zip.Finish();
            zipFile->Close();
        }
        {
            const bool wasBeside = beside.joinable();
            if (wasBeside) beside.join();
            {
                const StepGuard check(steps, Step::CheckFab);
                if (!wasBeside) runChecks();
                if (checkFailure) std::rethrow_exception(checkFailure);
            }
            const StepGuard preview(steps, Step::WriteFabPreview);
            bool drawn = false;
            if (wasBeside) {
                try {
                    if (previewFailure) std::rethrow_exception(previewFailure);
                    drawn = true;
                } catch (const StoppedBeside& stopped) {
                    // Only a pending end request stops them here: it is answered
                    // now, as if they had been drawn in turn.
                    AnswerEndRequest(stopped.path);
                }
            }
            if (!drawn) drawPreviews(nullptr);
        }
        {
            const StepGuard report(steps, Step::WriteFabReport);
            write(base + kReportSuffix, false,
                  [&](fab::TextOut& out) { out.Write(ReportWriter(settings, t, base).Text()); });
        }
    } catch (...) {
        for (const std::vector<std::string>* paths : {&written, &previews})
            for (const std::string& path : *paths)
                if (platform::IsRemovableFile(path)) platform::RemoveFile(path);
        throw;
    }
    FabOutcome outcome{{}, InFolder(settings, base + kReportSuffix)};
    for (const fab::Finding& p : t.problems) outcome.problems.push_back(p.text);
    return outcome;
}

}  // namespace velmora
