#include "app/driver.h"

#include <iostream>
#include <string_view>

#include "app/command_line.h"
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
void ClearOutputs(Job& job) {
    const StepGuard step(job.steps, Step::RemoveEarlierOutputs);
    if (!platform::FolderExists(job.settings.outputFolder)) {
        job.report.Write("<ERROR>");
        job.report.Write("出力先のフォルダが存在しません");
        FinishJob(job, 1);
    }
    RemoveEarlierOutputs(job.settings);
}

void StartJob(Job& job, const std::string& argumentText, const std::string& executablePath) {
    const StepGuard step(job.steps, Step::StartJob);
    ReadCommandLine(job.settings, job.steps, argumentText);
    job.settings.configPath = ConfigPathFor(executablePath, platform::PathSeparator());
    ReadConfiguration(job.settings, job.codes, job.steps);
    job.report.OpenMessageFile(job.settings.messagePath);
    job.report.Write("*** Message");
    ClearOutputs(job);
    RemoveEarlierFabCopies(job.settings, job.steps);
}

void ConvertJob(Job& job) {
    const Settings& settings = job.settings;
    StepTrace& steps = job.steps;
    CountLayoutLines(settings.layoutPath, job.board, steps);
    ReadHoles(settings.layoutPath, job.board, steps);
    ReadTrackEnds(settings.layoutPath, job.board, steps);
    ReadExtent(settings.layoutPath, job.board, steps);

    // The board is complete: from here on the writers only read it.
    const Board& board = job.board;
    CodeLookups codes(settings, board, job.codes, steps);
    WriteSolderResist(settings, board, codes, steps, Side::Solder);
    WriteSolderResist(settings, board, codes, steps, Side::Component);
    WriteCopperLands(settings, board, codes, steps, Side::Solder);
    WriteCopperLands(settings, board, codes, steps, Side::Component);
    WriteNcDrill(settings, board, codes, steps);
    WriteDrillFlashes(settings, board, codes, steps);
    ConvertSections(settings, board, codes, steps);
    job.report.Write("ガーバーデータ変換処理　終了");
    job.report.Write("");
    job.report.Write("");
}

[[noreturn]] void ErrorReport(Job& job, const std::string& description) {
    const std::string line = ReportLine(description);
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
    try {
        WriteBanner(job.report);
        // The process ends here: whatever else is open is closed with what it holds.
        job.report.CloseAll();
    } catch (const std::exception& failure) {
        EndUnreported(failure);
    }
    throw JobEnded{exitStatus};
}

}  // namespace

int RunJob(Job& job, const std::string& argumentText, const std::string& executablePath) {
    try {
        try {
            StartJob(job, argumentText, executablePath);
            ConvertJob(job);
            WriteSummary(job.settings, job.codes, job.report, job.steps);
            const FabOutcome fab = WriteFabCopies(job.settings, job.board, job.codes, job.steps);
            std::cerr << FabProblemNotice(fab) << std::flush;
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
        return end.exitStatus;
    }
}

int Main(int argc, char** argv) {
    platform::PrepareProcess();
    if (argc == 2) {
        std::string_view option = argv[1];
        if (option == "--help") {
            std::cout << "usage: velmora \"<folder>" << platform::PathSeparator()
                      << "<board>\"\n"
                         "Converts <folder>/<board>.pad into the Gerber and NC drill files named\n"
                         "by the configuration file beside the executable, and reports into\n"
                         "<folder>/<board>_.pas.\n";
            return 0;
        }
        if (option == "--version") {
            std::cout << "Velmora " << kVersion << '\n';
            return 0;
        }
    }
    Job job;
    return RunJob(job, platform::ArgumentText(argc, argv), platform::ExecutablePath());
}

}  // namespace velmora
