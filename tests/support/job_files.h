// What the end-to-end tests give a job and read back from it: the usual output
// names, the frame of every Gerber file, one run of a board in a sandbox, and
// the error report a failed job leaves in its message file.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/sandbox.h"

namespace velmora::test {

using Lines = std::vector<std::string>;

// The configuration lines naming output files 1 to 6: the patterns and resists
// of both sides, the NC drill file and the drill flashes.
inline const std::string kNamesButOutline =
    ">F1 p1.gbr\r\n>F2 p2.gbr\r\n>F3 r1.gbr\r\n>F4 r2.gbr\r\n>F5 d.nc\r\n>F6 d.gbr\r\n";
// The line naming output file 7, the board outline.
inline const std::string kOutlineName = ">F7 o.gbr\r\n";
// All seven names; the files Convert reads back.
inline const std::string kNames = kNamesButOutline + kOutlineName;

// The header every Gerber file begins with, and the two trailers that end a
// file or a run of strokes in it: program stop and program end.
inline const std::string kHeader = "G71*G90*D02*";
inline const std::string kStop = "G01X0Y0*M00*\r\n";
inline const std::string kEnd = "G01X0Y0*M02*\r\n";

// a, then b.
Lines Concat(Lines a, const Lines& b);

// A message box as the program shows it on standard error: its text, then the
// usage line.
std::string BoxOnStderr(const std::string& message);

// The first lines of the summary: its heading and the output folder.
Lines SummaryHead(const std::string& folder);

// The files of kNames and the message file as one run left them, raw bytes;
// "<missing>" for each that it did not write.
struct Outputs {
    RunResult result;
    std::string p1, p2, r1, r2, nc, drill, outline;
    std::string message;  // board_.pas
};

// Writes the configuration and board.pad (the lines, each ended by CR LF) into
// the sandbox, runs "board" as the layout editor does, and reads the outputs.
Outputs Convert(const Sandbox& box, const std::string& config, const Lines& layout);
// The same in a sandbox of its own, gone after the run.
Outputs Convert(const std::string& config, const Lines& layout);

// Runs "board" of the sandbox in this process, on the threads and with the
// tuning that `job` has, with standard error caught into `err`; gives the
// exit status and leaves `job` as the job ended.
int RunBoardInProcess(const Sandbox& box, Job& job, std::string& err);

// Every file below the sandbox, the executable and its configuration
// included, by its relative name with "/", with its raw bytes (a large file
// by its size and a digest); the message file and the captured output of a
// run left out.
std::map<std::string, std::string> FilesBesideTheJob(const Sandbox& box);

// The lock files the jobs left anywhere below the sandbox, by relative name with "/".
std::set<std::string> LockFilesIn(const Sandbox& box);

// Expects `text` to be the message file of a job that failed in `step`:
// "*** Message", what the job wrote before it failed, the error report
// ("<ERROR>", "==SYSTEM ERROR==", a one-line description, the step, an empty
// line) and the banner, and no summary. With `before`, exactly those lines
// (UTF-8) stand between "*** Message" and the report. Returns the description
// as it stands in the file; "" when the text is too short to hold a report.
std::string ExpectErrorReport(const std::string& text, const std::string& step,
                              const std::optional<Lines>& before = std::nullopt);

}  // namespace velmora::test
