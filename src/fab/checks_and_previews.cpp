#include "fab/checks_and_previews.h"

#include <string_view>
#include <utility>
#include <vector>

#include "fab/check_input.h"
#include "fab/checks.h"
#include "fab/file_names.h"
#include "fab/preview.h"

namespace velmora::fab {

void CheckAndDrawPreviews(const Sources& from, Translation& t, const std::string& base,
                          const BoardSize& size, Workers& workers, StepTrace& steps,
                          WrittenFiles& written) {
    {
        const StepGuard check(steps, Step::CheckFab);
        for (Finding& finding : RunFabChecks(CheckInputOf(from, t)))
            t.problems.push_back(std::move(finding));
    }
    const StepGuard preview(steps, Step::WriteFabPreview);
    std::vector<const Layer*> shown;
    for (const Layer& layer : t.layers)
        if (layer.present && layer.role != LayerRole::DrillMap) shown.push_back(&layer);
    const BoardPicture picture(shown, {&t.drills[0], &t.drills[1]}, t.problems);
    FabFile svgFile(InFolder(from.settings, base + kPreviewSuffix), written);
    FabFile pageFile(InFolder(from.settings, base + kPageSuffix), written);
    picture.Write(
        workers, [&](std::string_view piece) { svgFile.Put(piece); },
        [&](std::string_view piece) { pageFile.Put(piece); }, base + " - Velmora preview", size.x,
        size.y);
    svgFile.Close();
    pageFile.Close();
}

}  // namespace velmora::fab
