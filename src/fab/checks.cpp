#include "fab/checks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "fab/finds.h"
#include "fab/writers.h"

namespace velmora::fab {

namespace {

Mark Point(int32_t x, int32_t y) { return PointMark(x, y); }
Mark Stroke(const Draw& d) { return StrokeMark(d.x1, d.y1, d.x2, d.y2); }

uint64_t Key(int64_t x, int64_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

// Half of `twice` micrometres in mm, its sign kept: -1 is "-0.0005".
std::string HalfMicrometres(int64_t twice) {
    const int64_t size = twice < 0 ? -twice : twice;
    return (twice < 0 ? "-" : "") + Millimetres(size / 2) + (size % 2 ? "5" : "");
}

void CheckOverlaps(const CheckInput& in, std::vector<Finding>& out) {
    struct Drilled {
        const DrillFile* file;
        int64_t x, y, r;  // micrometres
    };
    std::vector<Drilled> all;
    std::vector<int64_t> diameters;
    for (const DrillFile* drill : in.drills)
        for (const Hole& h : drill->holes) {
            const int64_t d = WholeMicrometres(drill->tools[h.tool].size);
            all.push_back({drill, h.x, h.y, d / 2});
            diameters.push_back(d);
        }
    if (all.empty()) return;
    // The grid's cell is the diameter that 99 in 100 holes do not pass: two
    // such holes that touch share a cell or lie in neighbouring ones. The few
    // larger holes are compared with every hole, so that one oversized tool
    // cannot put the whole board into one cell.
    const std::size_t at = diameters.size() * 99 / 100;
    std::nth_element(diameters.begin(), diameters.begin() + static_cast<std::ptrdiff_t>(at),
                     diameters.end());
    const int64_t side = std::max<int64_t>(1, diameters[at]);
    auto cell = [&](int64_t v) { return v >= 0 ? v / side : -((-v - 1) / side) - 1; };
    // A pair is counted up to a million times; past that the count says "more than".
    constexpr std::size_t kCounted = 1000000;
    std::size_t found = 0;
    Finds finds(out, "drill holes overlap or touch");
    auto compare = [&](const Drilled& a, const Drilled& b) {
        // |e| <= reach <= 2^31 before the squares: they stay inside 64 bits unsigned.
        const int64_t ex = a.x - b.x, ey = a.y - b.y, reach = a.r + b.r;
        if (ex > reach || -ex > reach || ey > reach || -ey > reach) return;
        const auto ux = static_cast<uint64_t>(ex < 0 ? -ex : ex);
        const auto uy = static_cast<uint64_t>(ey < 0 ? -ey : ey);
        const auto ur = static_cast<uint64_t>(reach < 0 ? 0 : reach);
        if (ux * ux + uy * uy > ur * ur) return;
        ++found;
        const auto ax = static_cast<int32_t>(a.x), ay = static_cast<int32_t>(a.y);
        const auto bx = static_cast<int32_t>(b.x), by = static_cast<int32_t>(b.y);
        finds.Add({Point(bx, by), Point(ax, ay)}, [&] {
            return b.file->fabName + " hole at " + At(bx, by) + " and " + a.file->fabName +
                   " hole at " + At(ax, ay);
        });
    };
    std::unordered_map<uint64_t, std::vector<std::size_t>> cells;
    std::vector<std::size_t> large;  // holes wider than a cell
    for (std::size_t n = 0; n < all.size() && found < kCounted; ++n) {
        const Drilled& a = all[n];
        for (std::size_t m : large) compare(a, all[m]);
        const bool wide = 2 * a.r > side;
        if (wide) {
            // A wide hole meets every hole before it that it may reach.
            for (std::size_t m = 0; m < n; ++m)
                if (2 * all[m].r <= side) compare(a, all[m]);
            large.push_back(n);
            continue;
        }
        const int64_t cx = cell(a.x), cy = cell(a.y);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto near = cells.find(Key(cx + dx, cy + dy));
                if (near == cells.end()) continue;
                for (std::size_t m : near->second) compare(a, all[m]);
            }
        cells[Key(cx, cy)].push_back(n);
    }
    if (found >= kCounted) finds.Add({}, [&] {
        return "and more: the check stopped counting at " + std::to_string(kCounted);
    });
}

void CheckLimits(const CheckInput& in, std::vector<Finding>& out) {
    {
        Finds finds(out, "track narrower than " + ExactSizeText(in.minTrack) + " mm");
        for (const Layer* layer : in.copper) {
            // One walk of the layer: the strokes of each aperture and the first of them.
            std::vector<std::size_t> counts(layer->apertures.size());
            std::vector<Draw> firsts(layer->apertures.size());
            for (const Draw& d : layer->draws)
                if (!d.flash && counts[d.aperture]++ == 0) firsts[d.aperture] = d;
            for (std::size_t n = 0; n < layer->apertures.size(); ++n) {
                const Aperture& a = layer->apertures[n];
                if (!(WholeMicrometres(a.size) < WholeMicrometres(in.minTrack)) || counts[n] == 0)
                    continue;
                const std::size_t count = counts[n];
                const Draw& first = firsts[n];
                finds.Add({Stroke(first)}, [&] {
                    return layer->fabName + ": D" + std::to_string(a.number) + " " +
                           ExactSizeText(a.size) + " mm, " + std::to_string(count) +
                           (count == 1 ? " stroke" : " strokes") + ", the first from " +
                           At(first.x1, first.y1) + " to " + At(first.x2, first.y2);
                });
            }
        }
    }
    {
        Finds finds(out, "drill smaller than " + ExactSizeText(in.minDrill) + " mm");
        for (const DrillFile* drill : in.drills)
            for (std::size_t n = 0; n < drill->tools.size(); ++n) {
                const Aperture& t = drill->tools[n];
                if (!(WholeMicrometres(t.size) < WholeMicrometres(in.minDrill))) continue;
                std::size_t count = 0;
                const Hole* first = nullptr;
                for (const Hole& h : drill->holes)
                    if (h.tool == n && count++ == 0) first = &h;
                if (!first) continue;
                finds.Add({Point(first->x, first->y)}, [&] {
                    return drill->fabName + ": T" + std::to_string(t.number) + " " +
                           ExactSizeText(t.size) + " mm, " + std::to_string(count) +
                           (count == 1 ? " hole" : " holes") + ", the first at " +
                           At(first->x, first->y);
                });
            }
    }
    {
        Finds finds(out, "annular ring narrower than " + ExactSizeText(in.minRing) + " mm");
        for (const CheckInput::Ring& r : in.rings) {
            // Micrometres, so that a ring exactly at the limit passes.
            const int64_t twice = WholeMicrometres(r.land) - WholeMicrometres(r.drill);
            if (!(twice < 2 * WholeMicrometres(in.minRing))) continue;
            finds.Add({Point(r.at.x, r.at.y)}, [&] {
                return "land " + ExactSizeText(r.land) + " mm around a drill of " +
                       ExactSizeText(r.drill) + " mm leaves " + HalfMicrometres(twice) + " mm at " +
                       At(r.at.x, r.at.y);
            });
        }
    }
}

}  // namespace

std::vector<Finding> RunFabChecks(const CheckInput& in) {
    std::vector<Finding> out;
    CheckOverlaps(in, out);
    CheckLimits(in, out);
    return out;
}

}  // namespace velmora::fab
