// Long runs of track and fill lines are read and formatted on several
// threads: a job must leave the same bytes, and fail the same way, whatever
// number of threads it has (VELMORA_THREADS; 1 is the single-thread path).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/tuning.h"
#include "support/job_files.h"

namespace velmora::test {
namespace {

// D: 0.3 -> 10 (fills), 0.5 -> 12 (outline).
const std::string kConfig = kNames +
                            ">Z0.25\r\n>H0 0.8\r\n>D0.3 10\r\n>D0.5 12\r\n"
                            ">L1.0 11\r\n>T0.8 3\r\n";

// Three blocks and more of bottom fills, two of top fills, around a pad, a
// track and an outline. Fill line n (from 1) of a side is a stroke that moves
// with n, so that no two blocks format alike.
Lines Board(int bottomFills = 26000, int topFills = 17000) {
    Lines lines{"*** Pitch", "0", "*** Parts", "R1,1,100,100,10,10", "*** BottomFill"};
    auto fill = [](int n, int side) {
        const int y = 100 + n % 300;
        return std::to_string(100 + n % 50 + side) + "," + std::to_string(y) + "," +
               std::to_string(200 + n % 70) + "," + std::to_string(y);
    };
    for (int n = 1; n <= bottomFills; ++n) lines.push_back(fill(n, 0));
    lines.push_back("*** TopFill");
    for (int n = 1; n <= topFills; ++n) lines.push_back(fill(n, 1));
    for (const char* line : {"*** BottomLine", "100,100,150,100,10", "*** Area", "90,90,300,90",
                             "300,90,300,400", "300,400,90,400", "90,400,90,90"})
        lines.push_back(line);
    return lines;
}

// Bottom fill line n (from 1), replaced.
Lines WithBottomFill(int n, const std::string& line) {
    Lines lines = Board();
    lines[4 + static_cast<std::size_t>(n)] = line;
    return lines;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct Runs {
    Outputs one;   // the single-thread path
    Outputs four;  // four threads
};

// Both runs in one sandbox, so that the message files name the same folder.
Runs RunBoth(const Lines& layout, const std::string& config = kConfig) {
    Sandbox box;
    Runs runs;
    SetThreads("1");
    runs.one = Convert(box, config, layout);
    SetThreads("4");
    runs.four = Convert(box, config, layout);
    SetThreads("1");
    return runs;
}

void ExpectSame(const Runs& runs) {
    const Outputs& a = runs.one;
    const Outputs& b = runs.four;
    EXPECT_EQ(a.result.exitStatus, b.result.exitStatus);
    EXPECT_EQ(a.result.err, b.result.err);
    EXPECT_TRUE(a.p1 == b.p1) << "bottom copper differs";
    EXPECT_TRUE(a.p2 == b.p2) << "top copper differs";
    EXPECT_EQ(a.r1, b.r1);
    EXPECT_EQ(a.r2, b.r2);
    EXPECT_EQ(a.nc, b.nc);
    EXPECT_EQ(a.drill, b.drill);
    EXPECT_EQ(a.outline, b.outline);
    EXPECT_EQ(a.message, b.message);
}

TEST(Threads, LongRunsGiveTheBytesOfOneThread) {
    const Runs runs = RunBoth(Board());
    ASSERT_EQ(runs.one.result.exitStatus, 0) << runs.one.result.err;
    ExpectSame(runs);
    // Every fill line is one stroke of the fill aperture D10.
    EXPECT_EQ(Count(runs.four.p1, "D10*"), 26000);
    EXPECT_EQ(Count(runs.four.p2, "D10*"), 17000);
}

TEST(Threads, LinesTheFieldRulesMustReadAndFailuresStayInPlace) {
    struct Case {
        const char* name;
        int line;
        std::string text;
        int exitStatus;
    };
    const Case cases[] = {
        // A blank before the number: not a plain field, read as 101 all the same.
        {"blank before a number", 12000, " 101,120,201,120", 0},
        {"a decimal point", 9000, "101.0,120,201,120", 0},
        // The extent scan fails on the line, before any output is written.
        {"a coordinate beyond 16 bits", 17000, "101,40000,201,120", 1},
        // Far left: the plot origin moves there, and the later point at X 5000
        // lies 35,000 steps from it, which does not fit 16 bits. The
        // conversion fails at that line, after the 14,999 fills before it.
        {"a point that does not fit the plot", 15000, "5000,120,5001,120", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines layout = WithBottomFill(c.line, c.text);
        if (c.line == 15000) layout[4 + 20000] = "-30000,120,-29999,120";
        const Runs runs = RunBoth(layout);
        EXPECT_EQ(runs.one.result.exitStatus, c.exitStatus) << runs.one.result.err;
        ExpectSame(runs);
        if (c.line == 15000) {
            ExpectErrorReport(runs.four.message, "LineCode");
            EXPECT_EQ(Count(runs.four.p1, "D10*"), 14999);
        }
    }
}

// Fill runs of both sides between track runs, an outline run and a "***"
// line that ends a section: the blocks of later runs are formatted while
// earlier ones are written, and each must land in its own run, in order.
Lines MixedRuns() {
    Lines lines{"*** Pitch", "0", "*** Parts", "R1,1,100,100,10,10"};
    int n = 0;
    auto fills = [&](const char* head, int count) {
        lines.push_back(head);
        for (int i = 0; i < count; ++i, ++n) {
            const int y = 100 + n % 300;
            lines.push_back(std::to_string(100 + n % 50) + "," + std::to_string(y) + "," +
                            std::to_string(200 + n % 70) + "," + std::to_string(y));
        }
    };
    fills("*** BottomFill", 9000);
    lines.push_back("*** TopLine");
    for (int i = 0; i < 300; ++i) lines.push_back("100,100,150," + std::to_string(100 + i) + ",10");
    fills("*** TopFill", 20000);
    for (const char* line :
         {"*** Area", "90,90,300,90", "300,90,300,400", "300,400,90,400", "90,400,90,90"})
        lines.push_back(line);
    // Enough outline lines for a block of its own, drawn on a worker.
    for (int i = 0; i < 600; ++i)
        lines.push_back("90," + std::to_string(90 + i % 300) + ",300," +
                        std::to_string(90 + i % 300));
    fills("*** BottomFill", 17000);
    lines.push_back("*** Notes");
    lines.push_back("not a section of strokes");
    fills("*** TopFill", 9000);
    return lines;
}

TEST(Threads, FillRunsDrawnOnTheWorkersLandInTheirOwnRuns) {
    {
        SCOPED_TRACE("every run drawn");
        const Runs runs = RunBoth(MixedRuns());
        ASSERT_EQ(runs.one.result.exitStatus, 0) << runs.one.result.err;
        ExpectSame(runs);
        EXPECT_EQ(Count(runs.four.p1, "D10*"), 9000 + 17000);
        EXPECT_EQ(Count(runs.four.p2, "D10*"), 20000 + 9000);
        // Each fill run ends with its own stop, after its own strokes.
        EXPECT_EQ(Count(runs.four.p1, "M00*"), 2);
        EXPECT_EQ(Count(runs.four.p2, "M00*"), 2);
    }
    {
        SCOPED_TRACE("a point of the last run that does not fit the plot");
        Lines layout = MixedRuns();
        // Line 5000 of the first bottom run moves the plot origin far left;
        // line 3000 of the last top run then lies 35,000 steps from it.
        layout[4 + 5000] = "-30000,120,-29999,120";
        const std::size_t lastRun = layout.size() - 9000;
        layout[lastRun + 2999] = "5000,120,5001,120";
        const Runs runs = RunBoth(layout);
        EXPECT_EQ(runs.one.result.exitStatus, 1) << runs.one.result.err;
        ExpectSame(runs);
        ExpectErrorReport(runs.four.message, "LineCode");
        EXPECT_EQ(Count(runs.four.p1, "D10*"), 9000 + 17000);
        EXPECT_EQ(Count(runs.four.p2, "D10*"), 20000 + 2999);
    }
    {
        SCOPED_TRACE("an outline line that is no number, in a block drawn on a worker");
        Lines layout = MixedRuns();
        const std::size_t outline = 4 + 1 + 9000 + 1 + 300 + 1 + 20000;
        ASSERT_EQ(layout[outline], "*** Area");
        layout[outline + 3] = "300,400,x,400";
        const Runs runs = RunBoth(layout);
        EXPECT_EQ(runs.one.result.exitStatus, 1) << runs.one.result.err;
        ExpectSame(runs);
        ExpectErrorReport(runs.four.message, "PickData");
        // The runs before the outline, and its first two lines of the 0.5 mm D12.
        EXPECT_EQ(Count(runs.four.outline, "D12*"), 2);
        EXPECT_EQ(Count(runs.four.p1, "D10*"), 9000);
        EXPECT_EQ(Count(runs.four.p2, "D10*"), 20000);
    }
}

// Track runs of two blocks and more on both sides, a fill run between them,
// and auxiliary lands on: the workers test the track ends and draw the
// tracks that the pass then writes, and each track must get its own ends'
// lands. Every track runs from a pad that 90 tracks of its side share (a pad
// land, no free end) to a point no other track end of its side touches (a
// free end, no pad), except on the bottom every seventh, whose end six or
// seven of them share, and on the top every fifth, whose end 45 of them
// share (no land there). The top ends lie elsewhere than the bottom ones, so
// a track tested by the wrong side's ends or by a track of the other side
// gets the wrong lands. Track strokes take D10 (0.3 mm), auxiliary ones D12.
const std::string kTrackConfig = kNames +
                                 ">Z0.25\r\n>A1\r\n>S1\r\n>D0.1 12\r\n>D0.3 10\r\n>L1.0 11\r\n"
                                 ">V041 0.3\r\n>V042 1.0\r\n>V043 0.1\r\n>V044 0.5\r\n";

Lines TrackRuns() {
    Lines layout{"*** Parts"};
    for (int k = 0; k < 100; ++k)
        layout.push_back("R" + std::to_string(k) + ",1," + std::to_string(100 + k) + ",100,10,10");
    auto tracks = [&](const char* head, int sharedEvery, int endX) {
        layout.push_back(head);
        for (int i = 0; i < 9000; ++i) {
            const int y = i % sharedEvery == 0 ? 250 : 200 + i / 200;
            layout.push_back(std::to_string(100 + i % 100) + ",100," +
                             std::to_string(endX + i % 200) + "," + std::to_string(y) + ",10");
        }
    };
    tracks("*** BottomLine", 7, 300);
    layout.push_back("*** TopFill");
    for (int i = 0; i < 5000; ++i)
        layout.push_back("100,300," + std::to_string(101 + i % 90) + ",300");
    tracks("*** TopLine", 5, 700);
    return layout;
}

TEST(Threads, TracksDrawnOnTheWorkersGiveTheLandsOfOneThread) {
    {
        SCOPED_TRACE("every track drawn");
        const Runs runs = RunBoth(TrackRuns(), kTrackConfig);
        ASSERT_EQ(runs.one.result.exitStatus, 0) << runs.one.result.err;
        ExpectSame(runs);
        EXPECT_EQ(Count(runs.four.p1, "D10*"), 9000);
        // Two auxiliary strokes per track, one at the pad and one at the free
        // end; one for each of the 1,286 bottom and 1,800 top tracks whose
        // end is shared.
        EXPECT_EQ(Count(runs.four.p1, "D12*"), 2 * 9000 - 1286);
        EXPECT_EQ(Count(runs.four.p2, "D12*"), 2 * 9000 - 1800);
    }
    {
        SCOPED_TRACE("a track of the second block that does not fit the plot");
        // Bottom track 10 moves the plot origin far left, with two free ends
        // and no pad: two lands, as the track it replaces had. Track 8500,
        // in the run's second block, then lies 35,000 steps from the origin:
        // the pass fails there, after the 8,500 tracks before it and their
        // lands, of which the 1,215 tracks 0, 7, ..., 8498 have one.
        Lines layout = TrackRuns();
        layout[102 + 10] = "-30000,100,-29999,100,10";
        layout[102 + 8500] = "5000,100,5001,100,10";
        const Runs runs = RunBoth(layout, kTrackConfig);
        EXPECT_EQ(runs.one.result.exitStatus, 1) << runs.one.result.err;
        ExpectSame(runs);
        ExpectErrorReport(runs.four.message, "LineCode");
        EXPECT_EQ(Count(runs.four.p1, "D10*"), 8500);
        EXPECT_EQ(Count(runs.four.p1, "D12*"), 2 * 8500 - 1215);
        EXPECT_EQ(Count(runs.four.p2, "D12*"), 0);
    }
}

TEST(Threads, TheFabCopiesOfALargeBoardAreTheBytesOfOneThread) {
    // Enough fill strokes that the photoplot files are read back side by side
    // (several megabytes) and the zip compresses rounds of pieces.
    const Lines layout = Board(100000, 60000);
    // One sandbox, the layout written once: the job file and the zip are
    // dated by the layout's time.
    Sandbox box;
    SetThreads("1");
    RunResult results[2];
    results[0] = Convert(box, kConfig + ">X1 fab\r\n", layout).result;
    std::map<std::string, std::string> files[2];
    files[0] = FilesBesideTheJob(box);
    SetThreads("4");
    results[1] = box.RunBoard("board");
    files[1] = FilesBesideTheJob(box);
    SetThreads("1");
    ASSERT_EQ(results[0].exitStatus, 0) << results[0].err;
    EXPECT_EQ(results[1].exitStatus, 0) << results[1].err;
    EXPECT_EQ(results[0].err, results[1].err);
    ASSERT_TRUE(files[0].contains("fab/board-fab.zip"));
    EXPECT_GT(files[0].at("fab/board.gbl").size(), 0u);
    EXPECT_EQ(files[0], files[1]);
    // The layers' problems stand in the layers' order, as one reader meets them.
    const std::string report = files[1]["fab/board-fab.txt"];
    std::size_t at = 0;
    for (const char* layer : {"board.gbl: flash", "board.gbl: stroke", "board.gtl: flash",
                              "board.gbs: flash", "board.gts: flash"}) {
        const std::size_t found = report.find(layer);
        EXPECT_TRUE(found != std::string::npos && found >= at) << layer << "\n" << report;
        at = found;
    }
}

// One job run in this process, on a number of threads with the work cut as
// `tuning` says: how it ended and every file it left.
struct InProcess {
    int exitStatus = -1;
    std::string err;
    std::map<std::string, std::string> files;  // beside the job, as FilesBesideTheJob gives them
    std::string message;
    std::string p1;
};

InProcess RunInProcess(const Sandbox& box, int threads, const Tuning& tuning) {
    Job job;
    job.threads = threads;
    job.tuning = tuning;
    std::string err;
    const int status = RunBoardInProcess(box, job, err);
    return {status, err, FilesBesideTheJob(box), box.Read("board_.pas"), box.Read("p1.gbr")};
}

// Blocks of 1,000 lines and 10,000 strokes stored: the bottom fill run of
// Board() crosses the cap in its eleventh block, and every later line is
// read again from the text by the conversion pass.
Tuning SmallTuning() {
    Tuning tuning;
    tuning.blockLines = 1000;
    tuning.strokeCapacity = 10000;
    return tuning;
}

// The job with the strokes past a shrunk cap, on one thread and on four,
// against one thread with the defaults: the same bytes and the same failure.
TEST(ThreadTuning, StrokesPastTheCapacityGiveTheBytesAndFailuresOfOneThread) {
    struct Case {
        const char* name;
        Lines layout;
        std::string config;
        int exitStatus;
        int bottomD10;  // strokes of D10 in the bottom copper: fills, or tracks
    };
    // Bottom fill line n does not fit the plot once line 20,000 has moved
    // the origin far left: the pass stops there, after the fills before it.
    auto failingAt = [](int n) {
        Lines layout = WithBottomFill(n, "5000,120,5001,120");
        layout[4 + 20000] = "-30000,120,-29999,120";
        return layout;
    };
    const Case cases[] = {
        {"all drawn", Board(), kConfig, 0, 26000},
        {"a line past the cap that the field rules read", WithBottomFill(12000, " 101,120,201,120"),
         kConfig, 0, 26000},
        {"the last stored stroke does not fit", failingAt(10000), kConfig, 1, 9999},
        {"the first stroke past the cap does not fit", failingAt(10001), kConfig, 1, 10000},
        {"a later one does not fit", failingAt(15000), kConfig, 1, 14999},
        // 9,000 bottom tracks, 5,000 top fills and 9,000 top tracks, each
        // track with its auxiliary lands: the top tracks lie past the cap.
        {"tracks with lands past the cap", TrackRuns(), kTrackConfig, 0, 9000},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.WriteConfig(c.config);
        box.Write("board.pad", CrLf(c.layout));
        const InProcess one = RunInProcess(box, 1, Tuning{});
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            const InProcess small = RunInProcess(box, threads, SmallTuning());
            EXPECT_EQ(one.exitStatus, c.exitStatus) << one.err;
            EXPECT_EQ(small.exitStatus, one.exitStatus);
            EXPECT_EQ(small.err, one.err);
            EXPECT_EQ(small.message, one.message);
            EXPECT_TRUE(small.files == one.files) << "the outputs differ";
            EXPECT_EQ(Count(small.p1, "D10*"), c.bottomD10);
            if (c.exitStatus == 1) ExpectErrorReport(small.message, "LineCode");
        }
    }
}

}  // namespace
}  // namespace velmora::test
