#include "fab/checks_and_previews.h"

#include <string_view>
#include <utility>
#include <vector>

#include "fab/check_input.h"
#include "fab/checks.h"
#include "fab/file_names.h"
#include "fab/shape_checks.h"

namespace velmora::fab {

CheckRun::CheckRun(const Sources& from, const Translation& t, const BoardGeometry& geometry,
                   Workers& workers)
    : checks_(workers, kShapeChecks + 1, kShapeChecks + 1,
              [&from, &t, shapes = &geometry.shapes, contacts = &geometry.contacts,
               nets = &geometry.nets](std::size_t check) {
                  if (check < kShapeChecks)
                      return RunShapeCheck({from, t, *shapes, *contacts, *nets}, check);
                  return RunFabChecks(CheckInputOf(from, t));
              }) {}

std::vector<Finding> CheckRun::Findings() {
    std::vector<Finding> found;
    checks_.Consume([&found](std::size_t, std::vector<Finding>&& findings) {
        for (Finding& f : findings) found.push_back(std::move(f));
    });
    return found;
}

ChecksAndPreviews::ChecksAndPreviews(const Sources& from, Translation& t,
                                     const BoardGeometry& geometry, const std::string& base,
                                     const BoardSize& size, StepTrace& steps, WrittenFiles& written)
    : from_(from),
      t_(t),
      geometry_(geometry),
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
                     t_.problems, geometry_.pictureNets);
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
