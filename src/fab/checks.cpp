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

class Finds {
  public:
    Finds(std::vector<Finding>& out, std::string kind) : out_(out), kind_(std::move(kind)) {}
    ~Finds() {
        if (count_ > kListed)
            out_.push_back({kind_ + ": " + std::to_string(count_ - kListed) + " more like these", {}});
    }
    void Add(const std::string& what, std::vector<Mark> places) {
        if (++count_ <= kListed) out_.push_back({kind_ + ": " + what, std::move(places)});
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

int64_t Micrometres(float mm) { return std::llround(static_cast<double>(mm) * 1000.0); }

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
        bands_.resize(std::max<std::size_t>(1, std::min<std::size_t>(segments_.size(), 4096)));
        height_ = std::max<int64_t>(1, (maxY - minY_) / static_cast<int64_t>(bands_.size()) + 1);
        for (std::size_t n = 0; n < segments_.size(); ++n) {
            const auto& [a, b] = segments_[n];
            for (std::size_t k = Band(std::min(a.y, b.y)); k <= Band(std::max(a.y, b.y)); ++k)
                bands_[k].push_back(n);
        }
    }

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
    for (const auto& [p, count] : ends)
        if (count % 2 != 0) {
            closed = false;
            finds.Add("an outline segment ends alone at " + At(p.first, p.second),
                      {Point(p.first, p.second)});
        }
    return closed;
}

void CheckOutside(const CheckInput& in, std::vector<Finding>& out) {
    const Region region(in.outline);
    Finds finds(out, "outside the outline");
    for (const Layer* layer : in.copper)
        for (const Draw& d : layer->draws) {
            if (d.flash) {
                if (!region.Inside(d.x1, d.y1))
                    finds.Add(layer->fabName + ": copper flash at " + At(d.x1, d.y1),
                              {Point(d.x1, d.y1)});
            } else if (!region.Inside(d.x1, d.y1) || !region.Inside(d.x2, d.y2)) {
                finds.Add(layer->fabName + ": copper stroke from " + At(d.x1, d.y1) + " to " +
                              At(d.x2, d.y2),
                          {Stroke(d)});
            }
        }
    for (const DrillFile* drill : in.drills)
        for (const Hole& h : drill->holes)
            if (!region.Inside(h.x, h.y))
                finds.Add(drill->fabName + ": hole at " + At(h.x, h.y), {Point(h.x, h.y)});
}

void CheckOverlaps(const CheckInput& in, std::vector<Finding>& out) {
    struct Drilled {
        const DrillFile* file;
        int64_t x, y, r;  // micrometres
    };
    std::vector<Drilled> all;
    int64_t largest = 1;
    for (const DrillFile* drill : in.drills)
        for (const Hole& h : drill->holes) {
            const int64_t d = Micrometres(drill->tools[h.tool].size);
            all.push_back({drill, h.x, h.y, d / 2});
            largest = std::max(largest, d);
        }
    // Holes closer than the largest diameter share a cell or lie in neighbouring ones.
    std::unordered_map<uint64_t, std::vector<std::size_t>> cells;
    auto cell = [&](int64_t v) { return v >= 0 ? v / largest : -((-v - 1) / largest) - 1; };
    Finds finds(out, "drill holes overlap or touch");
    for (std::size_t n = 0; n < all.size(); ++n) {
        const Drilled& a = all[n];
        const int64_t cx = cell(a.x), cy = cell(a.y);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto found = cells.find(Key(cx + dx, cy + dy));
                if (found == cells.end()) continue;
                for (std::size_t m : found->second) {
                    const Drilled& b = all[m];
                    const int64_t ex = a.x - b.x, ey = a.y - b.y, reach = a.r + b.r;
                    if (ex * ex + ey * ey > reach * reach) continue;
                    const auto ax = static_cast<int32_t>(a.x), ay = static_cast<int32_t>(a.y);
                    const auto bx = static_cast<int32_t>(b.x), by = static_cast<int32_t>(b.y);
                    finds.Add(b.file->fabName + " hole at " + At(bx, by) + " and " +
                                  a.file->fabName + " hole at " + At(ax, ay),
                              {Point(bx, by), Point(ax, ay)});
                }
            }
        cells[Key(cx, cy)].push_back(n);
    }
}

void CheckLimits(const CheckInput& in, std::vector<Finding>& out) {
    {
        Finds finds(out, "track narrower than " + ExactSizeText(in.minTrack) + " mm");
        for (const Layer* layer : in.copper)
            for (std::size_t n = 0; n < layer->apertures.size(); ++n) {
                const Aperture& a = layer->apertures[n];
                if (!(Micrometres(a.size) < Micrometres(in.minTrack))) continue;
                std::size_t count = 0;
                const Draw* first = nullptr;
                for (const Draw& d : layer->draws)
                    if (!d.flash && d.aperture == n && count++ == 0) first = &d;
                if (!first) continue;
                finds.Add(layer->fabName + ": D" + std::to_string(a.number) + " " +
                          ExactSizeText(a.size) + " mm, " + std::to_string(count) +
                          (count == 1 ? " stroke" : " strokes") + ", the first from " +
                              At(first->x1, first->y1) + " to " + At(first->x2, first->y2),
                          {Stroke(*first)});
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
                finds.Add(drill->fabName + ": T" + std::to_string(t.number) + " " +
                          ExactSizeText(t.size) + " mm, " + std::to_string(count) +
                          (count == 1 ? " hole" : " holes") + ", the first at " +
                              At(first->x, first->y),
                          {Point(first->x, first->y)});
            }
    }
    {
        Finds finds(out, "annular ring narrower than " + ExactSizeText(in.minRing) + " mm");
        for (const CheckInput::Ring& r : in.rings) {
            // Micrometres, so that a ring exactly at the limit passes.
            const int64_t twice = Micrometres(r.land) - Micrometres(r.drill);
            if (!(twice < 2 * Micrometres(in.minRing))) continue;
            finds.Add("land " + ExactSizeText(r.land) + " mm around a drill of " +
                      ExactSizeText(r.drill) + " mm leaves " + Millimetres(twice / 2) +
                          (twice % 2 ? "5" : "") + " mm at " + At(r.at),
                      {Point(r.at)});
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
            finds.Add("the non-plated hole at " + At(p) +
                      " has lands on both sides that tracks of both sides reach; unplated, it "
                          "joins neither",
                      {Point(p)});
    }
    CheckOverlaps(in, out);
    CheckLimits(in, out);
    return out;
}

}  // namespace velmora::fab
