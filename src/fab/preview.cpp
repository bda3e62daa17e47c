#include "fab/preview.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <tuple>

#include "codes/codes.h"
#include "fab/format_text.h"
#include "fab/preview/assets.h"
#include "fab/writers.h"

namespace velmora::fab {

namespace {

// The plot's y axis points up, the picture's down.
std::string SvgX(int64_t x) { return Millimetres(x); }
std::string SvgY(int64_t y) { return Millimetres(-y); }

// Bottom copper blue, top copper red, everything else (the outline) yellow.
constexpr const char* kBottomColour = "#3f7fe0";
constexpr const char* kTopColour = "#e0523f";
constexpr const char* kOutlineColour = "#e8d44d";
constexpr const char* kBoardColour = "#1d3b2a";
constexpr const char* kHoleColour = "#101010";
constexpr const char* kRimColour = "#f4f4f4";
constexpr const char* kLeftOutColour = "#ff30ff";
// The page only: resist openings as rings of their side's lighter colour.
constexpr const char* kBottomResistColour = "#a8ccff";
constexpr const char* kTopResistColour = "#ffc0a8";

// Micrometres as millimetres in the fewest characters: 438380 gives 438.38,
// -2000 gives -2. The drawings are most of a preview's size. `p` has room
// for kNumberRoom characters.
constexpr std::size_t kNumberRoom = 24;
char* PutMillimetres(char* p, int64_t micrometres) {
    uint64_t magnitude = static_cast<uint64_t>(micrometres);
    if (micrometres < 0) {
        *p++ = '-';
        magnitude = 0 - magnitude;
    }
    p = std::to_chars(p, p + kNumberRoom - 6, magnitude / 1000).ptr;
    if (unsigned rest = static_cast<unsigned>(magnitude % 1000)) {
        *p++ = '.';
        for (unsigned unit = 100; rest != 0; unit /= 10) {
            *p++ = static_cast<char>('0' + rest / unit);
            rest %= unit;
        }
    }
    return p;
}

// SVG's y axis points down, the board's up.
char* PutX(char* p, int64_t x) { return PutMillimetres(p, x); }
char* PutY(char* p, int64_t y) { return PutMillimetres(p, -y); }

void PutX(std::string& out, int64_t x) {
    char text[kNumberRoom];
    out.append(text, PutX(text, x));
}
void PutY(std::string& out, int64_t y) {
    char text[kNumberRoom];
    out.append(text, PutY(text, y));
}

void PutCircle(std::string& out, int64_t x, int64_t y, const std::string& radius) {
    out += "<circle cx=\"";
    PutX(out, x);
    out += "\" cy=\"";
    PutY(out, y);
    out += "\" r=\"";
    out += radius;
    out += "\"/>\n";
}

// Draws a layer's flashes as circles and its strokes as paths, in file
// order: a path runs as long as its strokes share an aperture, up to a few
// thousand, so that no attribute grows without bound; each stroke is a
// subpath, a vertical or horizontal one in its short form. With `apart`, the
// flashes stand in groups without stroke and the strokes in groups without
// fill, as lines are drawn: a path's subpaths would otherwise fill between
// their ends.
class ShapeWriter {
  public:
    ShapeWriter(const Layer& layer, bool apart) : apart_(apart) {
        for (const Aperture& a : layer.apertures) {
            radii_.push_back(CodeText(a.size / 2));
            widths_.push_back(ExactSizeText(a.size));
        }
    }

    void Add(const Draw& d, std::string& out) {
        if (d.flash) {
            EndPath(out);
            Kind(out, Shape::Flash);
            return PutCircle(out, d.x1, d.y1, radii_[d.aperture]);
        }
        Kind(out, Shape::Stroke);
        if (inPath_ && (d.aperture != aperture_ || strokes_ == kPerPath)) EndPath(out);
        if (!inPath_) {
            out += "<path stroke-width=\"";
            out += widths_[d.aperture];
            out += "\" d=\"";
            inPath_ = true;
            aperture_ = d.aperture;
            strokes_ = 0;
        }
        ++strokes_;
        // A stroke is made in one piece: four numbers and their letters at most.
        char text[4 * (kNumberRoom + 1)];
        char* p = text;
        *p++ = 'M';
        p = PutX(p, d.x1);
        *p++ = ' ';
        p = PutY(p, d.y1);
        if (d.x2 == d.x1 && d.y2 != d.y1) {
            *p++ = 'V';
            p = PutY(p, d.y2);
        } else if (d.y2 == d.y1 && d.x2 != d.x1) {
            *p++ = 'H';
            p = PutX(p, d.x2);
        } else {
            *p++ = 'L';
            p = PutX(p, d.x2);
            *p++ = ' ';
            p = PutY(p, d.y2);
        }
        out.append(text, p);
    }

    void Finish(std::string& out) {
        EndPath(out);
        if (apart_ && kind_ != Shape::None) out += "</g>\n";
        kind_ = Shape::None;
    }

  private:
    enum class Shape { None, Flash, Stroke };
    static constexpr std::size_t kPerPath = 4096;

    void EndPath(std::string& out) {
        if (!inPath_) return;
        out += "\"/>\n";
        inPath_ = false;
    }
    void Kind(std::string& out, Shape shape) {
        if (shape == kind_) return;
        if (apart_) {
            if (kind_ != Shape::None) out += "</g>\n";
            out += shape == Shape::Flash ? "<g stroke=\"none\">\n" : "<g fill=\"none\">\n";
        }
        kind_ = shape;
    }

    const bool apart_;
    std::vector<std::string> radii_, widths_;
    Shape kind_ = Shape::None;
    bool inPath_ = false;
    std::size_t aperture_ = 0;
    std::size_t strokes_ = 0;
};

void WriteShapes(const Layer& layer, bool apart, TextOut& out) {
    ShapeWriter shapes(layer, apart);
    for (const Draw& d : layer.draws) {
        shapes.Add(d, out.text());
        out.Spill();
    }
    shapes.Finish(out.text());
}

void WriteLayerGroup(const Layer& layer, TextOut& out) {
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
    out.text() += "<g id=\"" + MarkupText(layer.fabName) + "\" fill=\"" + colour + "\" stroke=\"" +
                  colour + "\" stroke-linecap=\"round\"" + extra + ">\n";
    WriteShapes(layer, true, out);
    out.Write("</g>\n");
}

// Holes black; non-plated ones with a white rim.
void WriteDrillGroup(const DrillFile& drill, TextOut& out) {
    out.text() +=
        "<g id=\"" + MarkupText(drill.fabName) + "\" fill=\"" + kHoleColour + "\"" +
        (drill.plated ? "" : " stroke=\"" + std::string(kRimColour) + "\" stroke-width=\"0.1\"") +
        ">\n";
    std::vector<std::string> radii;
    for (const Aperture& tool : drill.tools) radii.push_back(CodeText(tool.size / 2));
    for (const Hole& h : drill.holes) {
        PutCircle(out.text(), h.x, h.y, radii[h.tool]);
        out.Spill();
    }
    out.Write("</g>\n");
}

// A resist file flashes an opening per land: drawn as a ring, so the copper
// under it stays visible; its strokes keep their own width.
void WriteResistGroup(const Layer& layer, const char* colour, TextOut& out) {
    out.text() += "<g id=\"" + MarkupText(layer.fabName) + "\" fill=\"none\" stroke=\"" + colour +
                  "\" stroke-width=\"0.08\">\n";
    WriteShapes(layer, false, out);
    out.Write("</g>\n");
}

std::string MarkShape(const Mark& m, const std::string& radius, const std::string& attributes) {
    if (m.point)
        return "<circle cx=\"" + SvgX(m.x1) + "\" cy=\"" + SvgY(m.y1) + "\" r=\"" + radius + "\"" +
               attributes + "/>\n";
    return "<line x1=\"" + SvgX(m.x1) + "\" y1=\"" + SvgY(m.y1) + "\" x2=\"" + SvgX(m.x2) +
           "\" y2=\"" + SvgY(m.y2) + "\"" + attributes + "/>\n";
}

std::string LeftOutGroup(const std::vector<Finding>& findings) {
    std::string out = "<g id=\"left-out\" fill=\"none\" stroke=\"" + std::string(kLeftOutColour) +
                      "\" stroke-width=\"0.15\" stroke-dasharray=\"0.4 0.25\">\n";
    for (const Finding& f : findings)
        if (f.leftOut)
            for (const Mark& m : f.places) out += MarkShape(m, "0.5", "");
    return out + "</g>\n";
}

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

void BoardPicture::Extent::Cover(int64_t x, int64_t y, float size) {
    int64_t r = static_cast<int64_t>(size * 500.0f) + 1;
    minX = std::min(minX, x - r);
    maxX = std::max(maxX, x + r);
    minY = std::min(minY, y - r);
    maxY = std::max(maxY, y + r);
}

const Layer* BoardPicture::Find(LayerRole role) const {
    for (const Layer* layer : layers_)
        if (layer->role == role) return layer;
    return nullptr;
}

BoardPicture::BoardPicture(const std::vector<const Layer*>& layers,
                           const std::vector<const DrillFile*>& drills,
                           const std::vector<Finding>& findings)
    : layers_(layers), drills_(drills), findings_(findings) {
    // What the SVG draws sets the extent, a border of 1 mm around it; the
    // page, which draws the resist openings too, keeps it.
    for (LayerRole role : {LayerRole::CopperBottom, LayerRole::CopperTop, LayerRole::Outline}) {
        const Layer* layer = Find(role);
        if (!layer) continue;
        for (const Draw& d : layer->draws) {
            float size = layer->apertures[d.aperture].size;
            extent_.Cover(d.x1, d.y1, size);
            if (!d.flash) extent_.Cover(d.x2, d.y2, size);
        }
        shared_.push_back({layer, nullptr,
                           role == LayerRole::CopperBottom ? "copper-bottom"
                           : role == LayerRole::CopperTop  ? "copper-top"
                                                           : "outline"});
    }
    for (const DrillFile* drill : drills_) {
        for (const Hole& h : drill->holes) extent_.Cover(h.x, h.y, drill->tools[h.tool].size);
        shared_.push_back({nullptr, drill, "holes"});
    }
    for (const Finding& f : findings_)
        if (f.leftOut)
            for (const Mark& m : f.places) {
                extent_.Cover(m.x1, m.y1, 1);
                if (!m.point) extent_.Cover(m.x2, m.y2, 1);
            }
    if (extent_.minX > extent_.maxX) extent_.minX = extent_.maxX = extent_.minY = extent_.maxY = 0;
    const int64_t border = 1000;
    extent_.minX -= border;
    extent_.minY -= border;
    extent_.maxX += border;
    extent_.maxY += border;
}

void BoardPicture::SvgHead(std::string& out, const std::string& title) const {
    const Extent& e = extent_;
    const std::string width = Millimetres(e.maxX - e.minX), height = Millimetres(e.maxY - e.minY);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "mm\" height=\"" +
           height + "mm\" viewBox=\"" + SvgX(e.minX) + " " + SvgY(e.maxY) + " " + width + " " +
           height + "\">\n";
    out += "<title>" + MarkupText(title) + "</title>\n";
    out += "<rect x=\"" + SvgX(e.minX) + "\" y=\"" + SvgY(e.maxY) + "\" width=\"" + width +
           "\" height=\"" + height + "\" fill=\"" + kBoardColour + "\"/>\n";
}

void BoardPicture::SvgTail(std::string& out) const {
    bool leftOut = false;
    for (const Finding& f : findings_) leftOut = leftOut || (f.leftOut && !f.places.empty());
    out += std::string(leftOut ? LeftOutGroup(findings_) : "") + "</svg>\n";
}

void BoardPicture::PageHead(std::string& out, const std::string& title, int64_t sizeX,
                            int64_t sizeY) const {
    const Extent& e = extent_;
    const std::string width = Millimetres(e.maxX - e.minX), height = Millimetres(e.maxY - e.minY);
    const Layer* resistBottom = Find(LayerRole::MaskBottom);
    const Layer* resistTop = Find(LayerRole::MaskTop);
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
    if (resistTop)
        toggles.push_back({"resist-top", "Top solder resist openings",
                           std::string("border-color:") + kTopResistColour, true,
                           resistTop->fabName});
    if (resistBottom)
        toggles.push_back({"resist-bottom", "Bottom solder resist openings",
                           std::string("border-color:") + kBottomResistColour, true,
                           resistBottom->fabName});
    std::string holeFiles;
    for (const DrillFile* d : drills_)
        if (!d->holes.empty()) holeFiles += (holeFiles.empty() ? "" : ", ") + d->fabName;
    toggles.push_back({"holes", "Holes, non-plated with a white rim",
                       std::string("background:") + kHoleColour + ";border-color:" + kRimColour,
                       false, holeFiles});
    if (Find(LayerRole::Outline))
        toggles.push_back({"outline", "Board outline", std::string("background:") + kOutlineColour,
                           false, fileOf(LayerRole::Outline)});
    toggles.push_back({"problems", "Problems, marked in magenta",
                       std::string("border-color:") + kLeftOutColour, true, ""});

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
    out += "</style>\n</head>\n<body>\n<aside id=\"panel\">\n<h1>" + MarkupText(title) +
           "</h1>\n<p id=\"size\">Board " + Millimetres(sizeX) + " &#215; " + Millimetres(sizeY) +
           " mm</p>\n<h2>Layers</h2>\n<div id=\"layers\">\n";
    for (const Toggle& t : toggles) out += ToggleRow(t);
    out +=
        "</div>\n<div id=\"zoom\"><button id=\"zoom-in\" type=\"button\" title=\"Zoom "
        "in\">+</button>"
        "<button id=\"zoom-out\" type=\"button\" title=\"Zoom out\">&#8722;</button>"
        "<button id=\"zoom-fit\" type=\"button\" title=\"Fit the board to the window\">Fit</button>"
        "</div>\n<p class=\"file\">Wheel or buttons to zoom, drag to pan.</p>\n";
    out +=
        "<h2>Problems (" + std::to_string(findings_.size()) + ")</h2>\n<ol id=\"problem-list\">\n";
    for (std::size_t n = 0; n < findings_.size(); ++n) {
        const Finding& f = findings_[n];
        out += f.places.empty() ? std::string("<li>")
                                : "<li data-problem=\"" + std::to_string(n) + "\" tabindex=\"0\">";
        out += MarkupText(f.text) + "</li>\n";
    }
    if (findings_.empty()) out += "<li class=\"none\">none</li>\n";
    out +=
        "</ol>\n</aside>\n<main id=\"view\">\n<svg id=\"board\" "
        "xmlns=\"http://www.w3.org/2000/svg\" "
        "viewBox=\"" +
        SvgX(e.minX) + " " + SvgY(e.maxY) + " " + width + " " + height +
        "\" preserveAspectRatio=\"xMidYMid meet\">\n<rect x=\"" + SvgX(e.minX) + "\" y=\"" +
        SvgY(e.maxY) + "\" width=\"" + width + "\" height=\"" + height + "\" fill=\"" +
        kBoardColour + "\"/>\n";
}

void BoardPicture::PageTail(TextOut& page) const {
    const Layer* resistBottom = Find(LayerRole::MaskBottom);
    const Layer* resistTop = Find(LayerRole::MaskTop);
    for (const auto& [layer, colour, key] :
         {std::tuple{resistTop, kTopResistColour, "resist-top"},
          std::tuple{resistBottom, kBottomResistColour, "resist-bottom"}}) {
        if (!layer) continue;
        page.Write("<g id=\"" + std::string(key) + "\">\n");
        WriteResistGroup(*layer, colour, page);
        page.Write("</g>\n");
    }

    // A problem's mark, and a halo around it that shows while its entry is picked,
    // large enough to find on the whole board.
    const Extent& e = extent_;
    const int64_t span = std::max(e.maxX - e.minX, e.maxY - e.minY);
    const std::string halo = Millimetres(std::max<int64_t>(1500, span / 40));
    std::string& out = page.text();
    out += "<g id=\"problems\">\n";
    for (std::size_t n = 0; n < findings_.size(); ++n) {
        const Finding& f = findings_[n];
        if (f.places.empty()) continue;
        out += "<g id=\"problem-" + std::to_string(n) + "\">\n";
        for (const Mark& m : f.places)
            out += MarkShape(m, halo,
                             m.point ? " class=\"halo\""
                                     : " class=\"halo\" style=\"stroke-width:" + halo + "\"");
        for (const Mark& m : f.places) out += MarkShape(m, "0.6", " class=\"mark\"");
        out += "</g>\n";
        page.Spill();
    }
    out += "</g>\n</svg>\n</main>\n";
    out += "<script>\n";
    out += PageScript();
    out += "</script>\n";
    out += "</body>\n</html>\n";
}

void BoardPicture::Write(TextOut& svg, TextOut& page, const std::string& title, int64_t sizeX,
                         int64_t sizeY) const {
    SvgHead(svg.text(), title);
    PageHead(page.text(), title, sizeX, sizeY);
    // The shared groups go to both files; on the page each stands in a group
    // of its own key, and the drill files share "holes".
    TextOut both([&](std::string_view piece) {
        svg.Write(piece);
        page.Write(piece);
    });
    for (std::size_t n = 0; n < shared_.size(); ++n) {
        const bool opens = n == 0 || shared_[n - 1].key != shared_[n].key;
        const bool closes = n + 1 == shared_.size() || shared_[n + 1].key != shared_[n].key;
        if (opens) {
            both.Flush();
            page.Write("<g id=\"" + shared_[n].key + "\">\n");
        }
        if (shared_[n].layer)
            WriteLayerGroup(*shared_[n].layer, both);
        else
            WriteDrillGroup(*shared_[n].drill, both);
        if (closes) {
            both.Flush();
            page.Write("</g>\n");
        }
    }
    both.Flush();
    SvgTail(svg.text());
    svg.Flush();
    PageTail(page);
    page.Flush();
}

}  // namespace velmora::fab
