// The fab checks' step and the previews, after the zip. The checks'
// findings (fab/net_products.h) have joined the problems before any copy is
// written, so that every piece of the previews, which show them, is made on
// the workers (fab/fab_work.h).
#pragma once

#include <optional>
#include <string>

#include "base/step.h"
#include "base/workers.h"
#include "fab/fab_file.h"
#include "fab/fab_work.h"
#include "fab/preview.h"
#include "fab/translation.h"

namespace velmora::fab {

// Holds the preview files while the works run; `written` notes them.
class ChecksAndPreviews {
  public:
    // `pictureNets`: the nets as the page shows them; none: the page shows none.
    ChecksAndPreviews(const Sources& from, Translation& t, const PictureNets* pictureNets,
                      const std::string& base, const BoardSize& size, StepTrace& steps,
                      WrittenFiles& written);
    // Finds where the previews' parts begin, on the workers, and adds the works.
    void Plan(Workers& workers, FabWorks& works);

  private:
    const Sources& from_;
    Translation& t_;
    const PictureNets* pictureNets_;
    const std::string& base_;
    const BoardSize size_;
    StepTrace& steps_;
    WrittenFiles& written_;
    std::optional<BoardPicture> picture_;
    std::optional<FabFile> svg_, page_;
};

}  // namespace velmora::fab
