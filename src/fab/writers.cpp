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

// Format 4.3: at most seven digits.
std::string Coordinate(int32_t value, const Layer& layer) {
    if (value > 9999999 || value < -9999999)
        Fail("the coordinate " + Millimetres(value) + " mm of " + layer.sourceName +
             " does not fit the 4.3 format of " + layer.fabName);
    return std::to_string(value);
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
    out += "%FSLAX43Y43*%\r\n%MOMM*%\r\n%LPD*%\r\n";
    for (std::size_t n : ByNumber(layer.apertures)) {
        const Aperture& a = layer.apertures[n];
        out += "%ADD" + std::to_string(a.number) + "C," + ExactSizeText(a.size) + "*%\r\n";
    }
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

std::string PreviewSvg(const std::string& title, const std::vector<const Layer*>& layers,
                       const std::vector<const DrillFile*>& drills,
                       const std::vector<Mark>& leftOut) {
    // Extent of everything drawn, apertures included, in micrometres.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    auto cover = [&](int64_t x, int64_t y, float size) {
        int64_t r = static_cast<int64_t>(size * 500.0f) + 1;
        minX = std::min(minX, x - r);
        maxX = std::max(maxX, x + r);
        minY = std::min(minY, y - r);
        maxY = std::max(maxY, y + r);
    };
    for (const Layer* layer : layers) {
        for (const Draw& d : layer->draws) {
            float size = layer->apertures[d.aperture].size;
            cover(d.x1, d.y1, size);
            if (!d.flash) cover(d.x2, d.y2, size);
        }
    }
    for (const DrillFile* drill : drills)
        for (const Hole& h : drill->holes) cover(h.x, h.y, drill->tools[h.tool].size);
    for (const Mark& m : leftOut) {
        cover(m.x1, m.y1, 1);
        if (!m.point) cover(m.x2, m.y2, 1);
    }
    if (minX > maxX) minX = maxX = minY = maxY = 0;
    const int64_t border = 1000;
    minX -= border;
    minY -= border;
    maxX += border;
    maxY += border;
    // The plot's y axis points up, the picture's down.
    auto X = [](int64_t x) { return Millimetres(x); };
    auto Y = [](int64_t y) { return Millimetres(-y); };
    std::string width = Millimetres(maxX - minX), height = Millimetres(maxY - minY);

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "mm\" height=\"" +
           height + "mm\" viewBox=\"" + X(minX) + " " + Y(maxY) + " " + width + " " + height +
           "\">\n";
    out += "<title>" + Xml(title) + "</title>\n";
    out += "<rect x=\"" + X(minX) + "\" y=\"" + Y(maxY) + "\" width=\"" + width + "\" height=\"" +
           height + "\" fill=\"#1d3b2a\"/>\n";
    for (const Layer* layer : layers) {
        const char* colour = "#e8d44d";
        const char* extra = "";
        switch (layer->role) {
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
        out += "<g id=\"" + Xml(layer->fabName) + "\" fill=\"" + colour + "\" stroke=\"" + colour +
               "\" stroke-linecap=\"round\"" + extra + ">\n";
        for (const Draw& d : layer->draws) {
            std::string size = ExactSizeText(layer->apertures[d.aperture].size);
            if (d.flash) {
                out += "<circle cx=\"" + X(d.x1) + "\" cy=\"" + Y(d.y1) + "\" r=\"" +
                       CodeText(layer->apertures[d.aperture].size / 2) + "\" stroke=\"none\"/>\n";
            } else {
                out += "<line x1=\"" + X(d.x1) + "\" y1=\"" + Y(d.y1) + "\" x2=\"" + X(d.x2) +
                       "\" y2=\"" + Y(d.y2) + "\" stroke-width=\"" + size + "\"/>\n";
            }
        }
        out += "</g>\n";
    }
    for (const DrillFile* drill : drills) {
        out += "<g id=\"" + Xml(drill->fabName) + "\" fill=\"#101010\"" +
               (drill->plated ? "" : " stroke=\"#f4f4f4\" stroke-width=\"0.1\"") + ">\n";
        for (const Hole& h : drill->holes)
            out += "<circle cx=\"" + X(h.x) + "\" cy=\"" + Y(h.y) + "\" r=\"" +
                   CodeText(drill->tools[h.tool].size / 2) + "\"/>\n";
        out += "</g>\n";
    }
    if (!leftOut.empty()) {
        out +=
            "<g id=\"left-out\" fill=\"none\" stroke=\"#ff30ff\" stroke-width=\"0.15\" "
            "stroke-dasharray=\"0.4 0.25\">\n";
        for (const Mark& m : leftOut) {
            if (m.point)
                out += "<circle cx=\"" + X(m.x1) + "\" cy=\"" + Y(m.y1) + "\" r=\"0.5\"/>\n";
            else
                out += "<line x1=\"" + X(m.x1) + "\" y1=\"" + Y(m.y1) + "\" x2=\"" + X(m.x2) +
                       "\" y2=\"" + Y(m.y2) + "\"/>\n";
        }
        out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
}

}  // namespace velmora::fab
