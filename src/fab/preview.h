// The previews of the fab folder: an SVG picture, and an HTML page to look
// at the board layer by layer, with its problems marked. Both draw the same
// geometry, made once: on a large board it is most of their size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fab/fab_work.h"
#include "fab/model.h"
#include "fab/writers.h"

namespace velmora::fab {

// What the shape writer of a layer's preview holds between two draws: the
// kind of the last shape, and the path still open, if any, with its
// aperture and how many strokes it has.
struct ShapeState {
    enum Shape { None, Flash, Stroke } kind = None;
    bool inPath = false;
    std::size_t aperture = 0;
    std::size_t strokes = 0;
};

class BoardPicture {
  public:
    using Sink = TextOut::Sink;
    struct Extent {
        int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
        void Cover(int64_t x, int64_t y, float size);
    };

    // `layers`: the copies that are present (the drill map is not drawn).
    // `findings`: what the previews mark, read when their heads are written.
    BoardPicture(const std::vector<const Layer*>& layers, const std::vector<const DrillFile*>& drills,
                 const std::vector<Finding>& findings);

    // The works (fab/fab_work.h) that write both files, handing their text
    // to `svg` and `page` in order; the drawing they share, most of a large
    // board's preview, is made once for both. A layer's shapes are made on
    // the workers in the parts of its draws, each begun where the parts
    // before it leave the shapes (found on the workers first), so the bytes
    // are those of one writer going through.
    // The SVG: in millimetres, sized to what is drawn: copper, outline, holes,
    // and what was left out of the copies in dashed magenta.
    // The page: one self-contained file (no request leaves it) that fits the
    // board to the window: layer toggles, zoom and pan, a legend with the
    // board size (micrometres, as the job file gives it) and the problems,
    // each marked on the board when its entry is hovered or clicked.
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
    };

    const Layer* Find(LayerRole role) const;
    Extent Bounds() const;
    std::vector<ShapeState> PartStarts(Workers& workers, const Layer& layer, bool covered);
    void SvgHead(std::string& out, const std::string& title) const;
    void SvgTail(std::string& out) const;
    void PageHead(std::string& out, const std::string& title, int64_t sizeX, int64_t sizeY) const;
    // The problems' marks and the page's end.
    std::string PageTail() const;

    std::vector<const Layer*> layers_;
    std::vector<const DrillFile*> drills_;
    const std::vector<Finding>& findings_;
    Extent extent_;  // of what the SVG draws, the findings aside
    // Copper bottom, copper top, outline (when present), then one per drill file.
    std::vector<Shared> shared_;
};

}  // namespace velmora::fab
