// Fab-ready copies of a finished job (configuration key "X"): RS-274X copies
// of the photoplot files, Excellon drill files for plated and non-plated
// holes, an SVG preview and a short report, all in a subfolder of the output
// folder. They are made from the files the job wrote, which stay untouched.
// WriteFabCopies (fab.cpp) runs the steps in turn, each in files of its own:
// the translation (translation.h), the checks and the previews
// (checks_and_previews.h), the copies and the zip (copies.h), the report
// (report.h), and the fab folder's files and their clean-up (fab_file.h).
#pragma once

#include <string>
#include <vector>

#include "base/step.h"
#include "base/workers.h"
#include "config/settings.h"
#include "layout/board.h"
#include "layout/line_blocks.h"
#include "platform/platform.h"

namespace velmora {

// Refuses, under the step that clears the fab folder, a layout whose fab
// copies would have names longer than the system takes, before anything of
// an earlier run is removed. Does nothing while the key is off.
void CheckFabCopyNames(const Settings& settings, StepTrace& steps);

// Removes the fab copies of an earlier run, so that a job that fails later
// leaves none beside its new outputs. Does nothing while the key is off.
void RemoveEarlierFabCopies(const Settings& settings, StepTrace& steps,
                            platform::FileRemover& remover);

// What a user is told of the fab copies: the report's problems and where it is.
struct FabOutcome {
    std::vector<std::string> problems;
    std::string reportPath;  // empty while the key is off
};

// Writes the fab copies after the summary. Does nothing while the key is off.
// It takes the layout: the lines it draws from are read first, and the text
// is given back before the copies are made, which on a large board need the
// room.
FabOutcome WriteFabCopies(const Settings& settings, IndexedLayout&& layout, const Board& board,
                          const CodeTables& codes, StepTrace& steps, Workers& workers);

// One line "velmora: fab: ..." per problem and a last one naming the report;
// nothing when there are none. The job still succeeded: the copies were made.
std::string FabProblemNotice(const FabOutcome& outcome);

// The file names of the fab copies for the job's layout.
std::vector<std::string> FabFileNames(const Settings& settings);

}  // namespace velmora
