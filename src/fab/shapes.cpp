#include "fab/shapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/pipeline.h"

namespace velmora::fab {

namespace {

ShapeKind KindOf(const Draw& source) {
    switch (Recorded::Of(source).what) {
        case Drawn::Track: return ShapeKind::Track;
        case Drawn::Fill: return ShapeKind::Fill;
        case Drawn::AuxiliaryLand: return ShapeKind::AuxiliaryLand;
        default: return source.flash ? ShapeKind::Land : ShapeKind::Track;
    }
}

// Field by field, each on its own: the draws were just written a field at
// a time, and a wider compare would wait for the writes to settle.
bool Same(const Draw& a, const Draw& b) {
    const int32_t apart = (a.x1 ^ b.x1) | (a.y1 ^ b.y1) | (a.x2 ^ b.x2) | (a.y2 ^ b.y2);
    return apart == 0 && a.flash == b.flash;
}

// A copper layer's shapes, and the records whose land each flash is, by
// its place in them.
struct CopperShapes {
    std::vector<Shape> shapes;
    std::vector<std::pair<int32_t, std::size_t>> lands;
};

// The layer holds the draws its file's writers drew but those the
// translation left out, in their order: walking both together gives each
// layer draw what its writer drew it as, and the records' lands (flashed
// first, one for each record with a land on the side, in the records'
// order) their shapes.
CopperShapes CopperOf(const Sources& from, const Layer& layer, OutputFile file, uint8_t side,
                      std::size_t room) {
    CopperShapes out;
    out.shapes.reserve(std::max(room, layer.draws.size()));
    const DrawList& drawn = from.drawn.Draws(file);
    auto source = drawn.begin();
    int32_t record = 0;
    auto nextLandRecord = [&] {
        do ++record;
        while (record <= from.board.holeCount &&
               !from.board.Hole(record).HasLandOn(static_cast<Side>(side)));
    };
    nextLandRecord();
    uint32_t index = 0;
    for (const Draw& d : layer.draws) {
        while (source != drawn.end() && !Same(*source, d)) {
            if (source->flash && record <= from.board.holeCount) nextLandRecord();
            ++source;
        }
        Shape s{d.x1, d.y1, d.flash ? d.x1 : d.x2, d.flash ? d.y1 : d.y2,
                static_cast<int32_t>(WholeMicrometres(layer.apertures[d.aperture].size)),
                source != drawn.end() ? KindOf(*source) : ShapeKind::Track, side, index++};
        if (d.flash && source != drawn.end() && record <= from.board.holeCount) {
            out.lands.push_back({record, out.shapes.size()});
            nextLandRecord();
        }
        if (source != drawn.end()) ++source;
        out.shapes.push_back(s);
    }
    return out;
}

// The holes of both drill files, and the record of each: the NC drill
// writer drew one hole for each record, in order, and the translation put
// each into the plated or the non-plated file, or left it out.
void AddHoles(const Sources& from, const Translation& t, BoardShapes& out) {
    std::vector<Shape> files[2];
    std::size_t taken[2] = {0, 0};
    int32_t record = 0;
    for (const Draw& d : from.drawn.Draws(OutputFile::NcDrill)) {
        ++record;
        const std::size_t f = Recorded::Of(d).what == Drawn::PlatedHole ? 0 : 1;
        const DrillFile& file = t.drills[f];
        if (taken[f] >= file.holes.size()) continue;
        const Hole& h = file.holes[taken[f]];
        if (h.x != d.x1 || h.y != d.y1) continue;  // left out
        const auto width = static_cast<int32_t>(WholeMicrometres(file.tools[h.tool].size));
        files[f].push_back({h.x, h.y, h.x, h.y, width,
                            f == 0 ? ShapeKind::PlatedHole : ShapeKind::PlainHole, kBothSides,
                            static_cast<uint32_t>(taken[f])});
        out.recordOf[f].push_back(record);
        ++taken[f];
    }
    for (std::size_t f = 0; f < 2; ++f) {
        out.begin[kPlated + f] = out.shapes.size();
        for (std::size_t n = 0; n < files[f].size(); ++n) {
            const auto r = static_cast<std::size_t>(out.recordOf[f][n]);
            if (r < out.ofRecord.size()) out.ofRecord[r].hole = out.shapes.size();
            out.shapes.push_back(files[f][n]);
        }
    }
}

}  // namespace

BoardShapes ShapesOf(const Sources& from, const Translation& t, Workers& workers) {
    BoardShapes out;
    out.ofRecord.resize(static_cast<std::size_t>(std::max<int32_t>(0, from.board.holeCount)) + 1);
    const Layer* copper[2] = {nullptr, nullptr};
    const Layer* outline = nullptr;
    for (const Layer& layer : t.layers) {
        if (!layer.present) continue;
        if (layer.role == LayerRole::CopperBottom) copper[0] = &layer;
        if (layer.role == LayerRole::CopperTop) copper[1] = &layer;
        if (layer.role == LayerRole::Outline) outline = &layer;
    }
    // One shape at most for each draw and hole.
    std::size_t most = t.drills[0].holes.size() + t.drills[1].holes.size();
    for (const Layer* layer : {copper[0], copper[1], outline})
        if (layer) most += layer->draws.size();
    const OutputFile files[2] = {OutputFile::CopperSolder, OutputFile::CopperComponent};
    // The two sides on the workers, taken in order: the bottom's shapes, made
    // with room for all, become the board's, and the top's are added to them.
    auto produce = [&](std::size_t side) {
        return copper[side] ? CopperOf(from, *copper[side], files[side], static_cast<uint8_t>(side),
                                       side == 0 ? most : 0)
                            : CopperShapes{};
    };
    auto consume = [&](std::size_t side, CopperShapes&& part) {
        out.begin[side] = out.shapes.size();
        for (const auto& [record, place] : part.lands)
            out.ofRecord[static_cast<std::size_t>(record)].land[side] = out.shapes.size() + place;
        if (side == 0) out.shapes = std::move(part.shapes);
        else out.shapes.insert(out.shapes.end(), part.shapes.begin(), part.shapes.end());
    };
    RunPipeline(workers, 2, 2, produce, consume);
    out.shapes.reserve(most);
    AddHoles(from, t, out);
    out.begin[kOutline] = out.shapes.size();
    if (outline) {
        uint32_t index = 0;
        for (const Draw& d : outline->draws) {
            if (!d.flash) out.shapes.push_back({d.x1, d.y1, d.x2, d.y2, 0, ShapeKind::Edge,
                                                kNoSide, index});
            ++index;
        }
    }
    out.begin[kGroups] = out.shapes.size();
    return out;
}

// The grid.

ShapeGrid::ShapeGrid(const std::vector<Shape>& shapes, int64_t margin)
    : shapes_(shapes), margin_(std::max<int64_t>(0, margin)) {
    int64_t minY = INT64_MAX, maxY = INT64_MIN;
    std::vector<int64_t> reach;
    reach.reserve(shapes_.size());
    for (std::size_t n = 0; n < shapes_.size(); ++n) {
        const Shape& s = shapes_[n];
        minY = std::min<int64_t>(minY, std::min(s.y1, s.y2) - Grow(s));
        maxY = std::max<int64_t>(maxY, std::max(s.y1, s.y2) + Grow(s));
        reach.push_back(2 * Grow(s));
    }
    if (reach.empty()) return;
    // A row about twice as high as most shapes reach: most shapes then lie
    // in one row or two, so that a tall stroke is entered and sorted in few,
    // and a row still holds few that are not near. (On boards of many long
    // tracks, rows of one reach searched about a fifth slower.)
    const std::size_t at = reach.size() / 2;
    std::nth_element(reach.begin(), reach.begin() + static_cast<std::ptrdiff_t>(at), reach.end());
    height_ = std::max<int64_t>(16, 2 * reach[at]);
    // No more rows, nor entries in them, than a few for each shape: tall
    // strokes side by side (a comb) cost memory in proportion to their number.
    const auto most = static_cast<int64_t>(4 * reach.size() + 64);
    auto entries = [&] {
        int64_t sum = 0;
        for (const Shape& s : shapes_)
            sum += (std::abs(int64_t{s.y2} - s.y1) + 2 * Grow(s)) / height_ + 2;
        return sum;
    };
    while ((maxY - minY) / height_ + 1 > most || entries() > 4 * most) height_ *= 2;
    originY_ = minY;
    rows_ = static_cast<std::size_t>((maxY - minY) / height_ + 1);
    rowStart_.assign(rows_ + 1, 0);
    auto rowsOf = [&](const Shape& s) {
        return std::pair{RowOf(std::min(s.y1, s.y2) - Grow(s)), RowOf(std::max(s.y1, s.y2) + Grow(s))};
    };
    for (std::size_t n = 0; n < shapes_.size(); ++n) {
        const auto [first, last] = rowsOf(shapes_[n]);
        for (std::size_t r = first; r <= last; ++r) ++rowStart_[r + 1];
    }
    for (std::size_t r = 1; r <= rows_; ++r) rowStart_[r] += rowStart_[r - 1];
    entries_.resize(rowStart_.back());
    std::vector<uint32_t> fill(rowStart_.begin(), rowStart_.end() - 1);
    for (std::size_t n = 0; n < shapes_.size(); ++n) {
        const auto [first, last] = rowsOf(shapes_[n]);
        for (std::size_t r = first; r <= last; ++r) entries_[fill[r]++] = static_cast<uint32_t>(n);
    }
}

std::vector<std::size_t> ShapeGrid::RunsOfRows(std::size_t parts) const {
    std::vector<std::size_t> begin{0};
    const uint64_t entries = entries_.size();
    for (std::size_t p = 1; p < parts && rows_ > 0; ++p) {
        // The first row with the part's share of the entries before it.
        const auto share = static_cast<uint32_t>(entries * p / parts);
        const auto row = static_cast<std::size_t>(
            std::lower_bound(rowStart_.begin(), rowStart_.end() - 1, share) - rowStart_.begin());
        if (row > begin.back() && row < rows_) begin.push_back(row);
    }
    begin.push_back(rows_);
    return begin;
}

std::size_t ShapeGrid::RowOf(int64_t y) const {
    return static_cast<std::size_t>(std::clamp<int64_t>((y - originY_) / height_, 0,
                                                        static_cast<int64_t>(rows_) - 1));
}

// The segment clipped to the heights grown by the shape's reach, then
// widened by it: it holds every point of the grown shape in the heights.
ShapeGrid::Stretch ShapeGrid::StretchIn(const Shape& s, int64_t y0, int64_t y1) const {
    const int64_t g = Grow(s);
    const double lo = static_cast<double>(y0 - g), hi = static_cast<double>(y1 + g);
    double ax = s.x1, ay = s.y1, bx = s.x2, by = s.y2;
    if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    if (by < lo || ay > hi) return {};
    double xa = ax, xb = bx;
    if (by > ay) {
        const double slope = (bx - ax) / (by - ay);
        if (ay < lo) xa = ax + (lo - ay) * slope;
        if (by > hi) xb = ax + (hi - ay) * slope;
    }
    // A micrometre more on each side for the rounding of the clip.
    return {static_cast<int64_t>(std::floor(std::min(xa, xb))) - g - 1,
            static_cast<int64_t>(std::ceil(std::max(xa, xb))) + g + 1};
}

ShapeGrid::Stretch ShapeGrid::StretchInRow(const Shape& s, std::size_t row) const {
    const int64_t y0 = originY_ + static_cast<int64_t>(row) * height_;
    return StretchIn(s, y0, y0 + height_ - 1);
}

// The row's entries with their stretches, in the order of where they begin.
void ShapeGrid::Fill(std::size_t row, Scratch& scratch) const {
    std::vector<Entry>& entries = scratch.entries;
    entries.clear();
    if (row >= rows_) return;
    for (uint32_t i = rowStart_[row]; i < rowStart_[row + 1]; ++i) {
        const Shape& s = shapes_[entries_[i]];
        const Stretch at = StretchInRow(s, row);
        if (!at.Any()) continue;
        entries.push_back({at, row > 0 ? StretchInRow(s, row - 1) : Stretch{}, entries_[i],
                           i - rowStart_[row], s.side, s.kind});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.at.x0 != b.at.x0 ? a.at.x0 < b.at.x0 : a.shape < b.shape;
    });
}

}  // namespace velmora::fab
