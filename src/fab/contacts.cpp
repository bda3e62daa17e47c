#include "fab/contacts.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "base/pipeline.h"
#include "base/radix_sort.h"

namespace velmora::fab {

namespace {

// The most parts of the contact search's rows.
constexpr std::size_t kMostRowParts = 1024;

// What one part of the rows found, taken in order.
struct PartFinds {
    std::vector<ShapePair> joined, nearCopper, nearPlainHole, nearEdge;
    std::vector<std::pair<uint32_t, uint8_t>> marks;
};

uint32_t Root(std::vector<uint32_t>& parent, uint32_t n) {
    while (parent[n] != n) {
        parent[n] = parent[parent[n]];
        n = parent[n];
    }
    return n;
}

// The shapes of one row joined so far, by their entries in the row: a pair
// already joined needs no test, and a join that adds nothing is not passed
// on. A row of fills that all touch passes on fewer joins than it has fills.
struct RowJoins {
    std::vector<uint32_t> parent;
    void Reset(std::size_t entries) {
        parent.resize(entries);
        for (uint32_t n = 0; n < entries; ++n) parent[n] = n;
    }
    bool Joined(uint32_t i, uint32_t j) { return Root(parent, i) == Root(parent, j); }
    bool Join(uint32_t i, uint32_t j) {
        const uint32_t ri = Root(parent, i), rj = Root(parent, j);
        if (ri == rj) return false;
        parent[std::max(ri, rj)] = std::min(ri, rj);
        return true;
    }
};

// The grid's shapes: each shape of the board that stands for itself, the
// runs of fill (RunsOfFill), then a disc at each end of each track, as wide
// as the track, which finds what the end touches: so the pairs of shapes
// need only say what touches what, and a track that meets many others along
// its length costs no test of its ends for each of them.
struct GridShapes {
    std::vector<Shape> shapes;
    std::vector<uint32_t> of;  // the shape of the board that each stands for
    std::size_t firstEnd = 0;  // where the tracks' ends begin
    std::vector<uint8_t> endBits;  // of each end: bit 0, 1 its track's first, second end
    bool End(uint32_t g) const { return g >= firstEnd; }
};

using Entry = ShapeGrid::Entry;

bool Hole(const Shape& s) { return s.side == kBothSides; }

// A track's end against what lies near it: copper of its side but the track
// itself and an auxiliary land (drawn at a track's end whatever it meets,
// it is no part that the end reaches), or a hole.
void EndPair(const GridShapes& grid, uint32_t end, uint32_t other, PartFinds& out) {
    if (grid.End(other) || grid.of[other] == grid.of[end]) return;
    const Shape& e = grid.shapes[end];
    const Shape& o = grid.shapes[other];
    if (o.side == kNoSide || (o.Copper() && o.side != e.side) || o.kind == ShapeKind::AuxiliaryLand)
        return;
    if (CompareGap(e.AsRound(), o.AsRound(), 0) <= 0)
        out.marks.push_back({end, grid.endBits[end - grid.firstEnd]});
}

bool Joins(const Entry& e) {
    return e.side == kBottom || e.side == kTop || e.kind == ShapeKind::PlatedHole;
}

// Copper of one side against copper of the same side or a hole.
// `joins`: whether touching joins them (copper, or a plated hole).
void CopperPair(const std::vector<Shape>& shapes, const Entry& ea, const Entry& eb, bool joins,
                const ContactLimits& limits, RowJoins& row, PartFinds& out) {
    const uint32_t a = ea.shape, b = eb.shape;
    const Shape& sa = shapes[a];
    const Shape& sb = shapes[b];
    const bool touching = CompareGap(sa.AsRound(), sb.AsRound(), 0) <= 0;
    if (touching && joins && row.Join(ea.entry, eb.entry)) out.joined.push_back({a, b});
    if (!Hole(sb)) {
        if (!touching && CompareGap(sa.AsRound(), sb.AsRound(), limits.copper) < 0)
            out.nearCopper.push_back({a, b});
        return;
    }
    if (sb.kind == ShapeKind::PlatedHole) return;
    // A land centred on the hole is its own: it reaches the hole only when
    // other copper meets it (the checks see that in its group).
    const bool ownLand = sa.kind == ShapeKind::Land && sa.x1 == sb.x1 && sa.y1 == sb.y1;
    if (touching && !ownLand) out.marks.push_back({b, static_cast<uint8_t>(1u << sa.side)});
    if (!ownLand && CompareGap(sa.AsRound(), sb.AsRound(), limits.plainHole) < 0)
        out.nearPlainHole.push_back({a, b});
}

// What the entries tell (sides, kinds, the row's joins) sorts most pairs
// out before their shapes are read.
void Pair(const GridShapes& grid, const Entry& first, const Entry& second,
          const ContactLimits& limits, RowJoins& row, PartFinds& out) {
    // The tracks' ends come after every other shape of the grid: an end is
    // the second of its pair.
    if (grid.End(second.shape)) return EndPair(grid, second.shape, first.shape, out);
    // The copper first, then a hole, then an edge.
    const bool swap = second.side < first.side;
    const Entry& ea = swap ? second : first;
    const Entry& eb = swap ? first : second;
    if (ea.side == kNoSide) return;  // two edges
    if (eb.side == kNoSide) {
        const Shape& sa = grid.shapes[ea.shape];
        const int64_t gap = sa.Copper() ? limits.edge : 0;
        if (CompareGap(sa.AsRound(), grid.shapes[eb.shape].AsRound(), gap) < 0)
            out.nearEdge.push_back({ea.shape, eb.shape});
        return;
    }
    if (ea.side == kBothSides) return;  // two holes: their own check
    if (eb.side != kBothSides && eb.side != ea.side) return;
    // Joined copper has one net, and nothing more to find.
    const bool joins = Joins(eb);
    if (joins && row.Joined(ea.entry, eb.entry)) return;
    CopperPair(grid.shapes, ea, eb, joins, limits, row, out);
}

// Shapes drawn more than once, alike in every respect, are one shape to the
// grid: the first of them stands for the others, which it joins, and a
// track's ends touch its copies. A board that draws its fills many times
// over costs the fills once.
std::vector<bool> FirstOfAlike(const std::vector<Shape>& shapes, Contacts& out) {
    // Each shape's ends in order, so that a stroke drawn either way is alike.
    auto fields = [&](uint32_t n) {
        const Shape& s = shapes[n];
        const bool swap = std::pair{s.x2, s.y2} < std::pair{s.x1, s.y1};
        return std::array<int64_t, 5>{
            int64_t{s.side} << 8 | static_cast<int64_t>(s.kind), swap ? s.x2 : s.x1,
            swap ? s.y2 : s.y1, (int64_t{swap ? s.x1 : s.x2} << 32) ^ (swap ? s.y1 : s.y2),
            s.width};
    };
    // Sorted by a hash of the fields, then by number: alike shapes stand
    // together unless two hashes meet, which at worst leaves a copy alone.
    // Fills are left to their runs (RunsOfFill), which take in their copies.
    std::vector<std::pair<uint64_t, uint32_t>> order;
    order.reserve(shapes.size());  // room not written is not paged in
    for (uint32_t n = 0; n < shapes.size(); ++n) {
        if (shapes[n].kind == ShapeKind::Fill) continue;
        uint64_t h = 0x9E3779B97F4A7C15u;
        for (int64_t f : fields(n)) h = (h ^ static_cast<uint64_t>(f)) * 0xFF51AFD7ED558CCDu;
        order.push_back({h ^ (h >> 29), n});
    }
    // By number already: sorting by the hash keeps that order among equals.
    SortByKey(order, [](const auto& o) { return o.first; });
    std::vector<bool> first(shapes.size(), true);
    for (std::size_t i = 1; i < order.size(); ++i) {
        const uint32_t copy = order[i].second, standing = order[i - 1].second;
        if (order[i].first != order[i - 1].first || fields(copy) != fields(standing)) continue;
        first[copy] = false;
        out.group[copy] = out.group[standing];
        if (shapes[copy].kind == ShapeKind::Track) out.marks[copy] = out.marks[standing] = 3;
    }
    return first;
}

// The runs of fill: for the fills of one side and width along one level or
// upright line whose axes overlap or meet, one stroke from the first end to
// the last: the union of their shapes is its shape exactly. A board whose
// fills lie over each other in many pieces costs the grid its runs of fill.
// The fills a run takes in are joined to the first of them, which stands
// for the run.
bool Level(const Shape& s) { return s.y1 == s.y2 && s.x1 != s.x2; }
bool Upright(const Shape& s) { return s.x1 == s.x2 && s.y1 != s.y2; }

// Where a fill begins and ends along its line.
std::pair<int32_t, int32_t> SpanOf(const Shape& s) {
    return Level(s) ? std::pair{std::min(s.x1, s.x2), std::max(s.x1, s.x2)}
                    : std::pair{std::min(s.y1, s.y2), std::max(s.y1, s.y2)};
}

uint64_t Biased(int32_t v) { return static_cast<uint64_t>(int64_t{v} + (int64_t{1} << 31)); }

// A fill's place in the order of the runs: its side, which way it lies and
// its line, then where it begins and its number; sorted as integers.
std::pair<uint64_t, uint64_t> OrderOf(const Shape& s, uint32_t n) {
    const bool level = Level(s);
    const uint64_t line = uint64_t{s.side} << 33 | uint64_t{level} << 32 | Biased(level ? s.y1 : s.x1);
    return {line, Biased(SpanOf(s).first) << 32 | n};
}

// The fills cut into parts that follow each other in that order, about
// alike in size, by their side, which way they lie and their line: a line
// lies in one part, so each part is sorted on its own and its runs found
// in turn. The parts' bounds change how the work is shared, never a run.
struct FillParts {
    std::vector<uint32_t> fills;     // part by part, each in the board's order
    std::vector<std::size_t> begin;  // where each part begins in them, then their end
};

// The fills in groups by side and way, and where each lies across its way.
std::size_t FillGroup(const Shape& s) { return std::size_t{s.side & 3u} * 2 + Level(s); }
int64_t FillLine(const Shape& s) { return Level(s) ? s.y1 : s.x1; }

// The fills, and the extent of each group's lines.
struct Fills {
    std::vector<uint32_t> fills;
    std::array<int64_t, 8> lo, hi;
    Fills() {
        lo.fill(INT64_MAX);
        hi.fill(INT64_MIN);
    }
    void Add(const Shape& s, uint32_t n) {
        fills.push_back(n);
        const std::size_t g = FillGroup(s);
        lo[g] = std::min(lo[g], FillLine(s));
        hi[g] = std::max(hi[g], FillLine(s));
    }
};

FillParts CutFills(const std::vector<Shape>& shapes, const Fills& all) {
    constexpr int kBinBits = 9;  // bins for each side and way
    constexpr std::size_t kMostParts = 64;
    const std::vector<uint32_t>& fills = all.fills;
    const std::array<int64_t, 8>& lo = all.lo;
    const std::array<int64_t, 8>& hi = all.hi;
    // Each group's lines shifted down into its bins: no division per fill.
    std::array<int, 8> shift{};
    for (std::size_t g = 0; g < 8; ++g)
        while (lo[g] <= hi[g] && (hi[g] - lo[g]) >> shift[g] >> kBinBits != 0) ++shift[g];
    auto bin = [&](const Shape& s) {
        const std::size_t g = FillGroup(s);
        return g << kBinBits | static_cast<std::size_t>((FillLine(s) - lo[g]) >> shift[g]);
    };
    std::vector<std::size_t> before((std::size_t{8} << kBinBits) + 1, 0);
    for (uint32_t n : fills) ++before[bin(shapes[n]) + 1];
    for (std::size_t b = 1; b < before.size(); ++b) before[b] += before[b - 1];
    const std::size_t parts = std::clamp<std::size_t>(fills.size() / 16, 1, kMostParts);
    std::vector<uint8_t> partOfBin(before.size());
    for (std::size_t b = 0; b < before.size(); ++b)
        partOfBin[b] = static_cast<uint8_t>(fills.empty() ? 0 : before[b] * parts / fills.size());
    // Counted, then laid out part by part.
    FillParts cut;
    cut.begin.assign(parts + 1, 0);
    for (uint32_t n : fills) ++cut.begin[partOfBin[bin(shapes[n])] + std::size_t{1}];
    for (std::size_t p = 1; p <= parts; ++p) cut.begin[p] += cut.begin[p - 1];
    std::vector<std::size_t> next(cut.begin.begin(), cut.begin.end() - 1);
    cut.fills.resize(fills.size());
    for (uint32_t n : fills) cut.fills[next[partOfBin[bin(shapes[n])]]++] = n;
    return cut;
}

// One part's runs: each run's stroke with the fill that stands for it, and
// the fills it takes in, each with that one.
struct PartRuns {
    std::vector<std::pair<uint32_t, Shape>> runs;
    std::vector<std::pair<uint32_t, uint32_t>> taken;
};

// The runs of fill in `order`, sorted by line and begin.
PartRuns RunsIn(const std::vector<Shape>& shapes, const std::vector<std::pair<uint64_t, uint64_t>>& order) {
    PartRuns out;
    for (std::size_t i = 0; i < order.size();) {
        const uint64_t line = order[i].first;
        const auto standing = static_cast<uint32_t>(order[i].second);
        const auto [from, to] = SpanOf(shapes[standing]);
        int32_t end = to;
        for (++i; i < order.size() && order[i].first == line; ++i) {
            const auto next = static_cast<uint32_t>(order[i].second);
            const auto [f2, t2] = SpanOf(shapes[next]);
            if (shapes[next].width != shapes[standing].width || f2 > end) break;
            end = std::max(end, t2);
            out.taken.push_back({next, standing});
        }
        Shape run = shapes[standing];
        if (Level(run)) {
            run.x1 = from;
            run.x2 = end;
        } else {
            run.y1 = from;
            run.y2 = end;
        }
        out.runs.push_back({standing, run});
    }
    return out;
}

GridShapes RunsOfFill(const std::vector<Shape>& shapes, std::vector<bool>& first, Contacts& out,
                      Workers& workers) {
    GridShapes grid;
    Fills fills;
    // Room for all at once, where growing would copy them over and over;
    // room not written is not paged in.
    fills.fills.reserve(shapes.size());
    grid.shapes.reserve(shapes.size());
    grid.of.reserve(shapes.size());
    for (uint32_t n = 0; n < shapes.size(); ++n) {
        if (!first[n]) continue;
        const Shape& s = shapes[n];
        if (s.kind == ShapeKind::Fill && (Level(s) || Upright(s))) {
            fills.Add(s, n);
        } else {
            grid.shapes.push_back(s);
            grid.of.push_back(n);
        }
    }
    const FillParts cut = CutFills(shapes, fills);
    // A part at a time, sorted in place: the fills are the most shapes a
    // board has, and no more than the parts in flight stand beside them.
    auto produce = [&](std::size_t part) {
        std::vector<std::pair<uint64_t, uint64_t>> order;
        order.reserve(cut.begin[part + 1] - cut.begin[part]);
        for (std::size_t i = cut.begin[part]; i < cut.begin[part + 1]; ++i)
            order.push_back(OrderOf(shapes[cut.fills[i]], cut.fills[i]));
        std::sort(order.begin(), order.end());
        return RunsIn(shapes, order);
    };
    auto consume = [&](std::size_t, PartRuns&& part) {
        for (const auto& [next, standing] : part.taken) {
            first[next] = false;
            const uint32_t ra = Root(out.group, standing), rb = Root(out.group, next);
            if (ra != rb) out.group[std::max(ra, rb)] = std::min(ra, rb);
        }
        for (const auto& [standing, run] : part.runs) {
            if (SpanOf(run) != SpanOf(shapes[standing])) out.runs.push_back({standing, run});
            grid.shapes.push_back(run);
            grid.of.push_back(standing);
        }
    };
    RunPipeline(workers, cut.begin.size() - 1, 2 * workers.Threads() + 2, produce, consume);
    return grid;
}

// A disc at each end of each track of the grid; a track that is a point
// has one, for both its ends.
void AddTrackEnds(GridShapes& grid) {
    grid.firstEnd = grid.shapes.size();
    for (std::size_t g = 0; g < grid.firstEnd; ++g) {
        const Shape s = grid.shapes[g];
        if (s.kind != ShapeKind::Track) continue;
        const bool point = s.x1 == s.x2 && s.y1 == s.y2;
        for (int end = 0; end < (point ? 1 : 2); ++end) {
            Shape disc = s;
            if (end == 0) {
                disc.x2 = s.x1;
                disc.y2 = s.y1;
            } else {
                disc.x1 = s.x2;
                disc.y1 = s.y2;
            }
            grid.shapes.push_back(disc);
            grid.of.push_back(grid.of[g]);
            grid.endBits.push_back(static_cast<uint8_t>(point ? 3 : 1 << end));
        }
    }
}

}  // namespace

const Shape& Contacts::Measured(const std::vector<Shape>& shapes, uint32_t n) const {
    auto at = std::lower_bound(runs.begin(), runs.end(), n,
                               [](const auto& run, uint32_t m) { return run.first < m; });
    return at != runs.end() && at->first == n ? at->second : shapes[n];
}

ContactLimits ContactLimitsOf(const Settings& settings) {
    return {std::max<int64_t>(0, WholeMicrometres(settings.fabCopperClearance)),
            std::max<int64_t>(0, WholeMicrometres(settings.fabHoleClearance)),
            std::max<int64_t>(0, WholeMicrometres(settings.fabEdgeClearance))};
}

Contacts FindContacts(const BoardShapes& board, const ContactLimits& limits, Workers& workers,
                      std::size_t entriesInPart) {
    const std::vector<Shape>& shapes = board.shapes;
    Contacts out;
    out.marks.assign(shapes.size(), 0);
    out.group.resize(shapes.size());
    for (uint32_t n = 0; n < shapes.size(); ++n) out.group[n] = n;
    std::vector<bool> first = FirstOfAlike(shapes, out);
    GridShapes grid = RunsOfFill(board.shapes, first, out, workers);
    AddTrackEnds(grid);
    out.copy.resize(shapes.size());
    for (std::size_t n = 0; n < shapes.size(); ++n) out.copy[n] = !first[n];
    std::sort(out.runs.begin(), out.runs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const ShapeGrid cells(grid.shapes, std::max({limits.copper, limits.plainHole, limits.edge}));
    // Runs of rows with about as many entries each, so that the workers
    // share the rows' work evenly whichever rows are busy; a few thousand
    // entries at least, so that a small board is not cut into parts that
    // each cost more to start than their rows to search.
    const std::vector<std::size_t> parts = cells.RunsOfRows(
        std::clamp<std::size_t>(cells.Entries() / std::max<std::size_t>(1, entriesInPart), 1,
                                kMostRowParts));
    auto produce = [&](std::size_t part) {
        PartFinds finds;
        RowJoins joins;
        ShapeGrid::Scratch scratch;
        for (std::size_t row = parts[part]; row < parts[part + 1]; ++row) {
            joins.Reset(cells.InRow(row));
            cells.PairsInRow(row, scratch, [&](const Entry& a, const Entry& b) {
                Pair(grid, a, b, limits, joins, finds);
            });
        }
        return finds;
    };
    // What the parts found, in the board's shapes.
    auto consume = [&](std::size_t, PartFinds&& finds) {
        for (const auto& [ga, gb] : finds.joined) {
            const uint32_t ra = Root(out.group, grid.of[ga]), rb = Root(out.group, grid.of[gb]);
            // The lower shape stands for the group, whatever the order of joining.
            if (ra != rb) out.group[std::max(ra, rb)] = std::min(ra, rb);
        }
        for (const auto& [g, bits] : finds.marks)
            out.marks[grid.of[g]] = static_cast<uint8_t>(out.marks[grid.of[g]] | bits);
        auto append = [&](std::vector<ShapePair>& to, const std::vector<ShapePair>& from) {
            for (const auto& [a, b] : from) to.push_back({grid.of[a], grid.of[b]});
        };
        // Copper pairs in the board's order; the others copper, hole, edge.
        for (const auto& [a, b] : finds.nearCopper)
            out.nearCopper.push_back({std::min(grid.of[a], grid.of[b]), std::max(grid.of[a], grid.of[b])});
        append(out.nearPlainHole, finds.nearPlainHole);
        append(out.nearEdge, finds.nearEdge);
    };
    RunPipeline(workers, parts.size() - 1, 2 * workers.Threads() + 2, produce, consume);
    for (uint32_t n = 0; n < shapes.size(); ++n) out.group[n] = Root(out.group, n);
    // A pair whose shapes' rows meet twice was named twice. The pairs of
    // copper and a non-plated hole, the most on a busy board, are left to
    // their check, which sorts them its own way on a worker.
    for (auto* list : {&out.nearCopper, &out.nearEdge}) {
        SortByKey(*list, [](const ShapePair& p) { return uint64_t{p.first} << 32 | p.second; });
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return out;
}

}  // namespace velmora::fab
