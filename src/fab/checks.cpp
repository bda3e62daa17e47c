#include "fab/checks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "fab/writers.h"

namespace velmora::fab {

namespace {

// A check names its first few finds, then how many more it found.
constexpr std::size_t kListed = 10;

// A listed find: its text and its places.
struct Listed {
    std::string what;
    std::vector<Mark> places;
};

class Finds {
  public:
    Finds(std::vector<Finding>& out, std::string kind) : out_(out), kind_(std::move(kind)) {}
    ~Finds() {
        if (count_ > kListed)
            out_.push_back({kind_ + ": " + std::to_string(count_ - kListed) + " more like these", {}});
    }
    // `make` gives the text and the places; it is called only for a find
    // that is listed, so that counting the rest costs no text.
    template <typename Make>
    void Add(Make make) {
        if (++count_ > kListed) return;
        auto [what, places] = make();
        out_.push_back({kind_ + ": " + what, std::move(places)});
    }

  private:
    std::vector<Finding>& out_;
    std::string kind_;
    std::size_t count_ = 0;
};

std::string At(PlotXY p) { return "X" + Millimetres(p.x) + " Y" + Millimetres(p.y) + " mm"; }
std::string At(int32_t x, int32_t y) { return At(PlotXY{x, y}); }

Mark Point(int32_t x, int32_t y) { return {true, x, y, 0, 0}; }
Mark Point(PlotXY p) { return Point(p.x, p.y); }
Mark Stroke(const Draw& d) { return {false, d.x1, d.y1, d.x2, d.y2}; }

// Sizes from the configuration, in micrometres, held within +-2^30 (about a
// kilometre): beyond any board, and small enough that the sums and squares
// of the checks stay inside 64 bits.
int64_t Micrometres(float mm) {
    constexpr double kMost = 1073741824.0;
    const double um = std::clamp(static_cast<double>(mm) * 1000.0, -kMost, kMost);
    return std::llround(um);
}

// Even-odd test against the outline's segments, by horizontal bands so that
// a long outline costs only the segments of one band per point.
class Region {
  public:
    explicit Region(const std::vector<std::pair<PlotXY, PlotXY>>& segments) : segments_(segments) {
        if (segments_.empty()) return;
        minY_ = INT64_MAX;
        int64_t maxY = INT64_MIN;
        for (const auto& [a, b] : segments_) {
            minY_ = std::min<int64_t>({minY_, a.y, b.y});
            maxY = std::max<int64_t>({maxY, a.y, b.y});
        }
        // Tall segments fall into many bands: the bands are halved until the
        // index holds at most kMostEntries, so that a comb of full-height
        // teeth costs memory in proportion to its segments.
        constexpr std::size_t kMostEntries = std::size_t{1} << 22;
        std::size_t bands = std::max<std::size_t>(1, std::min<std::size_t>(segments_.size(), 4096));
        for (;;) {
            height_ = std::max<int64_t>(1, (maxY - minY_) / static_cast<int64_t>(bands) + 1);
            std::size_t entries = 0;
            for (const auto& [a, b] : segments_)
                entries += Band(std::max(a.y, b.y)) - Band(std::min(a.y, b.y)) + 1;
            if (entries <= kMostEntries || bands == 1) break;
            bands /= 2;
        }
        bands_.resize(bands);
        for (std::size_t n = 0; n < segments_.size(); ++n) {
            const auto& [a, b] = segments_[n];
            for (std::size_t k = Band(std::min(a.y, b.y)); k <= Band(std::max(a.y, b.y)); ++k)
                bands_[k].push_back(n);
        }
        for (const auto& band : bands_) widest_ = std::max(widest_, band.size());
    }

    // The most segments that one point is tested against.
    std::size_t Widest() const { return widest_; }

    bool Inside(int32_t x, int32_t y) const {
        if (segments_.empty()) return true;
        if (y < minY_) return false;
        std::size_t k = Band(y);
        if (k >= bands_.size()) return false;
        bool inside = false;
        for (std::size_t n : bands_[k]) {
            const auto& [a, b] = segments_[n];
            // Half-open in y, so a vertex is crossed once.
            if ((a.y > y) == (b.y > y)) continue;
            const double cross = static_cast<double>(a.x) + static_cast<double>(y - a.y) *
                                                                (b.x - a.x) /
                                                                static_cast<double>(b.y - a.y);
            if (x < cross) inside = !inside;
        }
        return inside;
    }

  private:
    std::size_t Band(int64_t y) const {
        return static_cast<std::size_t>(std::max<int64_t>(0, (y - minY_) / height_));
    }

    const std::vector<std::pair<PlotXY, PlotXY>>& segments_;
    std::vector<std::vector<std::size_t>> bands_;
    int64_t minY_ = 0, height_ = 1;
    std::size_t widest_ = 0;
};

uint64_t Key(int64_t x, int64_t y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

// Open ends: points where an odd number of outline segments end.
bool CheckClosed(const CheckInput& in, std::vector<Finding>& out) {
    std::map<std::pair<int32_t, int32_t>, int> ends;
    for (const auto& [a, b] : in.outline) {
        if (a.x == b.x && a.y == b.y) continue;
        ++ends[{a.x, a.y}];
        ++ends[{b.x, b.y}];
    }
    Finds finds(out, "outline not closed");
    bool closed = true;
    for (const auto& [point, count] : ends)
        if (count % 2 != 0) {
            closed = false;
            const int32_t x = point.first, y = point.second;
            finds.Add([x, y] {
                return Listed{"an outline segment ends alone at " + At(x, y), {Point(x, y)}};
            });
        }
    return closed;
}

void CheckOutside(const CheckInput& in, std::vector<Finding>& out) {
    const Region region(in.outline);
    Finds finds(out, "outside the outline");
    // Every point is tested against the segments of its band; an outline so
    // intricate that the tests would run into the billions is not checked,
    // and the report says so.
    std::size_t points = 0;
    for (const Layer* layer : in.copper)
        for (const Draw& d : layer->draws) points += d.flash ? 1 : 2;
    for (const DrillFile* drill : in.drills) points += drill->holes.size();
    constexpr double kMostTests = 2e9;
    if (static_cast<double>(region.Widest()) * static_cast<double>(points) > kMostTests) {
        finds.Add([&] {
            return Listed{"not checked: " + std::to_string(in.outline.size()) +
                              " outline segments, up to " + std::to_string(region.Widest()) +
                              " across one height, are too many to test " +
                              std::to_string(points) + " points against",
                          {}};
        });
        return;
    }
    for (const Layer* layer : in.copper)
        for (const Draw& d : layer->draws) {
            if (d.flash) {
                if (!region.Inside(d.x1, d.y1))
                    finds.Add([&] {
                        return Listed{layer->fabName + ": copper flash at " + At(d.x1, d.y1),
                                      {Point(d.x1, d.y1)}};
                    });
            } else if (!region.Inside(d.x1, d.y1) || !region.Inside(d.x2, d.y2)) {
                finds.Add([&] {
                    return Listed{layer->fabName + ": copper stroke from " + At(d.x1, d.y1) +
                                      " to " + At(d.x2, d.y2),
                                  {Stroke(d)}};
                });
            }
        }
    for (const DrillFile* drill : in.drills)
        for (const Hole& h : drill->holes)
            if (!region.Inside(h.x, h.y))
                finds.Add([&] {
                    return Listed{drill->fabName + ": hole at " + At(h.x, h.y), {Point(h.x, h.y)}};
                });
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
            const int64_t d = Micrometres(drill->tools[h.tool].size);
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
        finds.Add([&] {
            const auto ax = static_cast<int32_t>(a.x), ay = static_cast<int32_t>(a.y);
            const auto bx = static_cast<int32_t>(b.x), by = static_cast<int32_t>(b.y);
            return Listed{b.file->fabName + " hole at " + At(bx, by) + " and " +
                              a.file->fabName + " hole at " + At(ax, ay),
                          {Point(bx, by), Point(ax, ay)}};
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
    if (found >= kCounted) finds.Add([&] {
        return Listed{"and more: the check stopped counting at " + std::to_string(kCounted), {}};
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
                if (!(Micrometres(a.size) < Micrometres(in.minTrack)) || counts[n] == 0) continue;
                const std::size_t count = counts[n];
                const Draw& first = firsts[n];
                finds.Add([&] {
                    return Listed{layer->fabName + ": D" + std::to_string(a.number) + " " +
                                      ExactSizeText(a.size) + " mm, " + std::to_string(count) +
                                      (count == 1 ? " stroke" : " strokes") + ", the first from " +
                                      At(first.x1, first.y1) + " to " + At(first.x2, first.y2),
                                  {Stroke(first)}};
                });
            }
        }
    }
    {
        Finds finds(out, "drill smaller than " + ExactSizeText(in.minDrill) + " mm");
        for (const DrillFile* drill : in.drills)
            for (std::size_t n = 0; n < drill->tools.size(); ++n) {
                const Aperture& t = drill->tools[n];
                if (!(Micrometres(t.size) < Micrometres(in.minDrill))) continue;
                std::size_t count = 0;
                const Hole* first = nullptr;
                for (const Hole& h : drill->holes)
                    if (h.tool == n && count++ == 0) first = &h;
                if (!first) continue;
                finds.Add([&] {
                    return Listed{drill->fabName + ": T" + std::to_string(t.number) + " " +
                                      ExactSizeText(t.size) + " mm, " + std::to_string(count) +
                                      (count == 1 ? " hole" : " holes") + ", the first at " +
                                      At(first->x, first->y),
                                  {Point(first->x, first->y)}};
                });
            }
    }
    {
        Finds finds(out, "annular ring narrower than " + ExactSizeText(in.minRing) + " mm");
        for (const CheckInput::Ring& r : in.rings) {
            // Micrometres, so that a ring exactly at the limit passes.
            const int64_t twice = Micrometres(r.land) - Micrometres(r.drill);
            if (!(twice < 2 * Micrometres(in.minRing))) continue;
            finds.Add([&] {
                return Listed{"land " + ExactSizeText(r.land) + " mm around a drill of " +
                                  ExactSizeText(r.drill) + " mm leaves " + Millimetres(twice / 2) +
                                  (twice % 2 ? "5" : "") + " mm at " + At(r.at),
                              {Point(r.at)}};
            });
        }
    }
}

}  // namespace

std::vector<Finding> RunFabChecks(const CheckInput& in) {
    std::vector<Finding> out;
    if (!in.outlineGiven) {
        out.push_back(
            {"no outline: the layout has no \"*** Area\" lines, so there is no board profile "
             "(no position to give)",
             {}});
    } else if (CheckClosed(in, out)) {
        CheckOutside(in, out);
    }
    {
        Finds finds(out, "jumper acting as a via");
        for (const PlotXY& p : in.jumpersAsVias)
            finds.Add([&] {
                return Listed{"the non-plated hole at " + At(p) +
                                  " has lands on both sides that tracks of both sides reach; "
                                  "unplated, it joins neither",
                              {Point(p)}};
            });
    }
    CheckOverlaps(in, out);
    CheckLimits(in, out);
    return out;
}

}  // namespace velmora::fab
