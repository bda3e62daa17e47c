#include "app/driver.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string_view>
#include <utility>

#include "app/command_line.h"
#include "base/chars.h"
#include "base/end_request.h"
#include "base/failure.h"
#include "base/version.h"
#include "config/config_reader.h"
#include "fab/fab.h"
#include "layout/extent.h"
#include "layout/hole_table.h"
#include "output/conversion_pass.h"
#include "output/drill.h"
#include "output/earlier_outputs.h"
#include "output/lands.h"
#include "platform/platform.h"
#include "report/job_end.h"
#include "report/summary.h"

namespace velmora {

namespace {

[[noreturn]] void FinishJob(Job& job, int exitStatus);

// A failure with no message file to go to. It gets the error box, whose text
// also reaches standard error: a user whom the layout editor started without
// a console sees the box, a batch caller reads the same lines.
void ReportWithoutMessageFile(const std::string& text) { platform::ShowMessageBox(text, "ERROR"); }

// A failure while the report or the banner is written is not caught again by
// the job: the process ends with a word of its own.
[[noreturn]] void EndUnreported(const std::exception& failure) {
    // A job's own description may quote anything, so it is made one line as a
    // report line is; the library's texts are shown as they are.
    const auto* jobFailure = dynamic_cast<const JobFailure*>(&failure);
    ReportWithoutMessageFile(
        "cannot finish the message file: " +
        (jobFailure ? ReportLine(jobFailure->Description()) : std::string(failure.what())));
    throw JobEnded{1};
}

// The earlier run's outputs go, unless the output folder is missing, which
// ends the job with a report of its own, or an output would overwrite an input.
void ClearOutputs(Job& job, platform::FileRemover& remover) {
    const StepGuard step(job.steps, Step::RemoveEarlierOutputs);
    if (!platform::FolderExists(job.settings.outputFolder)) {
        job.report.Write("<ERROR>");
        job.report.Write("出力先のフォルダが存在しません");
        FinishJob(job, 1);
    }
    RemoveEarlierOutputs(job.settings, remover);
}

// One job per set of files: a second job would replace the files the first
// is writing, or read its layout while the first reads it too. A job locks
// the layout itself, so that every name of it counts (a hard link), and takes
// a lock file beside each file it writes: the message file, the outputs, the
// lists. A lock file is named from its file's resolved path, so that every
// name of the file leads to it, and has a fixed length, so that it never
// shortens the names a board or an output may have. The locks lie where the
// files lie, never in a folder that other users share (as /tmp is): whoever
// may write a file may create its lock. They are taken in the order of the
// resolved paths, so that of two jobs that share files the one that gets the
// first shared lock goes on, and before the message file is created, so that
// a job that finds one taken has touched nothing. The system lets them go
// however the process ends; the lock file a killed job leaves is reused.
void LockJobFiles(Job& job) {
    const StepGuard step(job.steps, Step::StartJob);
    const Settings& settings = job.settings;
    const auto refused = [](platform::ExclusiveLock::Outcome outcome, const std::string& lock,
                            const std::string& busy) {
        switch (outcome) {
            case platform::ExclusiveLock::Outcome::Held:
                return;
            case platform::ExclusiveLock::Outcome::Busy:
                Fail(busy + "; nothing was changed, run this job again when it has ended");
            case platform::ExclusiveLock::Outcome::NotAFile:
                Fail("cannot lock the board with " + Excerpt(lock) +
                     ": it is not a regular file; nothing was changed");
            case platform::ExclusiveLock::Outcome::Failed:
                Fail("cannot lock the board with " + Excerpt(lock) + ": " + SystemReason());
        }
    };
    refused(job.locks.emplace_back().TryLockFile(settings.layoutPath), settings.layoutPath,
            "another Velmora job is converting " + Excerpt(settings.layoutPath) +
                " (by this name or another)");
    struct Target {
        std::string resolved;
        const NamedPath* file;
    };
    const std::vector<NamedPath> written = WrittenFiles(settings);
    std::vector<Target> targets;
    for (const NamedPath& file : written)
        targets.push_back({platform::ResolvedPath(file.path), &file});
    std::sort(targets.begin(), targets.end(),
              [](const Target& a, const Target& b) { return a.resolved < b.resolved; });
    for (auto target = targets.begin(); target != targets.end(); ++target) {
        // One file under two names (two lists of one name) is locked once;
        // the clash checks refuse the other pairs.
        if (target != targets.begin() && target[-1].resolved == target->resolved) continue;
        const NamedPath& file = *target->file;
        const std::string lock = platform::LockPathFor(file.path);
        const platform::ExclusiveLock::Outcome outcome = job.locks.emplace_back().TryLock(lock);
        // An output or list whose folder takes no lock file (missing, read
        // only) takes no file either, from this job or another: its writer
        // reports that, as it does for a file that cannot be written.
        if (outcome == platform::ExclusiveLock::Outcome::Failed &&
            target->file != &written.front() &&
            (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EPERM ||
             errno == EROFS))
            continue;
        refused(outcome, lock,
                "another Velmora job is writing " + Excerpt(file.path) + ", " + file.what +
                    " of this job (it holds " + Excerpt(lock) + ")");
    }
}

void StartJob(Job& job, const std::string& argumentText, const std::string& executablePath,
              platform::FileRemover& remover) {
    const StepGuard step(job.steps, Step::StartJob);
    ReadCommandLine(job.settings, job.steps, argumentText);
    job.settings.executablePath = executablePath;
    job.settings.configPath = ConfigPathFor(executablePath, platform::PathSeparator());
    ReadConfiguration(job.settings, job.codes, job.steps);
    // As many threads as the address space leaves room for beside the job:
    // the layout, read into memory, and what a job takes beside it.
    const int64_t layoutBytes = platform::FileSize(job.settings.layoutPath);
    job.threads = platform::ThreadsThatFit(
        job.threads,
        static_cast<uint64_t>(std::max<int64_t>(0, layoutBytes)) + (uint64_t{64} << 20));
    remover.ReleaseConcurrently(job.threads > 1);
    job.settings.lockPath = platform::LockPathFor(job.settings.messagePath);
    LockJobFiles(job);
    job.report.OpenMessageFile(job.settings.messagePath);
    job.report.Write("*** Message");
    // The fab copies are checked before anything of an earlier run goes.
    CheckFabCopies(job.settings, job.steps);
    ClearOutputs(job, remover);
    RemoveEarlierFabCopies(job.settings, job.steps, remover);
}

void ConvertJob(Job& job, Workers& workers) {
    const Settings& settings = job.settings;
    const CodeTables& codes = job.codes;
    StepTrace& steps = job.steps;
    job.board.keepPadNames = settings.fabCopies;
    CountLayoutLines(settings.layoutPath, job.layout, job.board, steps, workers, job.tuning);
    const IndexedLayout& layout = job.layout;
    // The workers read the strokes of the track and fill lines while the hole
    // and track-end scans run.
    ReadExtent(layout, job.board, steps, workers, job.tuning, [&] {
        ReadHoles(layout, job.board, steps);
        ReadTrackEnds(layout, job.board, steps);
    });

    // The board is complete: from here on the writers only read it.
    const Board& board = job.board;
    DrawingFiles drawings;
    // The fab copies are made from what the writers drew: only then is it recorded.
    job.drawn = DrawnFiles(settings.fabCopies);
    DrawnFiles& drawn = job.drawn;
    // Each writer gives what it used, taken in the order of the files.
    CodeUsage& used = job.used;
    // The workers draw the first blocks of the conversion pass while the
    // resist, lands and drill files are written.
    const CodeUsage pass = ConvertSections(
        settings, board, layout, codes, steps, drawings, drawn, workers, job.tuning, [&] {
            used.Add(WriteSolderResist(settings, board, codes, steps, Side::Solder, drawn));
            used.Add(WriteSolderResist(settings, board, codes, steps, Side::Component, drawn));
            used.Add(
                WriteCopperLands(settings, board, codes, steps, Side::Solder, drawings, drawn));
            used.Add(
                WriteCopperLands(settings, board, codes, steps, Side::Component, drawings, drawn));
            used.Add(WriteNcDrill(settings, board, codes, steps, drawn));
            used.Add(WriteDrillFlashes(settings, board, codes, steps, drawn));
        });
    used.Add(pass);
    // Drawn: the stored strokes are given back before the fab copies take their share.
    job.board.strokes = {};
    job.report.Write("ガーバーデータ変換処理　終了");
    job.report.Write("");
    job.report.Write("");
}

[[noreturn]] void ErrorReport(Job& job, const std::string& description) {
    StopAnsweringEndRequests();
    // A job that fails keeps no fab copies, however late it fails.
    const std::string line = ReportLine(
        job.fabCopies.Remove() ? description + std::string(kFabCopiesRemoved) : description);
    if (!job.report.HasMessageFile()) {
        // Nothing to report into yet: the configuration or the command line failed.
        ReportWithoutMessageFile(line + "\r\n" + std::string(job.steps.Text()));
        throw JobEnded{1};
    }
    try {
        WriteErrorReport(job.report, line, job.steps.Text());
    } catch (const std::exception& failure) {
        EndUnreported(failure);
    }
    FinishJob(job, 1);
}

void FinishJob(Job& job, int exitStatus) {
    StopAnsweringEndRequests();
    try {
        WriteBanner(job.report);
        // The process ends here: whatever else is open is closed with what it holds.
        job.report.CloseAll();
    } catch (const std::exception& failure) {
        // Nor does a job whose message file cannot be finished keep its fab copies.
        job.fabCopies.Remove();
        EndUnreported(failure);
    }
    // The message file is complete: the fab copies of a job that ended well stay.
    if (exitStatus == 0)
        job.fabCopies.Keep();
    else
        job.fabCopies.Remove();
    throw JobEnded{exitStatus};
}

std::string HelpText(const std::string& configPath) {
    const char sep = platform::PathSeparator();
    const std::string board = std::string("<folder>") + sep + "<board>";
    return "usage: velmora \"" + board +
           "\"\n"
           "       velmora --help | --version\n"
           "\n"
           "Converts " + board + ".pad, a layout exported by the layout editor, into the seven\n"
           "files the configuration names (Gerber RS-274-D copper, solder resist, drill\n"
           "flashes and outline; an NC drill file) in <folder>, or in the folder of a P\n"
           "line. The message file " + board + "_.pas, beside the layout, receives the summary\n"
           "(code page 932) or the error report.\n"
           "\n"
           "Configuration: the file beside the executable with its name and .cfg, here\n"
           "  " + configPath + "\n"
           "Each line that begins with \">\" is a key letter and its payload; every other\n"
           "line is a comment.\n"
           "  F n name    name of output file n (1, 2 copper bottom/top; 3, 4 resist\n"
           "              bottom/top; 5 NC drill; 6 drill flashes; 7 outline)\n"
           "  D, L, T     size code: an aperture for lines, one for lands and resist, a\n"
           "              drill tool (up to 50 each)\n"
           "  V pcq value real size for pitch class p, size class c, quantity q (1 track,\n"
           "              2 land, 3 auxiliary width, 4 auxiliary length)\n"
           "  H p size    default drill size for pitch class p\n"
           "  Z mm        plot margin\n"
           "  A, S n      drawn sizes select size classes; auxiliary lands (0 off)\n"
           "  I 0 text/2  head text of the NC drill file / put it on a line of its own\n"
           "  O 1 name/2 name  the two mirror lists of the summary\n"
           "  P 2 folder  another output folder\n"
           "  X 1 folder/0  fab-ready copies in that subfolder of the output folder / none\n"
           "  M n mm      fab check limits: 1 minimum track width (0.127), 2 minimum drill\n"
           "              (0.2), 3 minimum annular ring (0.13), 4 copper to the board's\n"
           "              edge (0.3), 5 copper of different nets (0.127), 6 copper to a\n"
           "              non-plated hole's edge (0.2); a value exactly at a limit passes\n"
           "  J 1/0       jumper holes plated / non-plated (the default) in the fab copies\n"
           "  K n value   how the board is built: 1 thickness mm (1.6), 2 copper weight um\n"
           "              (35), 3 finish HASL (the default), HASL-LF, ENIG, ENEPIG, OSP,\n"
           "              IMMERSION-TIN, IMMERSION-SILVER or NONE, 4 mask colour and 5\n"
           "              legend colour GREEN, RED, BLUE, BLACK, WHITE, YELLOW or PURPLE\n"
           "              (green, white), 6 one drill file 1 / two 0 (the default)\n"
           "\n"
           "Fab-ready copies (X line): in the fab folder, for <board>: <board>.gbl, .gtl\n"
           "(copper), .gbs, .gts (resist), .gko (outline), <board>-hole-map.gbr (the\n"
           "drill drawing; all RS-274X with Gerber X2 attributes, format 4.6 mm),\n"
           "<board>-plated.drl and <board>-nonplated.drl, or with K6 1 <board>.drl\n"
           "(Excellon as XNC has it), <board>.gbrjob (Gerber job file),\n"
           "<board>-fab.zip (the Gerber and drill files and the job file, for the board\n"
           "house), <board>-preview.svg, the page <board>-preview.html (zoom, pan, layers,\n"
           "problems) and the report <board>-fab.txt. Problems the fab\n"
           "checks find are listed there and on standard error (\"velmora: fab: ...\").\n"
           "The checks take copper as the shapes it draws: the outline (closed, not\n"
           "crossing itself), copper within M4 of the edge or off the board, holes\n"
           "breaking out, copper of different nets closer than M5, copper closer than M6\n"
           "to a non-plated hole, a non-plated hole reached by copper of both sides, a\n"
           "track end touching nothing, overlapping holes and the M1 to M3 minimums.\n"
           "\n"
           "One job at a time on a layout, by any of its names, and on each file a job\n"
           "writes: a second one fails at once. VELMORA_THREADS (1 to 64; default the\n"
           "cores up to 12) sets the threads that read and format long runs of tracks\n"
           "and fills and make the fab copies; the files are the same for every number.\n"
           "\n"
           "Exit status: 0 after a successful job (fab problems included); 1 when the\n"
           "message file ends with an error report, or a failure came before it existed\n"
           "(then told on standard error); 2 after a usage error, whose message box text\n"
           "also goes to standard error.\n";
}

}  // namespace

int RunJob(Job& job, const std::string& argumentText, const std::string& executablePath) {
    // A process that runs several jobs (the fuzz targets) answers each one's requests.
    end_request::answered = false;
    // What the earlier run's files held is given back beside the job, once
    // the job knows its threads.
    platform::FileRemover remover;
    try {
        try {
            StartJob(job, argumentText, executablePath, remover);
            Workers workers(job.threads);
            ConvertJob(job, workers);
            WriteSummary(job.settings, job.codes, job.used, job.report, job.steps);
            // The layout's text is given back before the fab copies, which on
            // a large board need the room.
            if (job.settings.fabCopies) job.layout.Release();
            const FabOutcome fab = WriteFabCopies(job.settings, job.board, job.codes, job.used,
                                                  job.drawn, job.steps, workers, job.fabCopies);
            // Standard error may be a pipe that makes the notice wait: a
            // request that comes then, or after the last checkpoint, still
            // fails the job.
            std::cerr << FabProblemNotice(fab) << std::flush;
            AnswerEndRequest();
        } catch (const JobEnded&) {
            throw;
        } catch (const JobFailure& failure) {
            ErrorReport(job, failure.Description());
        } catch (const std::exception& failure) {
            ErrorReport(job, failure.what());
        } catch (...) {
            ErrorReport(job, "unexpected failure");
        }
        FinishJob(job, 0);
    } catch (const JobEnded& end) {
        // The job's files are complete: the next job on them may start. The
        // layout's lock, taken first, goes last, so that a job that gets it
        // finds the files free.
        while (!job.locks.empty()) job.locks.pop_back();
        return end.exitStatus;
    }
}

int Main(int argc, char** argv) {
    platform::PrepareProcess();
    if (argc == 2) {
        std::string_view option = argv[1];
        if (option == "--help") {
            std::cout << HelpText(ConfigPathFor(platform::ExecutablePath(),
                                                platform::PathSeparator()));
            return 0;
        }
        if (option == "--version") {
            std::cout << "Velmora " << kVersion << '\n';
            return 0;
        }
    }
    Job job;
    job.threads = JobThreads();
    return RunJob(job, platform::ArgumentText(argc, argv), platform::ExecutablePath());
}

}  // namespace velmora
