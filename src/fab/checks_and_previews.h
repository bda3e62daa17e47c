// The fab checks, and the previews after the zip. The checks only read what
// the translation made, and their findings join its problems before any
// copy is written, so that every piece of the previews, which show them, is
// made on the workers (fab/fab_work.h); the checks' step and the previews'
// come in their turn after the zip.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/pipeline.h"
#include "base/step.h"
#include "base/workers.h"
#include "fab/contacts.h"
#include "fab/fab_file.h"
#include "fab/fab_work.h"
#include "fab/nets.h"
#include "fab/preview.h"
#include "fab/shapes.h"
#include "fab/translation.h"

namespace velmora::fab {

// The board as the shape checks read it, found before the copies are written.
struct BoardGeometry {
    const BoardShapes& shapes;
    const Contacts& contacts;
    const BoardNets& nets;
    // The nets as the preview page shows them; none: the page shows none.
    const PictureNets* pictureNets = nullptr;
};

// The fab checks, begun on the workers when it is made, while the calling
// thread goes on with what needs no workers (the netlist, the notes): the
// shape checks each on its own, then the checks of sizes and holes. What
// they read must stay unchanged until Findings() has returned.
class CheckRun {
  public:
    CheckRun(const Sources& from, const Translation& t, const BoardGeometry& geometry,
             Workers& workers);
    // Every finding, in the checks' order.
    std::vector<Finding> Findings();

  private:
    using Check = std::function<std::vector<Finding>(std::size_t)>;
    Pipeline<Check> checks_;
};

// Holds the preview files while the works run; `written` notes them.
class ChecksAndPreviews {
  public:
    ChecksAndPreviews(const Sources& from, Translation& t, const BoardGeometry& geometry,
                      const std::string& base, const BoardSize& size, StepTrace& steps,
                      WrittenFiles& written);
    // Finds where the previews' parts begin, on the workers, and adds the works.
    void Plan(Workers& workers, FabWorks& works);

  private:
    const Sources& from_;
    Translation& t_;
    const BoardGeometry geometry_;
    const std::string& base_;
    const BoardSize size_;
    StepTrace& steps_;
    WrittenFiles& written_;
    std::optional<BoardPicture> picture_;
    std::optional<FabFile> svg_, page_;
};

}  // namespace velmora::fab
