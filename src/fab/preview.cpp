#include "fab/preview.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <tuple>

#include "codes/codes.h"
#include "fab/format_text.h"
#include "fab/preview/assets.h"
#include "fab/writers.h"

namespace velmora::fab {

namespace {

// The problems' marks drawn in one piece of the page: about a megabyte.
constexpr std::size_t kMarksInPart = 8192;

// The plot's y axis points up, the picture's down.
std::string SvgX(int64_t x) { return Millimetres(x); }
std::string SvgY(int64_t y) { return Millimetres(-y); }

// Bottom copper blue, top copper red, everything else (the outline) yellow.
constexpr const char* kBottomColour = "#3f7fe0";
constexpr const char* kTopColour = "#e0523f";
constexpr const char* kOutlineColour = "#e8d44d";
constexpr const char* kBoardColour = "#1d3b2a";
// A colour per drill, in the order of the drill files and their tools, so the
// page's legend tells the holes apart; chosen to stand out on either copper,
// the board and each other, and none of them the white of a lit net or the
// magenta of a problem. More drills than colours take them round again; the
// non-plated ones' white rim keeps colour and rim apart for every drill while
// neither file has more than twelve.
constexpr std::array<const char*, 12> kHoleColours = {"#101010", "#19d3d3", "#ff9f1c", "#9b5de5",
                                                      "#7bdc3b", "#8d6e63", "#b0b8c0", "#ffe14d",
                                                      "#00b894", "#5a5f66", "#f8c9d4", "#7a1f3d"};
constexpr const char* kHoleColour = kHoleColours[0];
constexpr const char* kRimColour = "#f4f4f4";
// kStyle spells this colour out again for the marks and halos on the page, so a change here has to
// be repeated there.
constexpr const char* kLeftOutColour = "#ff30ff";
// The page only: resist openings as rings of their side's lighter colour.
constexpr const char* kBottomResistColour = "#a8ccff";
constexpr const char* kTopResistColour = "#ffc0a8";

// A layer's group opens with its colours: its shapes and "</g>" follow.
std::string LayerGroupHead(const Layer& layer) {
    const char* colour = kOutlineColour;
    const char* extra = "";
    switch (layer.role) {
        case LayerRole::CopperBottom:
            colour = kBottomColour;
            extra = " opacity=\"0.85\"";
            break;
        case LayerRole::CopperTop:
            colour = kTopColour;
            extra = " opacity=\"0.7\"";
            break;
        default:
            break;
    }
    return "<g id=\"" + MarkupText(layer.fabName) + "\" fill=\"" + colour + "\" stroke=\"" +
           colour + "\" stroke-linecap=\"round\"" + extra + ">\n";
}

// A resist file flashes an opening per land: drawn as a ring, so the copper
// under it stays visible; its strokes keep their own width.
std::string ResistGroupHead(const Layer& layer, const char* colour) {
    return "<g id=\"" + MarkupText(layer.fabName) + "\" fill=\"none\" stroke=\"" + colour +
           "\" stroke-width=\"0.08\">\n";
}

// A point uses only the first coordinate pair and the radius; a line uses both pairs and ignores
// the radius. `attributes` is pasted straight after a closing quote, so it must be empty or begin
// with a space.
std::string MarkShape(const Mark& m, const std::string& radius, const std::string& attributes) {
    if (m.point)
        return "<circle cx=\"" + SvgX(m.x1) + "\" cy=\"" + SvgY(m.y1) + "\" r=\"" + radius + "\"" +
               attributes + "/>\n";
    return "<line x1=\"" + SvgX(m.x1) + "\" y1=\"" + SvgY(m.y1) + "\" x2=\"" + SvgX(m.x2) +
           "\" y2=\"" + SvgY(m.y2) + "\"" + attributes + "/>\n";
}

// A line "N more like these" stands for N finds.
std::size_t FindCount(const std::vector<Finding>& findings) {
    std::size_t count = 0;
    for (const Finding& f : findings) count += f.count;
    return count;
}

// Takes only the findings flagged leftOut, whereas the page marks the places of every finding. The
// radius of 0.5 mm matches the size of 1 with which the constructor covers these places.
std::string LeftOutGroup(const std::vector<Finding>& findings) {
    std::string out = "<g id=\"left-out\" fill=\"none\" stroke=\"" + std::string(kLeftOutColour) +
                      "\" stroke-width=\"0.15\" stroke-dasharray=\"0.4 0.25\">\n";
    for (const Finding& f : findings)
        if (f.leftOut)
            for (const Mark& m : f.places) out += MarkShape(m, "0.5", "");
    return out + "</g>\n";
}

// One row of the layer list. The key goes into data-layer, by which the script finds the group to
// show or hide.
struct Toggle {
    std::string key;  // the group's id on the page
    std::string label;
    std::string swatch;  // the swatch's style
    bool ring = false;
    std::string file;  // the file it shows; empty for none
};

std::string ToggleRow(const Toggle& t) {
    return "<label><input type=\"checkbox\" data-layer=\"" + t.key +
           "\" checked><span class=\"swatch" + (t.ring ? " ring" : "") + "\" style=\"" + t.swatch +
           "\"></span><span>" + MarkupText(t.label) +
           (t.file.empty() ? "" : "<span class=\"file\">" + MarkupText(t.file) + "</span>") +
           "</span></label>\n";
}

}  // namespace

// Gives the first layer with the role, so a second one with the same role isn't drawn; null when
// there is none.
const Layer* BoardPicture::Find(LayerRole role) const {
    for (const Layer* layer : layers_)
        if (layer->role == role) return layer;
    return nullptr;
}

BoardPicture::BoardPicture(const std::vector<const Layer*>& layers,
                           const std::vector<const DrillFile*>& drills,
                           const std::vector<Finding>& findings, const PictureNets* nets)
    : layers_(layers), drills_(drills), findings_(findings), nets_(nets) {
    for (LayerRole role : {LayerRole::CopperBottom, LayerRole::CopperTop, LayerRole::Outline})
        if (const Layer* layer = Find(role)) {
            const bool copper = role != LayerRole::Outline;
            const ShapeNets* shapeNets =
                nets_ && copper ? &nets_->copper[role == LayerRole::CopperTop] : nullptr;
            shared_.push_back({layer, nullptr,
                               role == LayerRole::CopperBottom ? "copper-bottom"
                               : role == LayerRole::CopperTop  ? "copper-top"
                                                               : "outline",
                               shapeNets});
        }
    for (std::size_t n = 0; n < drills_.size(); ++n) {
        const DrillFile* drill = drills_[n];
        for (const Hole& h : drill->holes) extent_.Cover(h.x, h.y, drill->tools[h.tool].size);
        shared_.push_back({nullptr, drill, "holes", nullptr, n});
    }
}

const char* BoardPicture::HoleColour(std::size_t file, std::size_t tool) const {
    std::size_t place = tool;
    for (std::size_t n = 0; n < file; ++n) place += drills_[n]->tools.size();
    return kHoleColours[place % kHoleColours.size()];
}

// Each drill's holes in a group of its colour; non-plated ones with a white
// rim. With the nets, each hole names its net and the pin of its record.
std::string BoardPicture::DrillGroup(const Shared& shared) const {
    const DrillFile& drill = *shared.drill;
    std::string out =
        "<g id=\"" + MarkupText(drill.fabName) + "\"" +
        (drill.plated ? "" : " stroke=\"" + std::string(kRimColour) + "\" stroke-width=\"0.1\"") +
        ">\n";
    const std::size_t n = shared.drillIndex;
    const bool named = nets_ && n < nets_->holeNets.size() &&
                       nets_->holeNets[n].size() == drill.holes.size() &&
                       nets_->holePins[n].size() == drill.holes.size();
    // The holes by drill, each in the order of the file.
    std::vector<std::vector<std::size_t>> byTool(drill.tools.size());
    for (std::size_t k = 0; k < drill.holes.size(); ++k) byTool[drill.holes[k].tool].push_back(k);
    for (std::size_t t = 0; t < drill.tools.size(); ++t) {
        if (byTool[t].empty()) continue;
        const std::string radius = CodeText(drill.tools[t].size / 2);
        out += "<g fill=\"" + std::string(HoleColour(n, t)) + "\">\n";
        for (std::size_t k : byTool[t]) {
            const Hole& h = drill.holes[k];
            PutCircle(
                out, h.x, h.y, radius,
                named ? NetMarks(nets_->holeNets[n][k], nets_->holePins[n][k]) : std::string());
        }
        out += "</g>\n";
    }
    return out + "</g>\n";
}

// The legend of the holes: a row per drill that has any, with its colour
// (ringed when non-plated, as drawn), size, plating, count and file.
std::string BoardPicture::DrillLegend() const {
    std::string out =
        "<h2>Drills</h2>\n<table id=\"drills\">\n<tr><th></th><th>mm</th><th></th>"
        "<th>holes</th><th>tool</th></tr>\n";
    bool any = false;
    for (std::size_t n = 0; n < drills_.size(); ++n) {
        const DrillFile& drill = *drills_[n];
        std::vector<std::size_t> counts(drill.tools.size());
        for (const Hole& h : drill.holes) ++counts[h.tool];
        for (std::size_t t = 0; t < drill.tools.size(); ++t) {
            if (counts[t] == 0) continue;
            any = true;
            const Aperture& tool = drill.tools[t];
            const std::string toolName = "T" + std::to_string(tool.number);
            out += "<tr data-file=\"" + MarkupText(drill.fabName) + "\" data-tool=\"" + toolName +
                   "\"><td><span class=\"swatch hole" + (drill.plated ? "" : " rim") +
                   "\" style=\"background:" + HoleColour(n, t) + "\"></span></td><td>" +
                   ExactSizeText(tool.size) + "</td><td>" +
                   (drill.plated ? "plated" : "non-plated") + "</td><td>" +
                   std::to_string(counts[t]) + "</td><td class=\"file\" title=\"" +
                   MarkupText(drill.fabName) + "\">" + toolName + "</td></tr>\n";
        }
    }
    if (!any) out += "<tr><td></td><td colspan=\"4\" class=\"file\">no holes</td></tr>\n";
    return out + "</table>\n";
}

// What the SVG draws sets the extent, a border of 1 mm around it; the page,
// which draws the resist openings too, keeps it. The findings are known by
// the time the files' heads are written.
BoardPicture::Extent BoardPicture::Bounds() const {
    Extent e = extent_;
    for (const Finding& f : findings_)
        if (f.leftOut)
            for (const Mark& m : f.places) {
                e.Cover(m.x1, m.y1, 1);
                if (!m.point) e.Cover(m.x2, m.y2, 1);
            }
    if (e.minX > e.maxX) e.minX = e.maxX = e.minY = e.maxY = 0;
    const int64_t border = 1000;
    e.minX -= border;
    e.minY -= border;
    e.maxX += border;
    e.maxY += border;
    return e;
}

// Where each part of a layer's draws begins for the shape writer, found
// from how the parts before it end, a part per index on the workers; with
// `covered`, the extent takes in what the layer draws.
std::vector<ShapeState> BoardPicture::PartStarts(Workers& workers, const Layer& layer,
                                                 const ShapeNets* nets, bool covered) {
    std::vector<ShapeState> starts;
    RunSoFar before;
    struct Summary {
        PartEnd end;
        Extent extent;
    };
    RunPipeline(
        workers, layer.draws.Parts(), kWorksInFlight,
        [&layer, nets](std::size_t part) {
            Summary s;
            s.end = PartEndOf(layer, nets, part, s.extent);
            return s;
        },
        [&](std::size_t, Summary&& s) {
            starts.push_back(before.State());
            before.After(s.end);
            if (covered) extent_.Cover(s.extent);
        });
    return starts;
}

void BoardPicture::SvgHead(std::string& out, const std::string& title) const {
    const Extent e = Bounds();
    const std::string width = Millimetres(e.maxX - e.minX), height = Millimetres(e.maxY - e.minY);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "mm\" height=\"" +
           height + "mm\" viewBox=\"" + SvgX(e.minX) + " " + SvgY(e.maxY) + " " + width + " " +
           height + "\">\n";
    out += "<title>" + MarkupText(title) + "</title>\n";
    out += "<rect x=\"" + SvgX(e.minX) + "\" y=\"" + SvgY(e.maxY) + "\" width=\"" + width +
           "\" height=\"" + height + "\" fill=\"" + kBoardColour + "\"/>\n";
}

// Writes the group of left-out places only when at least one such finding has a place, then closes
// the svg element from SvgHead.
void BoardPicture::SvgTail(std::string& out) const {
    bool leftOut = false;
    for (const Finding& f : findings_) leftOut = leftOut || (f.leftOut && !f.places.empty());
    out += std::string(leftOut ? LeftOutGroup(findings_) : "") + "</svg>\n";
}

// The problems, each one a user can pick to see its place.
std::string BoardPicture::ProblemList() const {
    std::string out =
        "<h2>Problems (" + std::to_string(FindCount(findings_)) + ")</h2>\n<ol id=\"problem-list\">\n";
    for (std::size_t n = 0; n < findings_.size(); ++n) {
        const Finding& f = findings_[n];
        out += f.places.empty() ? std::string("<li>")
                                : "<li data-problem=\"" + std::to_string(n) + "\" tabindex=\"0\">";
        out += MarkupText(f.text) + "</li>\n";
    }
    if (findings_.empty()) out += "<li class=\"none\">none</li>\n";
    return out;
}

// The layer switches of the page's panel, one row each.
std::string BoardPicture::LayerToggles() const {
    auto fileOf = [&](LayerRole role) {
        const Layer* layer = Find(role);
        return layer ? layer->fabName : std::string();
    };

    std::vector<Toggle> toggles;
    if (Find(LayerRole::CopperTop))
        toggles.push_back({"copper-top", "Top copper", std::string("background:") + kTopColour,
                           false, fileOf(LayerRole::CopperTop)});
    if (Find(LayerRole::CopperBottom))
        toggles.push_back({"copper-bottom", "Bottom copper",
                           std::string("background:") + kBottomColour, false,
                           fileOf(LayerRole::CopperBottom)});
    if (Find(LayerRole::MaskTop))
        toggles.push_back({"resist-top", "Top solder resist openings",
                           std::string("border-color:") + kTopResistColour, true,
                           fileOf(LayerRole::MaskTop)});
    if (Find(LayerRole::MaskBottom))
        toggles.push_back({"resist-bottom", "Bottom solder resist openings",
                           std::string("border-color:") + kBottomResistColour, true,
                           fileOf(LayerRole::MaskBottom)});
    std::string holeFiles;
    for (const DrillFile* d : drills_)
        if (!d->holes.empty()) holeFiles += (holeFiles.empty() ? "" : ", ") + d->fabName;
    toggles.push_back({"holes", "Holes, coloured by drill (below)",
                       std::string("background:") + kHoleColour + ";border-color:" + kRimColour,
                       false, holeFiles});
    if (Find(LayerRole::Outline))
        toggles.push_back({"outline", "Board outline", std::string("background:") + kOutlineColour,
                           false, fileOf(LayerRole::Outline)});
    toggles.push_back({"problems", "Problems, marked in magenta",
                       std::string("border-color:") + kLeftOutColour, true, ""});

    std::string rows;
    for (const Toggle& t : toggles) rows += ToggleRow(t);
    return rows;
}

void BoardPicture::PageHead(std::string& out, const std::string& title, int64_t sizeX,
                            int64_t sizeY) const {
    const Extent e = Bounds();
    const std::string width = Millimetres(e.maxX - e.minX), height = Millimetres(e.maxY - e.minY);
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        // Everything is in this file: the page may fetch nothing.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
        "<title>" +
        MarkupText(title) + "</title>\n<style>\n";
    // The page's look and its code (fab/preview/) depend on nothing of the board.
    out += PageStyle();
    // On a narrow window the panel folds away; this button opens it.
    out +=
        "</style>\n</head>\n<body>\n<button id=\"panel-toggle\" type=\"button\" "
        "aria-controls=\"panel\" aria-expanded=\"false\">&#9776; Panel</button>\n"
        "<aside id=\"panel\">\n<h1>" +
        MarkupText(title) + "</h1>\n<p id=\"size\">Board " + Millimetres(sizeX) + " &#215; " +
        Millimetres(sizeY) + " mm</p>\n<h2>Layers</h2>\n<div id=\"layers\">\n";
    out += LayerToggles() + "</div>\n" + DrillLegend();
    out +=
        "<h2 class=\"screen\">View</h2>\n<div id=\"zoom\">"
        "<button id=\"zoom-in\" type=\"button\" title=\"Zoom in\">+</button>"
        "<button id=\"zoom-out\" type=\"button\" title=\"Zoom out\">&#8722;</button>"
        "<button id=\"zoom-fit\" type=\"button\" title=\"Fit the board to the window\">Fit</button>"
        "</div>\n<div id=\"tools\"><button id=\"flip\" type=\"button\" aria-pressed=\"false\" "
        "title=\"Look at the board from below, mirrored\">Bottom view</button>"
        "<button id=\"measure\" type=\"button\" aria-pressed=\"false\" "
        "title=\"Click two points to measure between them\">Measure</button></div>\n"
        "<p class=\"file\">Wheel or buttons to zoom, drag to pan. Measure: click two points "
        "(a hole or land gives its centre).</p>\n";
    if (nets_)
        out +=
            "<h2>Net</h2>\n<p id=\"net\" class=\"file\">Click copper to light up its net.</p>\n"
            "<p id=\"hover\" class=\"file\"></p>\n";
    out += ProblemList();
    out +=
        "</ol>\n</aside>\n<main id=\"view\">\n<svg id=\"board\" "
        "xmlns=\"http://www.w3.org/2000/svg\" "
        "viewBox=\"" +
        SvgX(e.minX) + " " + SvgY(e.maxY) + " " + width + " " + height +
        "\" preserveAspectRatio=\"xMidYMid meet\">\n<rect id=\"ground\" x=\"" + SvgX(e.minX) +
        "\" y=\"" + SvgY(e.maxY) + "\" width=\"" + width + "\" height=\"" + height + "\" fill=\"" +
        kBoardColour +
        "\"/>\n"
        // What the bottom view mirrors.
        "<g id=\"sheet\">\n";
}

// The halo of a problem's mark, which shows while its entry is picked: large
// enough to find on the whole board.
std::string BoardPicture::HaloWidth() const {
    const Extent e = Bounds();
    const int64_t span = std::max(e.maxX - e.minX, e.maxY - e.minY);
    return Millimetres(std::max<int64_t>(1500, span / 40));
}

// Each problem's places count twice, their halos then their marks, and a
// part draws those from `from` to before `to`: the parts in turn draw every
// problem's group, opened in the part that draws its first and closed in
// the one that draws its last.
std::string BoardPicture::ProblemMarks(std::size_t from, std::size_t to,
                                       const std::string& halo) const {
    std::string out;
    const auto first = std::upper_bound(marksBefore_.begin(), marksBefore_.end(), from);
    for (auto n = static_cast<std::size_t>(first - marksBefore_.begin()) - 1;
         n < findings_.size() && marksBefore_[n] < to; ++n) {
        const std::vector<Mark>& places = findings_[n].places;
        if (places.empty()) continue;
        const std::size_t begin = marksBefore_[n], end = marksBefore_[n + 1];
        if (begin >= from) out += "<g id=\"problem-" + std::to_string(n) + "\">\n";
        for (std::size_t k = std::max(from, begin); k < std::min(to, end); ++k) {
            const std::size_t i = k - begin;
            if (i < places.size()) {
                const Mark& m = places[i];
                out += MarkShape(m, halo,
                                 m.point ? " class=\"halo\""
                                         : " class=\"halo\" style=\"stroke-width:" + halo + "\"");
            } else {
                out += MarkShape(places[i - places.size()], "0.6", " class=\"mark\"");
            }
        }
        if (end <= to) out += "</g>\n";
    }
    return out;
}

std::string BoardPicture::PageEnd() const {
    std::string out = nets_ ? NetTable() : std::string();
    out += "<script>\n";
    out += PageScript();
    out += "</script>\n";
    out += "</body>\n</html>\n";
    return out;
}

// The names the page shows: {"n": [[net, [its pins]], ...], "p": [pin, ...]},
// by the indexes the shapes carry. Neither "<" nor "&" is left in it, so no
// name can end the element early.
std::string BoardPicture::NetTable() const {
    std::string json = "{\"n\":[";
    for (std::size_t n = 0; n < nets_->nets->nets.size(); ++n) {
        const Net& net = nets_->nets->nets[n];
        json += (n ? ",[" : "[") + JsonString(net.name) + ",[";
        for (std::size_t k = 0; k < net.pins.size(); ++k)
            json += (k ? "," : "") + std::to_string(net.pins[k]);
        json += "]]";
    }
    json += "],\"p\":[";
    for (std::size_t p = 0; p < nets_->nets->pins.size(); ++p)
        json += (p ? "," : "") + JsonString(nets_->nets->pins[p].name);
    json += "]}";
    std::string out = "<script type=\"application/json\" id=\"net-data\">";
    out.reserve(out.size() + json.size() + 16);
    for (char c : json) {
        if (c == '<') out += "\\u003c";
        else if (c == '&') out += "\\u0026";
        else out += c;
    }
    return out + "</script>\n";
}

void BoardPicture::Plan(Workers& workers, const Sink& svg, const Sink& page,
                        const std::string& title, int64_t sizeX, int64_t sizeY, FabWorks& works) {
    enum To { kSvg = 1, kPage = 2, kBoth = 3 };
    auto write = [svg, page](int to, std::string_view text) {
        if (to & kSvg) svg(text);
        if (to & kPage) page(text);
    };
    auto text = [&](int to, std::string made) {
        works.push_back({{}, [write, to, made = std::move(made)](Made&&) { write(to, made); }});
    };
    // A text made on a worker.
    auto made = [&](int to, std::function<std::string()> make) {
        works.push_back({[make = std::move(make)] {
                             return Made{make(), 0, {}};
                         },
                         [write, to](Made&& m) { write(to, m.text); }});
    };
    auto shapes = [&](int to, const Layer& layer, const ShapeNets* nets, bool apart, bool covered) {
        const std::vector<ShapeState> starts = PartStarts(workers, layer, nets, covered);
        for (std::size_t part = 0; part < starts.size(); ++part)
            made(to, [&layer, nets, apart, part, from = starts[part]] {
                return ShapesPart(layer, nets, apart, part, from);
            });
    };
    made(kSvg, [this, title] {
        std::string head;
        SvgHead(head, title);
        return head;
    });
    made(kPage, [this, title, sizeX, sizeY] {
        std::string head;
        PageHead(head, title, sizeX, sizeY);
        return head;
    });
    // The shared groups go to both files; on the page each stands in a group
    // of its own key, and the drill files share "holes".
    for (std::size_t n = 0; n < shared_.size(); ++n) {
        const bool opens = n == 0 || shared_[n - 1].key != shared_[n].key;
        const bool closes = n + 1 == shared_.size() || shared_[n + 1].key != shared_[n].key;
        if (opens) text(kPage, "<g id=\"" + shared_[n].key + "\">\n");
        if (const Layer* layer = shared_[n].layer) {
            text(kBoth, LayerGroupHead(*layer));
            shapes(kBoth, *layer, shared_[n].nets, true, true);
            text(kBoth, "</g>\n");
        } else {
            made(kBoth, [this, n] { return DrillGroup(shared_[n]); });
        }
        if (closes) text(kPage, "</g>\n");
    }
    made(kSvg, [this] {
        std::string tail;
        SvgTail(tail);
        return tail;
    });
    // The page only: the resist openings, then the problems.
    for (const auto& [role, colour, key] :
         {std::tuple{LayerRole::MaskTop, kTopResistColour, "resist-top"},
          std::tuple{LayerRole::MaskBottom, kBottomResistColour, "resist-bottom"}}) {
        const Layer* layer = Find(role);
        if (!layer) continue;
        text(kPage, "<g id=\"" + std::string(key) + "\">\n" + ResistGroupHead(*layer, colour));
        shapes(kPage, *layer, nullptr, false, false);
        text(kPage, "</g>\n</g>\n");
    }
    marksBefore_.assign(1, 0);
    for (const Finding& f : findings_)
        marksBefore_.push_back(marksBefore_.back() + 2 * f.places.size());
    text(kPage, "<g id=\"problems\">\n");
    const std::string halo = HaloWidth();
    for (std::size_t from = 0; from < marksBefore_.back(); from += kMarksInPart)
        made(kPage, [this, from, halo] { return ProblemMarks(from, from + kMarksInPart, halo); });
    text(kPage,
         "</g>\n</g>\n</svg>\n<p id=\"side\" class=\"note\" hidden>Bottom view, mirrored</p>\n"
         "<p id=\"measured\" class=\"note\" hidden></p>\n</main>\n");
    made(kPage, [this] { return PageEnd(); });
}

void BoardPicture::Write(Workers& workers, const Sink& svg, const Sink& page,
                         const std::string& title, int64_t sizeX, int64_t sizeY) {
    FabWorks works;
    Plan(workers, svg, page, title, sizeX, sizeY, works);
    RunFabWorks(workers, works);
}

}  // namespace velmora::fab
