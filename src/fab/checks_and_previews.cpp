#include "fab/checks_and_previews.h"

#include <string_view>
#include <utility>
#include <vector>

#include "fab/file_names.h"

namespace velmora::fab {

ChecksAndPreviews::ChecksAndPreviews(const Sources& from, Translation& t,
                                     const PictureNets* pictureNets, const std::string& base,
                                     const BoardSize& size, StepTrace& steps, WrittenFiles& written)
    : from_(from),
      t_(t),
      pictureNets_(pictureNets),
      base_(base),
      size_(size),
      steps_(steps),
      written_(written) {}

void ChecksAndPreviews::Plan(Workers& workers, FabWorks& works) {
    // The checks' findings are among the problems already.
    works.push_back({{}, [this](Made&&) { const StepGuard check(steps_, Step::CheckFab); }});
    works.push_back({{}, [this](Made&&) {
                         const StepGuard preview(steps_, Step::WriteFabPreview);
                         svg_.emplace(InFolder(from_.settings, base_ + kPreviewSuffix), written_);
                         page_.emplace(InFolder(from_.settings, base_ + kPageSuffix), written_);
                     }});
    std::vector<const Layer*> shown;
    for (const Layer& layer : t_.layers)
        if (layer.present && layer.role != LayerRole::DrillMap) shown.push_back(&layer);
    picture_.emplace(shown, std::vector<const DrillFile*>{&t_.drills[0], &t_.drills[1]},
                     t_.problems, pictureNets_);
    picture_->Plan(
        workers, [this](std::string_view piece) { svg_->Put(piece); },
        [this](std::string_view piece) { page_->Put(piece); }, base_ + " - Velmora preview",
        size_.x, size_.y, works);
    works.push_back({{}, [this](Made&&) {
                         svg_->Close();
                         page_->Close();
                     }});
}

}  // namespace velmora::fab
