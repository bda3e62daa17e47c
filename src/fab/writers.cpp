#include "fab/writers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>

#include "base/failure.h"
#include "base/numeric.h"
#include "base/version.h"
#include "codes/codes.h"
#include "fab/nets.h"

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
constexpr int32_t kMostCoordinate = 9999999;

[[noreturn]] void BeyondFormat(int32_t value, const Layer& layer) {
    Fail("the coordinate " + Millimetres(value) + " mm of " + layer.sourceName +
         " does not fit the 4.6 format of " + layer.fabName);
}

bool InFormat(int32_t value) { return value <= kMostCoordinate && value >= -kMostCoordinate; }

// The axis letter and the coordinate in nanometres: at most 1 + 11 + 3
// characters, and the 16 bytes PutDecimal needs behind the letter.
char* PutCoordinate(char* p, char axis, int32_t value, const Layer& layer) {
    if (!InFormat(value)) BeyondFormat(value, layer);
    *p++ = axis;
    p = PutDecimal(p, value);
    if (value != 0) {
        std::memcpy(p, "000", 3);
        p += 3;
    }
    return p;
}

template <std::size_t N>
char* PutText(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

}  // namespace

std::vector<std::size_t> ByNumber(const std::vector<Aperture>& list) {
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return list[a].number < list[b].number; });
    return order;
}

namespace {

// What the object attributes hold as a copy goes through its draws: the
// net and the pad (an index into ObjectNets::pads) of the last draw.
class HeldAttributes {
  public:
    static constexpr std::size_t kNoPad = SIZE_MAX;

    // As the draw before `first` left them.
    HeldAttributes(const ObjectNets& nets, std::size_t first) : nets_(nets) {
        const auto& pads = nets_.pads;
        next_ = static_cast<std::size_t>(
            std::lower_bound(pads.begin(), pads.end(), first,
                             [](const auto& pad, std::size_t draw) { return pad.first < draw; }) -
            pads.begin());
        if (first == 0) return;
        net_ = NetOf(first - 1);
        if (next_ > 0 && pads[next_ - 1].first == first - 1) pad_ = next_ - 1;
    }

    // The lines that make the attributes those of `draw`.
    void To(std::size_t draw, std::string& out) {
        const uint32_t net = NetOf(draw);
        std::size_t pad = kNoPad;
        if (next_ < nets_.pads.size() && nets_.pads[next_].first == draw) pad = next_++;
        if (pad_ != kNoPad && pad == kNoPad) out += "%TD.P*%\r\n%TD.C*%\r\n";
        if (net != net_) out += net == kNoNet ? std::string("%TD.N*%\r\n") : nets_.netLines[net];
        if (pad != kNoPad && pad != pad_) out += nets_.pads[pad].second;
        net_ = net;
        pad_ = pad;
    }
    // Nothing stays set past the last object.
    void End(std::string& out) const {
        if (net_ != kNoNet || pad_ != kNoPad) out += "%TD*%\r\n";
    }

  private:
    uint32_t NetOf(std::size_t draw) const {
        const uint32_t net = draw < nets_.ofDraw.size() ? nets_.ofDraw[draw] : kNoNet;
        return net < nets_.netLines.size() ? net : kNoNet;
    }

    const ObjectNets& nets_;
    std::size_t next_ = 0;  // the first pad at or after the draw to come
    uint32_t net_ = kNoNet;
    std::size_t pad_ = kNoPad;
};

}  // namespace

std::string ExactSizeText(float size) {
    std::string text = CodeText(size);
    std::size_t point = text.find('.');
    if (point == std::string::npos) return text + ".000";
    std::size_t decimals = text.size() - point - 1;
    if (decimals < 3) text.append(3 - decimals, '0');
    return text;
}

int64_t WholeMicrometres(float mm) {
    constexpr double kMost = 1073741824.0;
    return std::llround(std::clamp(static_cast<double>(mm) * 1000.0, -kMost, kMost));
}

std::string Millimetres(int64_t micrometres) {
    std::string text = micrometres < 0 ? "-" : "";
    uint64_t magnitude = static_cast<uint64_t>(micrometres < 0 ? -micrometres : micrometres);
    std::string fraction = std::to_string(magnitude % 1000);
    return text + std::to_string(magnitude / 1000) + "." + std::string(3 - fraction.size(), '0') +
           fraction;
}

void CheckGerberRange(const Layer& layer) {
    if (layer.draws.empty() || (InFormat(layer.draws.Lowest()) && InFormat(layer.draws.Highest())))
        return;
    // Which coordinate is named: the first beyond, in the order of the draws.
    for (const Draw& d : layer.draws)
        for (int32_t v : {d.x1, d.y1, d.x2, d.y2})
            if (!InFormat(v)) BeyondFormat(v, layer);
}

std::size_t GerberParts(const Layer& layer) { return layer.draws.Parts(); }

void WriteGerberPart(const Layer& layer, std::size_t part, std::string& out,
                     const ObjectNets* nets) {
    if (part == 0) {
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
    }
    const DrawList::Part draws = layer.draws.PartAt(part);
    // A draw's text takes some 30 bytes, and as many again for its net
    // attributes: room made at once, where growing the text would copy it
    // over and over into new pages. Room not written is not paged in.
    out.reserve(out.size() + draws.count * (nets ? 64 : 32));
    std::size_t current = draws.previousAperture;
    std::optional<HeldAttributes> held;
    if (nets) held.emplace(*nets, draws.before);
    std::size_t index = draws.before;
    for (const Draw& d : draws) {
        if (held) held->To(index++, out);
        if (d.aperture != current) {
            out += "D" + std::to_string(layer.apertures[d.aperture].number) + "*\r\n";
            current = d.aperture;
        }
        // A draw's blocks are made in one piece: four coordinates and two
        // operations at most, each coordinate with the space PutDecimal needs.
        char text[4 * 20 + 2 * 6];
        char* p = PutCoordinate(text, 'X', d.x1, layer);
        p = PutCoordinate(p, 'Y', d.y1, layer);
        if (d.flash) {
            p = PutText(p, "D03*\r\n");
        } else {
            p = PutText(p, "D02*\r\n");
            p = PutCoordinate(p, 'X', d.x2, layer);
            p = PutCoordinate(p, 'Y', d.y2, layer);
            p = PutText(p, "D01*\r\n");
        }
        out.append(text, p);
    }
    if (part + 1 != GerberParts(layer)) return;
    if (held) held->End(out);
    out += "M02*\r\n";
}

void WriteGerber(const Layer& layer, TextOut& to) {
    for (std::size_t part = 0; part < GerberParts(layer); ++part) {
        WriteGerberPart(layer, part, to.text());
        to.Spill();
    }
    to.Flush();
}

}  // namespace velmora::fab
