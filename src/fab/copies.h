// The copies a board house takes, written into the fab folder and, as each
// is written, into the upload zip: the Gerber layers, the drill files and
// the job file that says what each is. The drill map, a drawing, is written
// beside them and left out of the zip.
#pragma once

#include <string>
#include <vector>

#include "base/step.h"
#include "base/workers.h"
#include "config/settings.h"
#include "fab/fab_file.h"
#include "fab/package.h"
#include "fab/translation.h"

namespace velmora::fab {

// The one thing a copy's text can fail on, found before a file is written,
// so that a copy that cannot be made leaves no file behind.
void CheckGerberRanges(const std::vector<Layer>& layers, StepTrace& steps);

// What the job file says: the board's size and each file the zip holds with
// its function, dated (like the zip) by the layout's modification time, so
// that the same layout file gives the same bytes.
JobFileInfo JobFileInfoOf(const Settings& settings, const Translation& t, const BoardSize& size,
                          StepTrace& steps);

// The files each in its step, and the zip in its own: what happens to the
// zip is reported there.
void WriteCopiesAndZip(const Settings& settings, const Translation& t, const JobFileInfo& info,
                       const std::string& base, Workers& workers, StepTrace& steps,
                       WrittenFiles& written);

}  // namespace velmora::fab
