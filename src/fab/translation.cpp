#include "fab/translation.h"

#include <algorithm>

#include "base/failure.h"
#include "fab/numbering.h"
#include "fab/writers.h"
#include "layout/point_table.h"

namespace velmora::fab {

bool Sources::IsJumper(const HoleRecord& r) const {
    return !r.through && drawing.jumperHoles.contains(PointKey(r.x, r.y));
}

bool Sources::Plated(const HoleRecord& r, const DrillNeed& need) const {
    return need.through || (settings.jumpersPlated && IsJumper(r));
}

std::string Sources::LandFunction(const HoleRecord& r) const {
    if (drawing.partPads.contains(PointKey(r.x, r.y))) return "ComponentPad";
    if (r.through || (settings.jumpersPlated && IsJumper(r))) return "ViaPad";
    // A jumper wire soldered into a plain hole is a part of its own.
    if (IsJumper(r)) return "ComponentPad";
    return {};
}

// Centres of draws: the extent of what a copy draws, not of its ink.
BoardSize BoardSizeOf(const Sources& from, const std::vector<Layer>& layers) {
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    auto cover = [&](int64_t px, int64_t py) {
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    };
    for (const LayoutSegment& s : from.drawing.outline) {
        // The grid is 0.254 mm: 254 micrometres.
        cover(int64_t{s.x1} * 254, int64_t{s.y1} * 254);
        cover(int64_t{s.x2} * 254, int64_t{s.y2} * 254);
    }
    if (from.drawing.outline.empty())
        for (const Layer& layer : layers)
            if (layer.role != LayerRole::DrillMap)
                for (const Draw& d : layer.draws) {
                    cover(d.x1, d.y1);
                    if (!d.flash) cover(d.x2, d.y2);
                }
    BoardSize size;
    size.x = minX > maxX ? 0 : maxX - minX;
    size.y = minY > maxY ? 0 : maxY - minY;
    return size;
}

std::string At(int32_t x, int32_t y) {
    return "X" + Millimetres(x) + " Y" + Millimetres(y) + " mm";
}

std::size_t ApertureIndex(std::vector<Aperture>& list, const std::string& source, float size,
                          const std::string& function) {
    for (std::size_t n = 0; n < list.size(); ++n)
        if (list[n].source == source && list[n].size == size && list[n].function == function)
            return n;
    list.push_back({source, size, 0, {}, function});
    return list.size() - 1;
}

void Number(std::vector<Aperture>& list, int32_t lowest, int32_t highest,
            const std::string& alwaysRenumber) {
    std::vector<CodeUse> uses;
    for (const Aperture& a : list) uses.push_back({a.source.substr(1), a.size, a.function});
    std::vector<Numbered> numbers = NumberCodes(uses, lowest, highest, alwaysRenumber);
    for (std::size_t n = 0; n < list.size(); ++n) {
        list[n].number = numbers[n].number;
        list[n].reason = numbers[n].reason;
    }
}

void Mismatch(const std::string& source, std::size_t n, const std::string& what) {
    Fail(source + " does not match the hole table at its " + std::to_string(n) + ". " + what);
}

const std::string& EntryTexts::Of(const CodeTable& table, int16_t n) {
    const auto at = static_cast<std::size_t>(n);
    if (at >= texts_.size()) texts_.resize(at + 1);
    std::optional<std::string>& text = texts_[at];
    if (!text) text = CodeText(n ? table.Entry(n).code : 0, leadingZero_);
    return *text;
}

}  // namespace velmora::fab
