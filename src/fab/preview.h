// The previews of the fab folder: an SVG picture, and an HTML page to look
// at the board layer by layer, with its problems marked. Both draw the same
// geometry, made once: on a large board it is most of their size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fab/model.h"

namespace velmora::fab {

// A file's text in pieces, so that two files can share one without a copy.
using TextPiece = std::shared_ptr<const std::string>;
std::string Joined(const std::vector<TextPiece>& pieces);

class BoardPicture {
  public:
    // `layers`: the copies that are present (the drill map is not drawn).
    BoardPicture(const std::vector<const Layer*>& layers, const std::vector<const DrillFile*>& drills,
                 const std::vector<Finding>& findings);

    // In millimetres, sized to what is drawn: copper, outline, holes, and
    // what was left out of the copies in dashed magenta.
    std::vector<TextPiece> Svg(const std::string& title) const;

    // One self-contained page (no request leaves it) that fits the board to
    // the window: layer toggles, zoom and pan, a legend with the board size
    // (micrometres, as the job file gives it) and the problems, each marked
    // on the board when its entry is hovered or clicked.
    std::vector<TextPiece> Html(const std::string& title, int64_t sizeX, int64_t sizeY) const;

  private:
    struct Extent {
        int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
        void Cover(int64_t x, int64_t y, float size);
    };

    const Layer* Find(LayerRole role) const;

    std::vector<const Layer*> layers_;
    std::vector<const DrillFile*> drills_;
    const std::vector<Finding>& findings_;
    Extent extent_;
    // The groups both files draw: copper bottom, copper top, outline (when
    // present), then one per drill file.
    std::vector<TextPiece> shared_;
    std::vector<std::string> sharedKeys_;  // what each shared group is, for the page
};

}  // namespace velmora::fab
