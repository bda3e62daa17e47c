#include "app/driver.h"

#include <iostream>
#include <string_view>

#include "app/command_line.h"
#include "codes/codes.h"
#include "config/config_reader.h"
#include "fab/fab.h"
#include "layout/extent.h"
#include "layout/hole_table.h"
#include "output/conversion_pass.h"
#include "output/drill.h"
#include "output/lands.h"
#include "platform/platform.h"
#include "report/message.h"
#include "report/summary.h"

namespace velmora {

void StartJob(JobState& job, const std::string& argumentText, const std::string& executablePath) {
    job.StepName = "StartJob";
    job.PixelSizes = kPixelSizes;
    job.MinX = 10000;
    CommandLineSet(job, argumentText);
    job.ConfigFilePath = ConfigPathFor(executablePath, platform::PathSeparator());
    ConfigFileRead(job);
    job.MessageFile = std::make_unique<TextWriter>(job.MessageFilePath, TextWriter::Mode::Create,
                                                   platform::Files());
    job.MessageFile->FlushEachLine();
    job.MessageFile->ReplaceUnencodable();
    WriteMessage(job, "*** Message");
    DeleteFile(job);
    FabClear(job);
}

void ConvertJob(JobState& job) {
    FileDataCount(job);
    HoleDataSet(job);
    LineDataSet(job);
    AreaOtherSet(job);
    OutputRegst1(job);
    OutputRegst2(job);
    OutputLandPatan1(job);
    OutputLandPatan2(job);
    OutputHoleH(job);
    OutputHoleG(job);
    ConversionPass(job);
    WriteMessage(job, "ガーバーデータ変換処理　終了");
    WriteMessage(job, "");
    WriteMessage(job, "");
}

namespace {

// The description is one line of the report, and it quotes layout lines and
// names, which may hold anything. Line ends become blanks; other control
// characters but the tab (a NUL, say) and characters that code page 932 cannot write
// (bytes that were not valid code page 932 when read) become "?", so that the
// report itself can always be written and read.
std::string ReportLine(const std::string& text) {
    std::string line;
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char first = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        while (first >= 0x80 && i + length < text.size() &&
               (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        std::string character = text.substr(i, length);
        if (first == '\r' || first == '\n')
            line += ' ';
        else if ((first < 0x20 && first != '\t') || first == 0x7F)
            line += '?';
        else if (first < 0x80 || platform::EncodeCp932(character, bytes))
            line += character;
        else
            line += '?';
        i += length;
    }
    return line;
}

// A failure with no message file to go to. It gets the error box, whose text
// also reaches standard error: a user whom the layout editor started without
// a console sees the box, a batch caller reads the same lines.
void ReportWithoutMessageFile(const std::string& text) { platform::ShowMessageBox(text, "ERROR"); }

// A failure while the report or the banner is written is not caught again by
// the job: the process ends with a word of its own.
[[noreturn]] void EndUnreported(const char* what) {
    ReportWithoutMessageFile(std::string("cannot finish the message file: ") + what);
    throw JobEnded{1};
}

}  // namespace

void ErrorReport(JobState& job, const std::string& description) {
    std::string line = ReportLine(description);
    if (!job.MessageFile) {
        // Nothing to report into yet: the configuration or the command line failed.
        ReportWithoutMessageFile(line + "\r\n" + std::string(job.StepName));
        throw JobEnded{1};
    }
    try {
        WriteMessage(job, "<ERROR>");
        WriteMessage(job, "==SYSTEM ERROR==");
        WriteMessage(job, line);
        WriteMessage(job, job.StepName);
        WriteMessage(job, "");
    } catch (const std::exception& failure) {
        EndUnreported(failure.what());
    }
    FinishJob(job, 1);
}

void FinishJob(JobState& job, int exitStatus) {
    try {
        const std::string rule(29, '=');
        WriteMessage(job, "");
        WriteMessage(job, rule);
        WriteMessage(job, "Ｖｅｌｍｏｒａ  Version " + std::string(kVersion));
        WriteMessage(job, "Velmora - Gerber and NC drill converter (C) The Velmora developers");
        WriteMessage(job, rule);
        WriteMessage(job, "https://velmora.example.com/");
        job.MessageFile->Close();
        job.MessageFile.reset();
        // The process ends here: whatever else is open is closed with what it holds.
        for (auto* list : {&job.OutList1, &job.OutList2}) {
            if (*list) (*list)->Close();
            list->reset();
        }
    } catch (const std::exception& failure) {
        EndUnreported(failure.what());
    }
    throw JobEnded{exitStatus};
}

int RunJob(JobState& job, const std::string& argumentText, const std::string& executablePath) {
    try {
        try {
            StartJob(job, argumentText, executablePath);
            ConvertJob(job);
            WriteSummary(job);
            FabCopies(job);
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
    JobState job;
    return RunJob(job, platform::ArgumentText(argc, argv), platform::ExecutablePath());
}

}  // namespace velmora
