// The layer translation: each photoplot file read back into a Gerber layer
// (fab/translation.h).
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

#include "fab/file_names.h"
#include "fab/plot_reader.h"
#include "fab/translation.h"
#include "output/gerber.h"
#include "platform/platform.h"

namespace velmora::fab {

namespace {

std::string Where(const PlotOpView& op) {
    return op.flash ? "flash at " + At(op.x1, op.y1)
                    : "stroke from " + At(op.x1, op.y1) + " to " + At(op.x2, op.y2);
}

// Reads one photoplot file back against the board. Flashes follow the hole
// table, every record for the drill map and the records with a land on the
// file's side for the others; strokes name their aperture by D code alone.
class LayerReader {
  public:
    LayerReader(const Sources& from, const LayerPlan& plan, std::string path, Layer& layer,
                std::vector<Finding>& problems)
        : from_(from),
          plan_(plan),
          path_(std::move(path)),
          layer_(layer),
          problems_(problems),
          side_(plan.role == LayerRole::CopperBottom || plan.role == LayerRole::MaskBottom
                    ? Side::Solder
                    : Side::Component) {}

    void Read(const PlotOpView& op) {
        Draw draw;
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
    void Problem(const PlotOpView& op, const std::string& what) {
        constexpr std::size_t kListed = 10;
        const Mark place{op.flash, op.x1, op.y1, op.x2, op.y2};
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
    bool FlashAperture(const PlotOpView& op, std::string& source, float& size,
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
    bool StrokeAperture(const PlotOpView& op, std::string& source, float& size,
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
    std::vector<Finding>& problems_;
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
                     std::vector<Finding>& problems) {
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
    ReadPlotFile(path, [&](const PlotOpView& op) { reader.Read(op); });
    reader.Finish();
    Number(layer.apertures, 10, INT32_MAX,
           plan.role == LayerRole::DrillMap ? "a drill tool number, not an aperture" : "");
    return layer;
}

}  // namespace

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
    std::vector<std::vector<Finding>> problems(kCount);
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
        for (Finding& p : problems[n]) t.problems.push_back(std::move(p));
    }
}

}  // namespace velmora::fab
