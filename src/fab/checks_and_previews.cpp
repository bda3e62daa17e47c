#include "fab/checks_and_previews.h"

#include <system_error>
#include <utility>
#include <vector>

#include "base/end_request.h"
#include "fab/check_input.h"
#include "fab/checks.h"
#include "fab/file_names.h"
#include "fab/preview.h"
#include "fab/writers.h"

namespace velmora::fab {

ChecksAndPreviews::ChecksAndPreviews(const Sources& from, Translation& t, const std::string& base,
                                     const BoardSize& size, WrittenFiles& previews,
                                     const Workers& workers)
    : from_(from), t_(t), base_(base), size_(size), previews_(previews) {
    if (workers.Threads() <= 1) return;
    try {
        thread_ = std::thread([this] { RunOnThread(); });
    } catch (const std::system_error&) {
        // No thread to be had: the checks and the previews run in turn, after the zip.
    }
}

ChecksAndPreviews::~ChecksAndPreviews() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void ChecksAndPreviews::RunOnThread() {
    try {
        RunChecks();
    } catch (...) {
        checkFailure_ = std::current_exception();
        return;
    }
    try {
        DrawPreviews(&stop_);
    } catch (...) {
        previewFailure_ = std::current_exception();
    }
}

void ChecksAndPreviews::Finish(StepTrace& steps) {
    const bool onThread = thread_.joinable();
    if (onThread) thread_.join();
    {
        const StepGuard check(steps, Step::CheckFab);
        if (!onThread) RunChecks();
        if (checkFailure_) std::rethrow_exception(checkFailure_);
    }
    const StepGuard preview(steps, Step::WriteFabPreview);
    if (onThread) {
        try {
            if (previewFailure_) std::rethrow_exception(previewFailure_);
            return;
        } catch (const StoppedBeside& stopped) {
            // Only a pending end request stops them here: it is answered
            // now, as if they had been drawn in turn.
            AnswerEndRequest(stopped.path);
        }
    }
    DrawPreviews(nullptr);
}

void ChecksAndPreviews::RunChecks() {
    for (Finding& finding : RunFabChecks(CheckInputOf(from_, t_)))
        t_.problems.push_back(std::move(finding));
}

void ChecksAndPreviews::DrawPreviews(const std::atomic<bool>* stop) {
    std::vector<const Layer*> shown;
    for (const Layer& layer : t_.layers)
        if (layer.present && layer.role != LayerRole::DrillMap) shown.push_back(&layer);
    const BoardPicture picture(shown, {&t_.drills[0], &t_.drills[1]}, t_.problems);
    const Settings& settings = from_.settings;
    FabFile svgFile(InFolder(settings, base_ + kPreviewSuffix), previews_, stop);
    FabFile pageFile(InFolder(settings, base_ + kPageSuffix), previews_, stop);
    TextOut svg([&](std::string_view piece) { svgFile.Put(piece); });
    TextOut page([&](std::string_view piece) { pageFile.Put(piece); });
    picture.Write(svg, page, base_ + " - Velmora preview", size_.x, size_.y);
    svgFile.Close();
    pageFile.Close();
}

}  // namespace velmora::fab
