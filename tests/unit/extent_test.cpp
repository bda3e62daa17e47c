// Track end points, the board extent and the pitch class.
#include "layout/extent.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/workers.h"
#include "layout/hole_table.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// The layout read on the calling thread, as a small job reads it.
Workers& OneThread() {
    static Workers one(1);
    return one;
}

using Points = std::vector<std::pair<int16_t, int16_t>>;

// Leaves `step` as the one entered last, as the job would before a scan.
void Enter(StepTrace& steps, Step step) { const StepGuard entered(steps, step); }

using ScanStep = void (*)(const IndexedLayout& layout, Board& board, StepTrace& steps);

class ExtentTest : public ::testing::Test {
  public:
    ExtentTest() : dir_("velmora-extent"), layoutPath(dir_.Path("board.pad")) {}

    void WriteLayout(const std::vector<std::string>& lines) {
        dir_.Write("board.pad", test::CrLf(lines));
    }
    // A fresh board, then the track-end scan.
    void ScanLines(const std::vector<std::string>& lines) {
        board = Board{};
        WriteLayout(lines);
        CountLayoutLines(layoutPath, layout, board, steps, OneThread(), Tuning{});
        ReadTrackEnds(layout, board, steps);
    }
    // A fresh board, then the count, the hole scan and the extent scan.
    void ScanArea(const std::vector<std::string>& lines) {
        board = Board{};
        WriteLayout(lines);
        CountLayoutLines(layoutPath, layout, board, steps, OneThread(), Tuning{});
        ReadHoles(layout, board, steps);
        ReadExtent(layout, board, steps, oneThread, Tuning{});
    }
    template <typename Scan>
    std::string FailedStep(Scan scan, const std::vector<std::string>& lines) {
        try {
            (this->*scan)(lines);
        } catch (const JobFailure&) {
            return std::string(steps.Text());
        }
        return "";
    }
    Points Ends(Side side) const {
        const bool solder = side == Side::Solder;
        const auto& list = solder ? board.solderEnds : board.componentEnds;
        int16_t count = solder ? board.solderEndCount : board.componentEndCount;
        Points points;
        for (int16_t n = 1; n <= count; ++n)
            points.emplace_back(list.at(static_cast<std::size_t>(n)).x,
                                list.at(static_cast<std::size_t>(n)).y);
        return points;
    }

  private:
    test::TempDir dir_;  // before the path below it

  public:
    std::string layoutPath;
    IndexedLayout layout;
    Workers oneThread{1};
    Board board;
    StepTrace steps;
};

TEST_F(ExtentTest, TrackLinesStoreBothEndsOnTheirSide) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Points bottom;
        Points top;
    };
    const Case cases[] = {
        {"one bottom track", {"*** BottomLine", "10,20,30,40,5"}, {{10, 20}, {30, 40}}, {}},
        {"a fill stores nothing", {"*** BottomFill", "10,20,30,40"}, {}, {}},
        {"halves to even",
         {"*** TopLine", "10.5,20,30.5,40,5", "11.5,20,31.5,40,5"},
         {},
         {{10, 20}, {30, 40}, {12, 20}, {32, 40}}},
        // Start point as integer, end point as float then integer.
        {"end point rounded twice",
         {"*** BottomLine", "2.5000001,2.5000001,2.5000001,2.5000001,5"},
         {{3, 3}, {2, 2}},
         {}},
        {"both sides in file order",
         {"*** TopLine", "1,2,3,4,5", "*** BottomLine", "5,6,7,8,5", "*** TopLine", "9,10,11,12,5"},
         {{5, 6}, {7, 8}},
         {{1, 2}, {3, 4}, {9, 10}, {11, 12}}},
        {"six fields read like five", {"*** BottomLine", "1,2,3,4,5,6"}, {{1, 2}, {3, 4}}, {}},
        {"four fields are enough here", {"*** BottomLine", "1,2,3,4"}, {{1, 2}, {3, 4}}, {}},
        {"lines in no section",
         {"1,2,3,4,5", "*** BottomLine ", "1,2,3,4,5", "*** BottomLine", "*** Unknown", "5,6,7,8"},
         {},
         {}},
        {"negative coordinates", {"*** TopLine", "-1,-2,-3.5,-4.5,5"}, {}, {{-1, -2}, {-4, -4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanLines(c.lines);
        EXPECT_EQ(Ends(Side::Solder), c.bottom);
        EXPECT_EQ(Ends(Side::Component), c.top);
        EXPECT_EQ(steps.Text(), c.bottom.empty() && c.top.empty() ? "LineDataSet" : "PickData");
    }
}

TEST_F(ExtentTest, TrackEndsAtCountsEveryStoredEnd) {
    ScanLines({"*** BottomLine", "10,20,30,40,5", "30,40,50,60,5", "70,70,70,70,5", "*** TopLine",
               "30,40,1,1,5"});
    EXPECT_EQ(board.TrackEndsAt(Side::Solder, 30, 40), 2);  // two tracks meet there
    EXPECT_EQ(board.TrackEndsAt(Side::Solder, 70, 70), 2);  // a track whose ends coincide
    EXPECT_EQ(board.TrackEndsAt(Side::Solder, 10, 20), 1);
    EXPECT_EQ(board.TrackEndsAt(Side::Solder, 1, 1), 0);
    EXPECT_EQ(board.TrackEndsAt(Side::Component, 30, 40), 1);
    EXPECT_EQ(board.TrackEndsAt(Side::Component, 1, 1), 1);
    EXPECT_EQ(board.TrackEndsAt(Side::Component, 10, 20), 0);
    EXPECT_EQ(board.TrackEndsAt(Side::Solder, 30, -40), 0);
}

TEST_F(ExtentTest, RescanStartsTheListsAfresh) {
    std::vector<std::string> lines{"*** BottomLine", "1,2,3,4,5"};
    ScanLines(lines);
    ReadTrackEnds(layout, board, steps);
    EXPECT_EQ(Ends(Side::Solder), (Points{{1, 2}, {3, 4}}));
    EXPECT_EQ(board.TrackEndsAt(Side::Solder, 1, 2), 1);
}

TEST_F(ExtentTest, TrackScanFailuresLeavePickData) {
    EXPECT_EQ(FailedStep(&ExtentTest::ScanLines, {"*** BottomLine", "1,2,3"}), "PickData");
    EXPECT_EQ(FailedStep(&ExtentTest::ScanLines, {"*** TopLine", ""}), "PickData");
    EXPECT_EQ(FailedStep(&ExtentTest::ScanLines, {"*** TopLine", "1,2,32767.4999,4"}), "PickData");
    EXPECT_EQ(FailedStep(&ExtentTest::ScanLines, {"*** BottomLine", "-32769,2,3,4"}), "PickData");
}

TEST_F(ExtentTest, ExtentTakesSmallestXAndLargestYOfThePositions) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int16_t minX, maxY;
    };
    const Case cases[] = {
        {"no head at all", {"5,5,5,5", "-1,-1"}, 10000, 0},
        {"pad and outline",
         {"*** Parts", "R1,1,100,50,10,10", "*** Area", "90,300,200,300"},
         90,
         300},
        {"every X above 10000, every Y below 0",
         {"*** Hole", "20000,-5,8", "10001,-1,8"},
         10000,
         0},
        {"a negative X", {"*** JumperHole", "-5,7,10,10"}, -5, 7},
        // A pad's position is fields 3 and 4; fields 1 and 2 are no coordinates.
        {"pad position", {"*** Parts", "5,5,100,200,1,1"}, 100, 200},
        // Land and drill sizes do not widen the extent.
        {"sizes do not count", {"*** ThruHole", "100,50,30000,30000,30000"}, 100, 50},
        {"second point of a track", {"*** BottomLine", "500,10,20,600,5"}, 20, 600},
        {"bottom fill", {"*** BottomFill", "500,10,20,600"}, 20, 600},
        {"top line", {"*** TopLine", "500,10,20,600,5"}, 20, 600},
        {"top fill", {"*** TopFill", "500,700,20,600"}, 20, 700},
        {"all point sections together",
         {"*** Hole", "300,300,8", "*** TopFill", "400,100,250,200", "*** Area", "260,310,270,305"},
         250,
         310},
        // The outline's fields are all converted as integer here, not float then integer.
        {"outline end point as integer", {"*** Area", "20000,0,20000,2.5000001"}, 10000, 3},
        {"lines in no section",
         {"*** Area", "50,50,60,60", "*** Unknown", "1,900,1,900", "*** Area ", "2,800,2,800"},
         50,
         60},
        {"pitch and type lines are no points", {"*** Pitch", "1", "*** Type", "2"}, 10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanArea(c.lines);
        EXPECT_EQ(board.minX, c.minX);
        EXPECT_EQ(board.maxY, c.maxY);
    }
}

TEST_F(ExtentTest, PitchClassIsTheLastLineOfTheLastPitchSection) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int16_t pitch;
    };
    const Case cases[] = {
        {"no pitch section", {"*** Parts", "R1,1,1,1,1,1"}, 0},
        {"lines 1 and 2", {"*** Pitch", "1", "2"}, 2},
        {"1.5 gives 2", {"*** Pitch", "1.5"}, 2},
        {"2.5 gives 2", {"*** Pitch", "2.5"}, 2},
        {"the whole line", {"*** Pitch", "1,2"}, 1},
        {"an empty line gives 0", {"*** Pitch", "2", ""}, 0},
        {"the last section wins", {"*** Pitch", "2", "*** Area", "0,0,1,1", "*** Pitch", "1"}, 1},
        {"accepted outside 0 to 2", {"*** Pitch", "7"}, 7},
        {"after an unknown star line", {"*** Pitch", "1", "*** Unknown", "2"}, 1},
        {"a type line is not the pitch", {"*** Type", "2"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanArea(c.lines);
        EXPECT_EQ(board.pitchClass, c.pitch);
    }
}

TEST_F(ExtentTest, ExtentScanFailuresLeaveTheStep) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* step;
    };
    const Case cases[] = {
        {"short outline line", {"*** Area", "0,0,1"}, "PickData"},
        {"coordinate out of range", {"*** TopFill", "0,0,40000,0"}, "PickData"},
        // The single values are converted without field extraction.
        {"pitch out of range", {"*** Pitch", "40000"}, "AreaOtherSet"},
        {"type out of range", {"*** Type", "-32769"}, "AreaOtherSet"},
        {"type after a point", {"*** Hole", "1,1,8", "*** Type", "99999"}, "PickData"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailedStep(&ExtentTest::ScanArea, c.lines), c.step);
    }
}

// The scans read no file: each enters its step before it looks at any line.
TEST_F(ExtentTest, EachScanEntersItsStepFirst) {
    const std::pair<ScanStep, const char*> scans[] = {
        {ReadTrackEnds, "LineDataSet"},
        {[](const IndexedLayout& text, Board& b, StepTrace& s) {
             Workers one(1);
             ReadExtent(text, b, s, one, Tuning{});
         },
         "AreaOtherSet"}};
    for (auto [scan, text] : scans) {
        SCOPED_TRACE(text);
        Enter(steps, Step::ReadHoles);
        scan(IndexedLayout{}, board, steps);
        EXPECT_EQ(steps.Text(), text);
    }
}

// Extend takes no step trace, so it can enter no step.
TEST(BoardExtend, MovesTheExtentOnlyOutwards) {
    Board board;
    board.Extend(10000, 0);
    EXPECT_EQ(board.minX, 10000);
    EXPECT_EQ(board.maxY, 0);
    board.Extend(9999, 1);
    board.Extend(20000, -5);
    EXPECT_EQ(board.minX, 9999);
    EXPECT_EQ(board.maxY, 1);
    board.Extend(-32768, 32767);
    EXPECT_EQ(board.minX, -32768);
    EXPECT_EQ(board.maxY, 32767);
}

}  // namespace
}  // namespace velmora
