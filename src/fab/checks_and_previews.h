// The fab checks and the previews. They only read what the translation
// made, and the checks add to its problems, which the previews show: with a
// thread to spare both run, checks first, while the copies and the zip are
// written. Either way they count after the zip, in that order, as if one
// thread had run them there: a failure of theirs is reported in their steps.
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <thread>

#include "base/step.h"
#include "base/workers.h"
#include "fab/fab_file.h"
#include "fab/translation.h"

namespace velmora::fab {

class ChecksAndPreviews {
  public:
    // Starts them on a thread of their own when the job runs more than one
    // and one is to be had. `previews` notes the preview files.
    ChecksAndPreviews(const Sources& from, Translation& t, const std::string& base,
                      const BoardSize& size, WrittenFiles& previews, const Workers& workers);
    // Whatever happens, the previews end before their data: a preview still
    // being drawn stops at its next piece.
    ~ChecksAndPreviews();
    ChecksAndPreviews(const ChecksAndPreviews&) = delete;
    ChecksAndPreviews& operator=(const ChecksAndPreviews&) = delete;

    // After the zip: the checks in their step, then the previews in theirs,
    // run now unless they ran on their own thread.
    void Finish(StepTrace& steps);

  private:
    void RunOnThread();
    void RunChecks();
    // `stop`: given when the previews are drawn on their own thread.
    void DrawPreviews(const std::atomic<bool>* stop);

    const Sources& from_;
    Translation& t_;
    const std::string& base_;
    const BoardSize size_;
    WrittenFiles& previews_;
    std::atomic<bool> stop_{false};
    std::exception_ptr checkFailure_, previewFailure_;
    std::thread thread_;
};

}  // namespace velmora::fab
