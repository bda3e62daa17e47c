// The previews of the fab folder: an SVG picture, and an HTML page to look
// at the board layer by layer, with its problems marked. Both draw the same
// geometry, made once: on a large board it is most of their size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fab/fab_work.h"
#include "fab/model.h"
#include "fab/nets.h"
#include "fab/preview_shapes.h"
#include "fab/writers.h"

namespace velmora::fab {

// The board's nets as the page shows them: each copper side's shapes with
// their nets and pins, each drill file's holes with theirs, and the names.
struct PictureNets {
    const BoardNets* nets = nullptr;
    std::array<ShapeNets, 2> copper;  // bottom, top
    // By drill file (as Translation::drills) and hole: the net, and the pin
    // of the record the hole is drilled at (SIZE_MAX for none).
    std::vector<std::vector<uint32_t>> holeNets;
    std::vector<std::vector<std::size_t>> holePins;
};

class BoardPicture {
  public:
    using Sink = TextOut::Sink;
    using Extent = PictureExtent;

    // `layers`: the copies that are present (the drill map is not drawn).
    // `findings`: what the previews mark, all of them by the time the works
    // are planned, and unchanged while they run.
    // `nets`, when given, must outlive the picture.
    BoardPicture(const std::vector<const Layer*>& layers,
                 const std::vector<const DrillFile*>& drills, const std::vector<Finding>& findings,
                 const PictureNets* nets = nullptr);

    // The works (fab/fab_work.h) that write both files, handing their text
    // to `svg` and `page` in order; the drawing they share, most of a large
    // board's preview, is made once for both. A layer's shapes are made on
    // the workers in the parts of its draws, each begun where the parts
    // before it leave the shapes (found on the workers first), so the bytes
    // are those of one writer going through.
    // The SVG: in millimetres, sized to what is drawn: copper, outline, holes,
    // and what was left out of the copies in dashed magenta.
    // The page: one self-contained file (no request leaves it) that fits the
    // board to the window: layer toggles, a legend of the drills (each drawn
    // in its colour), zoom and pan, a mirrored bottom view, a measure, the
    // board size (micrometres, as the job file gives it) and the problems,
    // each marked on the board when its entry is hovered or clicked; with
    // the nets, a click on copper lights its net up and names it with its
    // pins, and the pointer's place and what lies there are shown.
    void Plan(Workers& workers, const Sink& svg, const Sink& page, const std::string& title,
              int64_t sizeX, int64_t sizeY, FabWorks& works);
    // Plans and runs them.
    void Write(Workers& workers, const Sink& svg, const Sink& page, const std::string& title,
               int64_t sizeX, int64_t sizeY);

  private:
    // A group both files draw: a copper side, the outline or a drill file,
    // and the page's key for it.
    struct Shared {
        const Layer* layer = nullptr;
        const DrillFile* drill = nullptr;
        std::string key;
        const ShapeNets* nets = nullptr;  // of a copper side
        std::size_t drillIndex = 0;       // of a drill file, in PictureNets
    };

    const Layer* Find(LayerRole role) const;
    Extent Bounds() const;
    std::vector<ShapeState> PartStarts(Workers& workers, const Layer& layer, const ShapeNets* nets,
                                       bool covered);
    // The colour of a drill file's tool, by its place among all files' tools.
    const char* HoleColour(std::size_t file, std::size_t tool) const;
    std::string DrillGroup(const Shared& shared) const;
    std::string DrillLegend() const;
    std::string LayerToggles() const;
    std::string ProblemList() const;
    // The page's table of the nets, for its script.
    std::string NetTable() const;
    void SvgHead(std::string& out, const std::string& title) const;
    void SvgTail(std::string& out) const;
    void PageHead(std::string& out, const std::string& title, int64_t sizeX, int64_t sizeY) const;
    std::string HaloWidth() const;
    // The marks of the problems' places from `from` to before `to`.
    std::string ProblemMarks(std::size_t from, std::size_t to, const std::string& halo) const;
    // The page's end: the table of the nets and the script.
    std::string PageEnd() const;

    std::vector<const Layer*> layers_;
    std::vector<const DrillFile*> drills_;
    const std::vector<Finding>& findings_;
    const PictureNets* nets_;
    Extent extent_;  // of what the SVG draws, the findings aside
    // Copper bottom, copper top, outline (when present), then one per drill file.
    std::vector<Shared> shared_;
    // Each finding's first mark among all, counting a place twice (its halo
    // and its mark), then their number.
    std::vector<std::size_t> marksBefore_;
};

}  // namespace velmora::fab
