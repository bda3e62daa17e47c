#include "fab/writers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <numeric>

#include "base/failure.h"
#include "base/version.h"
#include "codes/codes.h"

namespace velmora::fab {

namespace {

// Comments of an extended Gerber file may hold neither "*" nor "%".
std::string CommentText(std::string text) {
    for (char& c : text)
        if (c == '*' || c == '%') c = '_';
    return text;
}

// Format 4.6: micrometres with three zeros appended are nanometres, lossless
// on the job's 0.001 mm grid; at most four digits before the point.
std::string Coordinate(int32_t value, const Layer& layer) {
    if (value > 9999999 || value < -9999999)
        Fail("the coordinate " + Millimetres(value) + " mm of " + layer.sourceName +
             " does not fit the 4.6 format of " + layer.fabName);
    return value == 0 ? "0" : std::to_string(value) + "000";
}

std::vector<std::size_t> ByNumber(const std::vector<Aperture>& list) {
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return list[a].number < list[b].number; });
    return order;
}

std::string Xml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string ExactSizeText(float size) {
    std::string text = CodeText(size);
    std::size_t point = text.find('.');
    if (point == std::string::npos) return text + ".000";
    std::size_t decimals = text.size() - point - 1;
    if (decimals < 3) text.append(3 - decimals, '0');
    return text;
}

std::string Millimetres(int64_t micrometres) {
    std::string text = micrometres < 0 ? "-" : "";
    uint64_t magnitude = static_cast<uint64_t>(micrometres < 0 ? -micrometres : micrometres);
    std::string fraction = std::to_string(magnitude % 1000);
    return text + std::to_string(magnitude / 1000) + "." + std::string(3 - fraction.size(), '0') +
           fraction;
}

std::string GerberText(const Layer& layer) {
    std::string out;
    out += "G04 Velmora " + std::string(kVersion) + " fab-ready copy*\r\n";
    out += "G04 " + CommentText(layer.title + ", from " + layer.sourceName) + "*\r\n";
    // Nothing here changes from run to run: the same job gives the same bytes.
    out += "%TF.GenerationSoftware,Velmora,Velmora," + std::string(kVersion) + "*%\r\n";
    out += "%TF.SameCoordinates*%\r\n";
    out += "%TF.FileFunction," + layer.fileFunction + "*%\r\n";
    out += "%TF.FilePolarity," + layer.polarity + "*%\r\n";
    out += "%FSLAX46Y46*%\r\n%MOMM*%\r\n%LPD*%\r\n";
    // An aperture attribute holds for every aperture defined after it, until
    // it is changed or deleted.
    std::string function;
    for (std::size_t n : ByNumber(layer.apertures)) {
        const Aperture& a = layer.apertures[n];
        if (a.function != function) {
            out += a.function.empty() ? std::string("%TD.AperFunction*%\r\n")
                                      : "%TA.AperFunction," + a.function + "*%\r\n";
            function = a.function;
        }
        out += "%ADD" + std::to_string(a.number) + "C," + ExactSizeText(a.size) + "*%\r\n";
    }
    if (!function.empty()) out += "%TD.AperFunction*%\r\n";
    out += "G01*\r\n";
    std::size_t current = SIZE_MAX;
    for (const Draw& d : layer.draws) {
        if (d.aperture != current) {
            out += "D" + std::to_string(layer.apertures[d.aperture].number) + "*\r\n";
            current = d.aperture;
        }
        out += "X" + Coordinate(d.x1, layer) + "Y" + Coordinate(d.y1, layer);
        if (d.flash) {
            out += "D03*\r\n";
            continue;
        }
        out += "D02*\r\nX" + Coordinate(d.x2, layer) + "Y" + Coordinate(d.y2, layer) + "D01*\r\n";
    }
    out += "M02*\r\n";
    return out;
}

std::string ExcellonText(const DrillFile& drill) {
    std::string out = "M48\r\n";
    out += "; Velmora " + std::string(kVersion) +
           " fab-ready copy: " + (drill.plated ? "plated" : "non-plated") + " holes, from " +
           drill.sourceName + "\r\n";
    out += drill.plated ? "; #@! TF.FileFunction,Plated,1,2,PTH\r\n"
                        : "; #@! TF.FileFunction,NonPlated,1,2,NPTH\r\n";
    out += "FMAT,2\r\nMETRIC\r\n";
    for (std::size_t n : ByNumber(drill.tools)) {
        const Aperture& t = drill.tools[n];
        out += "T" + std::to_string(t.number) + "C" + ExactSizeText(t.size) + "\r\n";
    }
    out += "%\r\nG90\r\nG05\r\n";
    std::size_t current = SIZE_MAX;
    for (const Hole& h : drill.holes) {
        if (h.tool != current) {
            out += "T" + std::to_string(drill.tools[h.tool].number) + "\r\n";
            current = h.tool;
        }
        out += "X" + Millimetres(h.x) + "Y" + Millimetres(h.y) + "\r\n";
    }
    out += "M30\r\n";
    return out;
}

namespace {

// The plot's y axis points up, the picture's down.
std::string SvgX(int64_t x) { return Millimetres(x); }
std::string SvgY(int64_t y) { return Millimetres(-y); }

// Extent of everything drawn, apertures included, in micrometres.
struct Extent {
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;

    void Cover(int64_t x, int64_t y, float size) {
        int64_t r = static_cast<int64_t>(size * 500.0f) + 1;
        minX = std::min(minX, x - r);
        maxX = std::max(maxX, x + r);
        minY = std::min(minY, y - r);
        maxY = std::max(maxY, y + r);
    }
};

Extent PictureExtent(const std::vector<const Layer*>& layers,
                     const std::vector<const DrillFile*>& drills,
                     const std::vector<Mark>& leftOut) {
    Extent e;
    for (const Layer* layer : layers) {
        for (const Draw& d : layer->draws) {
            float size = layer->apertures[d.aperture].size;
            e.Cover(d.x1, d.y1, size);
            if (!d.flash) e.Cover(d.x2, d.y2, size);
        }
    }
    for (const DrillFile* drill : drills)
        for (const Hole& h : drill->holes) e.Cover(h.x, h.y, drill->tools[h.tool].size);
    for (const Mark& m : leftOut) {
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

// Bottom copper blue, top copper red, everything else (the outline) yellow.
std::string LayerGroup(const Layer& layer) {
    const char* colour = "#e8d44d";
    const char* extra = "";
    switch (layer.role) {
        case LayerRole::CopperBottom:
            colour = "#3f7fe0";
            extra = " opacity=\"0.85\"";
            break;
        case LayerRole::CopperTop:
            colour = "#e0523f";
            extra = " opacity=\"0.7\"";
            break;
        default:
            break;
    }
    std::string out = "<g id=\"" + Xml(layer.fabName) + "\" fill=\"" + colour + "\" stroke=\"" +
                      colour + "\" stroke-linecap=\"round\"" + extra + ">\n";
    for (const Draw& d : layer.draws) {
        const float size = layer.apertures[d.aperture].size;
        if (d.flash) {
            out += "<circle cx=\"" + SvgX(d.x1) + "\" cy=\"" + SvgY(d.y1) + "\" r=\"" +
                   CodeText(size / 2) + "\" stroke=\"none\"/>\n";
        } else {
            out += "<line x1=\"" + SvgX(d.x1) + "\" y1=\"" + SvgY(d.y1) + "\" x2=\"" + SvgX(d.x2) +
                   "\" y2=\"" + SvgY(d.y2) + "\" stroke-width=\"" + ExactSizeText(size) + "\"/>\n";
        }
    }
    return out + "</g>\n";
}

// Holes black; non-plated ones with a white rim.
std::string DrillGroup(const DrillFile& drill) {
    std::string out = "<g id=\"" + Xml(drill.fabName) + "\" fill=\"#101010\"" +
                      (drill.plated ? "" : " stroke=\"#f4f4f4\" stroke-width=\"0.1\"") + ">\n";
    for (const Hole& h : drill.holes)
        out += "<circle cx=\"" + SvgX(h.x) + "\" cy=\"" + SvgY(h.y) + "\" r=\"" +
               CodeText(drill.tools[h.tool].size / 2) + "\"/>\n";
    return out + "</g>\n";
}

std::string LeftOutGroup(const std::vector<Mark>& leftOut) {
    std::string out =
        "<g id=\"left-out\" fill=\"none\" stroke=\"#ff30ff\" stroke-width=\"0.15\" "
        "stroke-dasharray=\"0.4 0.25\">\n";
    for (const Mark& m : leftOut) {
        if (m.point)
            out += "<circle cx=\"" + SvgX(m.x1) + "\" cy=\"" + SvgY(m.y1) + "\" r=\"0.5\"/>\n";
        else
            out += "<line x1=\"" + SvgX(m.x1) + "\" y1=\"" + SvgY(m.y1) + "\" x2=\"" + SvgX(m.x2) +
                   "\" y2=\"" + SvgY(m.y2) + "\"/>\n";
    }
    return out + "</g>\n";
}

}  // namespace

std::string PreviewSvg(const std::string& title, const std::vector<const Layer*>& layers,
                       const std::vector<const DrillFile*>& drills,
                       const std::vector<Mark>& leftOut) {
    const Extent e = PictureExtent(layers, drills, leftOut);
    const std::string width = Millimetres(e.maxX - e.minX), height = Millimetres(e.maxY - e.minY);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "mm\" height=\"" +
           height + "mm\" viewBox=\"" + SvgX(e.minX) + " " + SvgY(e.maxY) + " " + width + " " +
           height + "\">\n";
    out += "<title>" + Xml(title) + "</title>\n";
    out += "<rect x=\"" + SvgX(e.minX) + "\" y=\"" + SvgY(e.maxY) + "\" width=\"" + width +
           "\" height=\"" + height + "\" fill=\"#1d3b2a\"/>\n";
    for (const Layer* layer : layers) out += LayerGroup(*layer);
    for (const DrillFile* drill : drills) out += DrillGroup(*drill);
    if (!leftOut.empty()) out += LeftOutGroup(leftOut);
    out += "</svg>\n";
    return out;
}

}  // namespace velmora::fab
