#include "fab/shape_checks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/radix_sort.h"
#include "fab/finds.h"
#include "fab/outline.h"

namespace velmora::fab {

namespace {

class Checker {
  public:
    explicit Checker(const BoardAndNets& in) : in_(in), shapes_(in.shapes.shapes) {
        for (const Layer& layer : in.t.layers)
            if (layer.present && layer.role == LayerRole::CopperBottom) names_[0] = layer.fabName;
            else if (layer.present && layer.role == LayerRole::CopperTop) names_[1] = layer.fabName;
    }

    void Run(std::size_t check, std::vector<Finding>& out) {
        switch (check) {
            case 0: {
                const Outline outline = OutlineOf(in_.shapes);
                CheckOutline(outline, out);
                CheckEdges(outline, out);
                break;
            }
            case 1: CheckCopperClearance(out); break;
            case 2: CheckHoleClearance(out); break;
            case 3:
                // How many shapes each group holds: a hole's own land that is
                // alone in its group joins it to nothing.
                groupSize_.assign(shapes_.size(), 0);
                for (uint32_t root : in_.contacts.group) ++groupSize_[root];
                CheckPlainHolesReached(out);
                break;
            default: CheckTrackEnds(out); break;
        }
    }

  private:
    const Settings& Config() const { return in_.from.settings; }
    // A shape as measured: a fill that stands for a run of fills is the run.
    const Shape& M(uint32_t n) const { return in_.contacts.Measured(shapes_, n); }

    std::string FileOf(const Shape& s) const {
        if (s.Copper()) return names_[s.side];
        return in_.t.drills[s.kind == ShapeKind::PlatedHole ? 0 : 1].fabName;
    }
    // A hole's drill as its tool gives it, copper's width as the copies write it.
    const Aperture* ToolOf(const Shape& s) const {
        if (s.Copper()) return nullptr;
        const DrillFile& file = in_.t.drills[s.kind == ShapeKind::PlatedHole ? 0 : 1];
        return &file.tools[file.holes[s.index].tool];
    }
    std::string Size(const Shape& s) const {
        const Aperture* tool = ToolOf(s);
        return (tool ? ExactSizeText(tool->size) : Millimetres(s.width)) + " mm";
    }
    // A drill beyond what the shapes hold (a kilometre) has no amount to give.
    bool Held(const Shape& s) const {
        const Aperture* tool = ToolOf(s);
        return tool && static_cast<double>(tool->size) * 1000.0 >= 1073741824.0;
    }
    // What the shape is, where, and in which file.
    std::string What(const Shape& s) const {
        const std::string from = At(s.x1, s.y1) + " to " + At(s.x2, s.y2);
        std::string what;
        switch (s.kind) {
            case ShapeKind::Track: what = Size(s) + " track from " + from; break;
            case ShapeKind::Fill:
                what = Size(s) + (Run(s) ? " fill strokes from " : " fill stroke from ") + from;
                break;
            case ShapeKind::AuxiliaryLand: what = Size(s) + " auxiliary land from " + from; break;
            case ShapeKind::Land: what = Size(s) + " land at " + At(s.x1, s.y1); break;
            default: what = Size(s) + " hole at " + At(s.x1, s.y1); break;
        }
        return FileOf(s) + ": " + what;
    }
    // Whether the shape is the stroke of a run of fills, not one of the board's.
    bool Run(const Shape& s) const {
        return &s < shapes_.data() || &s >= shapes_.data() + shapes_.size();
    }
    static Mark MarkOf(const Shape& s) {
        return s.x1 == s.x2 && s.y1 == s.y2 ? PointMark(s.x1, s.y1)
                                            : StrokeMark(s.x1, s.y1, s.x2, s.y2);
    }
    // The gap between the shapes' edges in whole micrometres, below 0 where
    // they overlap; and where it is, halfway across the closest approach.
    static int64_t Gap(const Shape& a, const Shape& b) { return EdgeGap(a.AsRound(), b.AsRound()); }
    static std::string Where(const Shape& a, const Shape& b) {
        const Midpoint m = ClosestApproach(a.AsRound(), b.AsRound()).at;
        return At(m.x, m.y);
    }
    static std::string Limit(float mm, const char* key) {
        return ExactSizeText(mm) + " mm (" + key + ")";
    }

    void CheckOutline(const Outline& o, std::vector<Finding>& out) const;
    void CheckEdges(const Outline& o, std::vector<Finding>& out) const;
    void CheckOffBoard(const Outline& o, const std::vector<bool>& nearEdge,
                       std::vector<Finding>& out) const;
    void CheckCopperClearance(std::vector<Finding>& out) const;
    void CheckHoleClearance(std::vector<Finding>& out) const;
    void CheckPlainHolesReached(std::vector<Finding>& out) const;
    void CheckTrackEnds(std::vector<Finding>& out) const;

    // The non-plated hole's own land on a side, SIZE_MAX for none.
    std::size_t OwnLand(const Shape& hole, std::size_t side) const {
        const auto record = static_cast<std::size_t>(in_.shapes.recordOf[1][hole.index]);
        return record < in_.shapes.ofRecord.size() ? in_.shapes.ofRecord[record].land[side]
                                                    : SIZE_MAX;
    }
    // Whether copper of the side meets the non-plated hole, or its own land
    // and other copper besides.
    bool Reached(std::size_t hole, std::size_t side) const {
        if ((in_.contacts.marks[hole] >> side) & 1) return true;
        const std::size_t land = OwnLand(shapes_[hole], side);
        return land != SIZE_MAX && groupSize_[in_.contacts.group[land]] > 1;
    }

    const BoardAndNets& in_;
    const std::vector<Shape>& shapes_;
    std::string names_[2];
    std::vector<uint32_t> groupSize_;
};

void Checker::CheckOutline(const Outline& o, std::vector<Finding>& out) const {
    if (in_.shapes.Begin(kOutline) == in_.shapes.End(kOutline)) {
        out.push_back(
            {"no outline: the layout has no \"*** Area\" lines, so there is no board profile, and "
             "copper and holes are not checked against an edge (no position to give)",
             {}});
        return;
    }
    {
        Finds finds(out, "outline not closed");
        for (const OutlinePoint& p : o.openEnds)
            finds.Add({PointMark(p.x, p.y)},
                      [&] { return "an outline stroke ends alone at " + At(p.x, p.y); });
    }
    {
        Finds finds(out, "outline crosses or touches itself");
        for (const OutlinePoint& p : o.crossings)
            finds.Add({PointMark(p.x, p.y)}, [&] { return "at " + At(p.x, p.y); });
    }
    {
        Finds finds(out, "outline ring outside the board");
        for (std::size_t n : o.outsideRings) {
            const OutlinePoint p = o.rings[n].front();
            finds.Add({PointMark(p.x, p.y)},
                      [&] { return "a closed ring through " + At(p.x, p.y) + " lies off the board"; });
        }
    }
}

void Checker::CheckEdges(const Outline& o, std::vector<Finding>& out) const {
    std::vector<bool> nearEdge(shapes_.size(), false);
    const auto& pairs = in_.contacts.nearEdge;
    // Each shape once, with the edge it comes closest to; copper first, then holes.
    for (const bool copper : {true, false}) {
        Finds finds(out, copper ? "copper within " + Limit(Config().fabEdgeClearance, "M4") +
                                      " of the board's edge"
                                : std::string("hole breaks out of the board"));
        for (std::size_t n = 0; n < pairs.size();) {
            const uint32_t a = pairs[n].first;
            uint32_t closest = pairs[n].second;
            for (; n < pairs.size() && pairs[n].first == a; ++n)
                if (Gap(M(a), shapes_[pairs[n].second]) < Gap(M(a), shapes_[closest]))
                    closest = pairs[n].second;
            const Shape& s = M(a);
            if (s.Copper() != copper) continue;
            nearEdge[a] = true;
            const Shape& e = shapes_[closest];
            const int64_t gap = Gap(s, e);
            const bool crosses = SegmentsMeet(s.x1, s.y1, s.x2, s.y2, e.x1, e.y1, e.x2, e.y2);
            finds.Add({MarkOf(s)}, [&] {
                if (!copper)
                    return What(s) + (Held(s) ? std::string(" reaches past the board's edge")
                                              : " reaches " + Millimetres(-gap) +
                                                    " mm past the board's edge");
                return What(s) + (crosses    ? " crosses the edge"
                                  : gap < 0 ? " reaches " + Millimetres(-gap) + " mm past the edge"
                                            : ": its edge lies " + Millimetres(gap) +
                                                  " mm from the board's edge") +
                       " at " + Where(s, e);
            });
        }
    }
    CheckOffBoard(o, nearEdge, out);
}

void Checker::CheckOffBoard(const Outline& o, const std::vector<bool>& nearEdge,
                            std::vector<Finding>& out) const {
    if (in_.shapes.Begin(kOutline) == in_.shapes.End(kOutline)) return;
    const BoardArea area(o);
    if (!area.HasArea()) {
        out.push_back({"copper and holes off the board: not checked, the outline has no closed "
                       "ring (its strokes' clearances are checked)",
                       {}});
        return;
    }
    Finds finds(out, "off the board");
    for (std::size_t n = 0; n < in_.shapes.Begin(kOutline); ++n) {
        const Shape& s = shapes_[n];
        // Copper near an edge is found there; the copies of a shape with it.
        if (nearEdge[n] || in_.contacts.copy[n] || area.Inside(s.x1, s.y1)) continue;
        finds.Add({MarkOf(s)}, [&] { return What(s); });
    }
}

void Checker::CheckCopperClearance(std::vector<Finding>& out) const {
    Finds finds(out, "copper of different nets closer than " +
                         Limit(Config().fabCopperClearance, "M5"));
    const BoardNets& nets = in_.nets;
    for (const auto& [a, b] : in_.contacts.nearCopper) {
        const Shape& sa = M(a);
        const Shape& sb = M(b);
        const uint32_t na = nets.ofDraw[sa.side][sa.index], nb = nets.ofDraw[sb.side][sb.index];
        if (na == nb) continue;
        finds.Add({MarkOf(sa), MarkOf(sb)}, [&] {
            return What(sa) + " (net " + nets.nets[na].name + ") and the " +
                   What(sb).substr(names_[sb.side].size() + 2) + " (net " + nets.nets[nb].name +
                   ") are " + Millimetres(Gap(sa, sb)) + " mm apart at " + Where(sa, sb);
        });
    }
}

// One find for each hole and side, with the copper that comes closest.
void Checker::CheckHoleClearance(std::vector<Finding>& out) const {
    Finds finds(out, "copper closer than " + Limit(Config().fabHoleClearance, "M6") +
                         " to a non-plated hole");
    struct Near {
        uint32_t hole;
        uint8_t side;
        uint32_t copper;
        auto operator<=>(const Near&) const = default;
    };
    std::vector<Near> near;
    near.reserve(in_.contacts.nearPlainHole.size());
    for (const auto& [a, b] : in_.contacts.nearPlainHole) {
        // Copper joined to the hole's own land on its side belongs to it.
        const std::size_t land = OwnLand(shapes_[b], shapes_[a].side);
        if (land == SIZE_MAX || in_.contacts.group[land] != in_.contacts.group[a])
            near.push_back({b, shapes_[a].side, a});
    }
    // By hole, side and copper: by copper first, then by hole and side,
    // each sort keeping the order of equals.
    SortByKey(near, [](const Near& n) { return uint64_t{n.copper}; });
    SortByKey(near, [](const Near& n) { return uint64_t{n.hole} << 1 | n.side; });
    near.erase(std::unique(near.begin(), near.end()), near.end());
    for (std::size_t n = 0; n < near.size();) {
        const Near& first = near[n];
        const Shape& hole = shapes_[first.hole];
        uint32_t closest = first.copper;
        int64_t gap = Gap(M(closest), hole);
        std::size_t others = 0;
        for (++n; n < near.size() && near[n].hole == first.hole && near[n].side == first.side;
             ++n, ++others) {
            const int64_t g = Gap(M(near[n].copper), hole);
            if (g < gap) {
                gap = g;
                closest = near[n].copper;
            }
        }
        const Shape& copper = M(closest);
        finds.Add({MarkOf(copper), MarkOf(hole)}, [&] {
            return What(copper) +
                   (gap < 0 ? " cuts " + Millimetres(-gap) + " mm into"
                            : " comes " + Millimetres(gap) + " mm from the edge of") +
                   " the " + Size(hole) + " hole at " + At(hole.x1, hole.y1) + ", at " +
                   Where(copper, hole) +
                   (others == 0 ? std::string()
                                : "; " + std::to_string(others) + " more of its side too near");
        });
    }
}

void Checker::CheckPlainHolesReached(std::vector<Finding>& out) const {
    Finds finds(out, "non-plated hole that copper of both sides reaches");
    for (std::size_t n = in_.shapes.Begin(kNonPlated); n < in_.shapes.End(kNonPlated); ++n) {
        if (!Reached(n, 0) || !Reached(n, 1)) continue;
        const Shape& h = shapes_[n];
        const int32_t record = in_.shapes.recordOf[1][h.index];
        const HoleRecord& r = in_.from.board.Hole(record);
        const char* what = r.jumper ? "a jumper hole"
                           : r.part ? "a part's pad without a through-hole line"
                                    : "a bare hole";
        finds.Add({MarkOf(h)}, [&] {
            return std::string(what) + " at " + At(h.x1, h.y1) + " (" + Size(h) +
                   "): unplated, it joins neither side's copper to the other";
        });
    }
}

void Checker::CheckTrackEnds(std::vector<Finding>& out) const {
    Finds finds(out, "track end that touches nothing");
    for (std::size_t n = 0; n < in_.shapes.End(kTopCopper); ++n) {
        const Shape& s = shapes_[n];
        if (s.kind != ShapeKind::Track || in_.contacts.copy[n]) continue;
        const uint8_t m = in_.contacts.marks[n];
        const bool point = s.x1 == s.x2 && s.y1 == s.y2;
        for (int end = 0; end < (point ? 1 : 2); ++end) {
            if ((m >> end) & 1) continue;
            const int32_t x = end == 0 ? s.x1 : s.x2, y = end == 0 ? s.y1 : s.y2;
            finds.Add({PointMark(x, y), MarkOf(s)},
                      [&] { return What(s) + " ends alone at " + At(x, y); });
        }
    }
}

}  // namespace

std::vector<Finding> RunShapeCheck(const BoardAndNets& in, std::size_t check) {
    std::vector<Finding> out;
    Checker(in).Run(check, out);
    return out;
}

}  // namespace velmora::fab
