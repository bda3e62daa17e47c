#include "fab/check_input.h"

#include "codes/codes.h"
#include "output/drill.h"
#include "output/gerber.h"

namespace velmora::fab {

CheckInput CheckInputOf(const Sources& from, const Translation& t) {
    CheckInput in;
    for (const Layer& layer : t.layers)
        if (layer.present &&
            (layer.role == LayerRole::CopperBottom || layer.role == LayerRole::CopperTop))
            in.copper.push_back(&layer);
    for (const DrillFile& d : t.drills) in.drills.push_back(&d);
    const Settings& settings = from.settings;
    const Board& board = from.board;
    const DrawList& outline = from.drawn.Draws(OutputFile::Outline);
    in.outlineGiven = !outline.empty();
    for (const Draw& d : outline) in.outline.push_back({{d.x1, d.y1}, {d.x2, d.y2}});
    const CodeTable& lands = from.codes.landApertures;
    const CodeTable& tools = from.codes.drillTools;
    for (int32_t n = 1; n <= board.holeCount; ++n) {
        const HoleRecord& r = board.Hole(n);
        const DrillNeed need = DrillNeedOf(settings, board, r);
        const PlotPoint at = ToPlot(settings, board, r.x, r.y);
        if (HoleKind(settings, r, need) == Drawn::PlainHole && r.HasLandOn(Side::Solder) && r.HasLandOn(Side::Component) &&
            board.TrackEndsAt(Side::Solder, r.x, r.y) > 0 &&
            board.TrackEndsAt(Side::Component, r.x, r.y) > 0)
            in.jumpersAsVias.push_back({at.x, at.y});
        const int16_t tool = FitEntry(tools, need.size);
        if (tool == 0 || !(tools.Entry(tool).size > 0)) continue;
        float smallest = 0;
        for (Side side : {Side::Solder, Side::Component}) {
            if (!r.HasLandOn(side)) continue;
            const int16_t land =
                LandEntry(settings, board, lands, SizeClassOf(settings, r.Land(side)));
            if (land == 0 || !(lands.Entry(land).size > 0)) continue;
            if (smallest == 0 || lands.Entry(land).size < smallest)
                smallest = lands.Entry(land).size;
        }
        if (smallest > 0) in.rings.push_back({{at.x, at.y}, smallest, tools.Entry(tool).size});
    }
    in.minTrack = settings.fabMinTrack;
    in.minDrill = settings.fabMinDrill;
    in.minRing = settings.fabMinRing;
    return in;
}

}  // namespace velmora::fab
