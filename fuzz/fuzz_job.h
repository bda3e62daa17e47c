// A whole job in a private folder, run in-process, and what every way of
// ending it must leave behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/driver.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "report/job_end.h"

namespace velmora::fuzz {

inline std::string Cp932(const std::string& utf8) {
    std::string bytes;
    if (!platform::EncodeCp932(utf8, bytes)) std::abort();
    return bytes;
}

inline std::string Source(const std::string& relative) {
    std::string bytes = ReadFile(fs::path(VELMORA_SOURCE_DIR) / relative);
    if (bytes.empty()) {
        std::fprintf(stderr, "fuzz: %s is missing or empty\n", relative.c_str());
        std::abort();
    }
    return bytes;
}

struct JobOutcome {
    int exitStatus;
    bool messageFile;
    std::string message;  // the message file's bytes
    std::string errors;   // standard error
};

// The job folder: bin/velmora.cfg, board.pad, and a working folder two levels
// down, so that relative names stay inside. Runs one job on the given bytes.
class JobFolder {
  public:
    JobFolder() : root_(TempRoot() / "job") { fs::create_directories(root_ / "bin"); }
    const fs::path& Root() const { return root_; }

    // `inspect` sees the job's data once the job has ended.
    JobOutcome Run(const std::string& layout, const std::string& config,
                   const std::function<void(const Job&)>& inspect = {}) {
        ClearFolder(root_, {"bin"});
        fs::create_directories(root_ / "cwd" / "deep");
        WriteFile(root_ / "bin" / "velmora.cfg", config);
        WriteFile(root_ / "board.pad", layout);
        const fs::path caller = fs::current_path();
        fs::current_path(root_ / "cwd" / "deep");
        JobOutcome outcome{};
        {
            CapturedErrors errors;
            auto job = std::make_unique<Job>();
            outcome.exitStatus = RunJob(*job, "\"" + (root_ / "board").string() + "\"",
                                        (root_ / "bin" / "velmora").string());
            outcome.errors = errors.Text();
            if (inspect) inspect(*job);
        }
        fs::current_path(caller);  // libFuzzer names its corpus relative to it
        outcome.messageFile = fs::exists(root_ / "board_.pas");
        if (outcome.messageFile) outcome.message = ReadFile(root_ / "board_.pas");
        CheckEnding(outcome);
        return outcome;
    }

  private:
    static bool EndsWith(const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    // How a run may end: success with the summary; a report in the message
    // file, after "*** Message", closed by the banner; or, before the message
    // file exists, a report on standard error.
    static void CheckEnding(const JobOutcome& run) {
        static const std::string banner = [] {
            std::string lines;
            for (const std::string& line : BannerLines()) lines += line + "\r\n";
            return Cp932(lines);
        }();
        static const std::string done =
            Cp932("\r\nガーバーデータ変換処理　終了\r\n\r\n\r\n出力フォルダ\r\n");
        static const std::string folderMissing =
            Cp932("*** Message\r\n<ERROR>\r\n出力先のフォルダが存在しません\r\n");
        const std::string report = "\r\n<ERROR>\r\n==SYSTEM ERROR==\r\n";
        FUZZ_CHECK(run.exitStatus == 0 || run.exitStatus == 1,
                   "exit status " + std::to_string(run.exitStatus));
        if (!run.messageFile) {
            FUZZ_CHECK(run.exitStatus == 1, "a run without message file succeeded");
            FUZZ_CHECK(run.errors.rfind("ERROR\n", 0) == 0,
                       "report on standard error: " + run.errors);
            return;
        }
        const std::string& m = run.message;
        FUZZ_CHECK(m.rfind("*** Message\r\n", 0) == 0, "message file head");
        FUZZ_CHECK(EndsWith(m, banner), "message file ends with the banner");
        if (run.exitStatus == 0) {
            FUZZ_CHECK(m.find(done) != std::string::npos, "success without the completion lines");
            FUZZ_CHECK(m.find(report) == std::string::npos, "success with an error report");
        } else {
            bool reported = m.find(report) != std::string::npos;
            FUZZ_CHECK(reported || m.rfind(folderMissing, 0) == 0, "failure without a report");
            // A report comes at most after part of the summary, never after all of it.
            static const std::string lastPart = Cp932("\r\n■ドリルデータ出力２\r\n");
            if (reported)
                FUZZ_CHECK(
                    m.find(lastPart) == std::string::npos || m.find(report) > m.find(lastPart),
                    "report before a finished summary");
        }
    }

    fs::path root_;
};

}  // namespace velmora::fuzz
