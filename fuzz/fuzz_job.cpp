// The whole-job harness: two runs of a job in memory and the checks of what
// they leave. It is built without coverage instrumentation: its own branches
// and comparisons are not what is fuzzed, and would only slow every run and
// add features of their own.
#include "fuzz_job.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/failure.h"
#include "output/gerber.h"
#include "platform/memory_files.h"
#include "platform/platform.h"
#include "report/job_end.h"
#include "support/fab_oracle.h"
#include "support/plot_reader.h"

namespace velmora::fuzz {

std::string Cp932(const std::string& utf8) {
    std::string bytes;
    if (!platform::EncodeCp932(utf8, bytes)) std::abort();
    return bytes;
}

std::string Source(const std::string& relative) {
    std::string bytes = ReadFile(fs::path(VELMORA_SOURCE_DIR) / relative);
    if (bytes.empty()) {
        std::fprintf(stderr, "fuzz: %s is missing or empty\n", relative.c_str());
        std::abort();
    }
    return bytes;
}

namespace {

// Four threads, with the work cut so small that every input of a few lines
// is split into many blocks, past the stroke capacity and, from a hundred or so
// data lines on, past the blocks the index keeps.
Tuning SmallTuning() {
    Tuning tuning;
    tuning.blockLines = 3;
    tuning.mostBlocks = 40;
    tuning.strokeCapacity = 5;
    tuning.blocksPerThread = 1;
    return tuning;
}

// The name of the first file that differs between two snapshots, the
// first run's and a later one's.
std::string FirstDifference(const Files& a, const Files& b) {
    for (const auto& [key, bytes] : a) {
        const auto other = b.find(key);
        if (other == b.end()) return key + " only after the first run";
        if (other->second != bytes) return key;
    }
    for (const auto& [key, bytes] : b)
        if (!a.contains(key)) return key + " only after the later run";
    return "none";
}

// The runs of a job and the checks of what they leave: one thread in a
// fresh folder, four threads with the work cut small over what it left, then
// one thread again over what those left, as a user who runs the job again
// would. Every run must leave what the first left.
class JobRuns {
  public:
    // `inspect` sees the first job's data once the job has ended.
    JobOutcome Run(const std::string& layout, const std::string& config,
                   const std::function<void(const Job&)>& inspect = {}) {
        namespace memory = platform::memory;
        memory::Reset();
        if (!memory::MakeFolders("/job/bin") || !memory::MakeFolders(kWorkingFolder) ||
            !memory::PutFile("/job/bin/velmora.cfg", config) ||
            !memory::PutFile("/job/board.pad", layout))
            std::abort();
        memory::SetWorkingFolder(kWorkingFolder);
        memory::SetExecutablePath(kExecutable);
        const Files before = memory::Snapshot();
        JobOutcome first = RunOnce(1, Tuning{}, before, inspect);
        // The thread count and the tuning change nothing a user can see.
        const JobOutcome four = RunOnce(4, SmallTuning(), first.files, {});
        CheckSame(first, four, "a run on four threads");
        // The same input gives the same bytes in every file, the earlier
        // run's files removed or replaced.
        const JobOutcome again = RunOnce(1, Tuning{}, four.files, {});
        CheckSame(first, again, "a run over the files of the runs before");
        // Every run frees what it made, so that libFuzzer sees no leak.
        memory::Reset();
        return first;
    }

  private:
    static constexpr const char* kWorkingFolder = "/job/cwd/deep";
    static constexpr const char* kExecutable = "/job/bin/velmora";

    static void CheckSame(const JobOutcome& first, const JobOutcome& later,
                          const std::string& which) {
        FUZZ_CHECK(later.exitStatus == first.exitStatus, which + " ends otherwise");
        FUZZ_CHECK(later.errors == first.errors, which + " reports otherwise on standard error");
        FUZZ_CHECK(later.files == first.files,
                   which + " leaves other files: " + FirstDifference(first.files, later.files));
    }

    // One job on `threads` threads with the work cut as `tuning` says.
    JobOutcome RunOnce(int threads, const Tuning& tuning, const Files& before,
                       const std::function<void(const Job&)>& inspect) {
        JobOutcome outcome{};
        OwnFiles allowed;
        {
            CapturedErrors errors;
            auto job = std::make_unique<Job>();
            job->threads = threads;
            job->tuning = tuning;
            outcome.exitStatus = RunJob(*job, "\"/job/board\"", kExecutable);
            outcome.errors = errors.Text();
            if (inspect) inspect(*job);
            allowed = JobsOwnFiles(job->settings);
            outcome.files = platform::memory::Snapshot();
            if (outcome.exitStatus == 0) CheckPlots(job->settings, job->board, outcome.files);
            if (outcome.exitStatus == 0 && job->settings.fabCopies)
                CheckFabCopies(*job, outcome.files);
            FUZZ_CHECK(!outcome.files.contains(Normal(job->settings.lockPath)),
                       "the lock file is left behind");
        }
        const auto message = outcome.files.find("/job/board_.pas");
        outcome.messageFile = message != outcome.files.end();
        if (outcome.messageFile) outcome.message = message->second;
        CheckEnding(outcome);
        CheckUntouched(before, outcome.files, allowed);
        return outcome;
    }

    // A path as the in-memory file system keys it: absolute from the working
    // folder, lexically normal, no "/" at the end; "" for no path.
    static std::string Normal(const std::string& path) {
        if (path.empty()) return {};
        std::string normal = (path[0] == '/' ? fs::path(path) : fs::path(kWorkingFolder) / path)
                                 .lexically_normal()
                                 .string();
        while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
        return normal;
    }

    // The files a job may change: its outputs, the message file, the lists,
    // the lock file, and the fab folder with what is in it.
    struct OwnFiles {
        std::set<std::string> paths;
        std::string fabFolder;

        bool Owns(std::string key) const {
            while (key.size() > 1 && key.back() == '/') key.pop_back();
            return paths.contains(key) ||
                   (!fabFolder.empty() && (key == fabFolder || key.starts_with(fabFolder + "/")));
        }
    };
    static OwnFiles JobsOwnFiles(const Settings& settings) {
        OwnFiles own;
        own.paths = {Normal(settings.messagePath), Normal(settings.lockPath)};
        for (std::size_t n = 1; n < settings.fileNames.size(); ++n)
            if (!settings.fileNames[n].empty())
                own.paths.insert(Normal(settings.InOutputFolder(settings.fileNames[n])));
        for (std::size_t n = 1; n < settings.listNames.size(); ++n)
            if (!settings.listNames[n].empty())
                own.paths.insert(Normal(settings.InOutputFolder(settings.listNames[n])));
        if (settings.fabCopies) own.fabFolder = Normal(settings.InOutputFolder(settings.fabFolder));
        own.paths.erase("");
        return own;
    }

    // Nothing outside the job's own files changes, appears or goes.
    static void CheckUntouched(const Files& before, const Files& after, const OwnFiles& own) {
        for (const auto& [key, bytes] : before)
            if (!own.Owns(key)) {
                const auto now = after.find(key);
                FUZZ_CHECK(now != after.end(), "the job removed " + key);
                FUZZ_CHECK(now->second == bytes, "the job changed " + key);
            }
        for (const auto& [key, bytes] : after)
            FUZZ_CHECK(own.Owns(key) || before.contains(key), "the job made " + key);
    }

    // Every Gerber output of a finished job reads back with the plot reader,
    // and so does the NC drill file with the drill reader,
    // and every point it draws lies inside the board's plot extent: the
    // origin is the leftmost X (minX) and the topmost Y (maxY) of everything
    // drawn, so no coordinate is below the margin, and none is above the
    // margin plus the farthest a 16-bit layout coordinate can lie from the
    // origin (32,767 steps of 0.254 mm at most, and never past the 16-bit
    // range itself). Auxiliary lands are strokes of their own length from a
    // track end, so they may reach that far beyond it.
    static void CheckPlots(const Settings& settings, const Board& board, const Files& files) {
        int64_t margin;
        try {
            margin = Margin(settings);
        } catch (const JobFailure&) {
            FUZZ_CHECK(false, "a finished job without a plot margin");
        }
        // In micrometres, as a double: a length may be as large as a float goes.
        double reach = 0;
        if (settings.auxiliaryLands)
            for (const auto& bySize : settings.values[static_cast<int>(Quantity::AuxiliaryLength)])
                for (float length : bySize)
                    reach = std::max(reach, std::ceil(std::fabs(double{length}) * 1000.0) + 1);
        const double spanX = std::min<int64_t>(32767, 32767 - int64_t{board.minX});
        const double spanY = std::min<int64_t>(32767, int64_t{board.maxY} + 32768);
        const double low = static_cast<double>(margin) - reach;
        const auto inside = [&](double x, double y) {
            return x >= low && x <= static_cast<double>(margin) + 254 * spanX + reach && y >= low &&
                   y <= static_cast<double>(margin) + 254 * spanY + reach;
        };
        for (OutputFile file :
             {OutputFile::CopperSolder, OutputFile::CopperComponent, OutputFile::ResistSolder,
              OutputFile::ResistComponent, OutputFile::DrillFlashes, OutputFile::Outline}) {
            if (settings.FileName(file).empty()) continue;
            const auto found = files.find(Normal(settings.PathOf(file)));
            if (found == files.end()) continue;  // the outline is written only when there is one
            std::vector<fab::PlotOp> ops;
            try {
                ops = fab::ReadPlotText(found->second, found->first);
            } catch (const JobFailure& failure) {
                FUZZ_CHECK(false, "the plot reader refuses " + failure.Description());
            }
            for (const fab::PlotOp& op : ops) {
                FUZZ_CHECK(inside(op.x1, op.y1),
                           found->first + " draws at " + std::to_string(op.x1) + "," +
                               std::to_string(op.y1) + " outside the plot extent");
                FUZZ_CHECK(op.flash || inside(op.x2, op.y2),
                           found->first + " draws to " + std::to_string(op.x2) + "," +
                               std::to_string(op.y2) + " outside the plot extent");
            }
        }
        // The NC drill file reads back too: one line for each record of the
        // hole table, each inside the same extent.
        if (settings.FileName(OutputFile::NcDrill).empty()) return;
        const auto drill = files.find(Normal(settings.PathOf(OutputFile::NcDrill)));
        FUZZ_CHECK(drill != files.end(), "a finished job without its NC drill file");
        std::string decoded;
        platform::DecodeCp932(drill->second, decoded);
        std::vector<fab::DrillLine> holes;
        try {
            holes = fab::ReadDrillText(decoded, settings.drillHeadText, settings.drillHeadOwnLine,
                                       drill->first);
        } catch (const JobFailure& failure) {
            FUZZ_CHECK(false, "the drill reader refuses " + failure.Description());
        }
        FUZZ_CHECK(holes.size() == static_cast<std::size_t>(board.holeCount),
                   "the NC drill file holds " + std::to_string(holes.size()) +
                       " holes, the table " + std::to_string(board.holeCount));
        for (const fab::DrillLine& hole : holes)
            FUZZ_CHECK(inside(hole.x, hole.y),
                       drill->first + " drills at " + std::to_string(hole.x) + "," +
                           std::to_string(hole.y) + " outside the plot extent");
    }

    // The fab copies draw what the written files draw, as the plot reader
    // reads them back, on every thread count and tuning.
    static void CheckFabCopies(const Job& job, const Files& files) {
        const std::string difference = test::FabCopiesAgainstWrittenFiles(
            job, [&](const std::string& path) -> std::optional<std::string> {
                const auto found = files.find(Normal(path));
                if (found == files.end()) return std::nullopt;
                return found->second;
            });
        FUZZ_CHECK(difference.empty(),
                   "the fab copies differ from the written files: " + difference);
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
};

}  // namespace

JobOutcome JobFolder::Run(const std::string& layout, const std::string& config,
                          const std::function<void(const Job&)>& inspect) {
    return JobRuns().Run(layout, config, inspect);
}

}  // namespace velmora::fuzz
