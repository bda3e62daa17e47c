// The fab checks and the previews, after the zip. They only read what the
// translation made, and the checks add to its problems, which the previews
// show: the checks run first, in their step, then the previews are drawn in
// theirs, their pieces made on the workers and written in order.
#pragma once

#include <string>

#include "base/step.h"
#include "base/workers.h"
#include "fab/fab_file.h"
#include "fab/translation.h"

namespace velmora::fab {

// `written` notes the preview files.
void CheckAndDrawPreviews(const Sources& from, Translation& t, const std::string& base,
                          const BoardSize& size, Workers& workers, StepTrace& steps,
                          WrittenFiles& written);

}  // namespace velmora::fab
