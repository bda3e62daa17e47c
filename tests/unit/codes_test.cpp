// Size classes, the D, L and T code lookups, and the code text.
#include "codes/codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"

namespace velmora {
namespace {

// What the lookups of one job work on. The lookups hold references to the
// other members, so a job is never copied.
struct Job {
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    Settings settings;
    Board board;
    CodeTables tables;
    StepTrace steps;
    CodeLookups lookups{settings, board, tables, steps};

    float& Value(Quantity quantity, int sizeClass, int pitchClass) {
        return settings.values[static_cast<int>(quantity)][sizeClass][pitchClass];
    }
};

// Leaves `step` as the one entered last, as the caller of a lookup would.
void Enter(StepTrace& steps, Step step) { const StepGuard entered(steps, step); }

// Entries (size, code) in listed order.
void Fill(CodeTable& table, const std::vector<std::pair<float, float>>& entries) {
    table.count = 0;
    for (auto [size, code] : entries) {
        ++table.count;
        table.Entry(table.count).size = size;
        table.Entry(table.count).code = code;
    }
}

std::vector<bool> Marks(const CodeTable& table) {
    std::vector<bool> marks;
    for (int16_t n = 1; n <= table.count; ++n) marks.push_back(table.Entry(n).used);
    return marks;
}

TEST(SizeClass, DrawnSizesSelectTheirClassOnlyWhenSwitchedOn) {
    const float sizes[] = {0, 3.5f, 5, 7, 10, 14, 15, 20, 30};
    Job job;
    job.settings.drawnSizeClasses = true;
    for (int16_t c = 0; c < 9; ++c) {
        Enter(job.steps, Step::FindLandAperture);
        EXPECT_EQ(job.lookups.SizeClass(sizes[c]), c) << "drawn size " << sizes[c];
        EXPECT_EQ(job.steps.Text(), "PixelToNum");
    }
    const float others[] = {4, 3.4f, 3.49f, std::nextafter(3.5f, 4.0f), -3.5f, 31, 1e30f, 0.5f};
    for (float s : others) EXPECT_EQ(job.lookups.SizeClass(s), 0) << "drawn size " << s;

    job.settings.drawnSizeClasses = false;
    for (float s : sizes) {
        Enter(job.steps, Step::WriteTracksSolder);
        EXPECT_EQ(job.lookups.SizeClass(s), 0) << "drawn size " << s;
        EXPECT_EQ(job.steps.Text(), "PixelToNum");
    }
}

TEST(LineCode, LastListedEntryNotAboveTheWantedSize) {
    struct Case {
        const char* order;
        std::vector<std::pair<float, float>> table;
        float wanted;
        const char* code;
        std::vector<bool> marks;
    };
    const std::vector<std::pair<float, float>> ascending = {{0.2f, 10}, {0.3f, 11}, {0.5f, 12}};
    const std::vector<std::pair<float, float>> descending = {{0.5f, 12}, {0.3f, 11}, {0.2f, 10}};
    const Case cases[] = {
        {"ascending", ascending, 0.4f, "11", {false, true, false}},
        {"ascending", ascending, 0.3f, "11", {false, true, false}},
        {"ascending", ascending, 0.6f, "12", {false, false, true}},
        {"ascending", ascending, 0.5f, "12", {false, false, true}},
        {"ascending", ascending, 0.2f, "10", {true, false, false}},
        {"ascending", ascending, 0.1f, "", {false, false, false}},
        // Exact float comparison: just below 0.3 does not reach the 0.3 entry.
        {"ascending", ascending, std::nextafter(0.3f, 0.0f), "10", {true, false, false}},
        {"descending", descending, 0.4f, "10", {false, false, true}},
        {"descending", descending, 0.6f, "10", {false, false, true}},
        {"descending", descending, 0.2f, "10", {false, false, true}},
        {"descending", descending, 0.1f, "", {false, false, false}},
        {"equal sizes", {{0.3f, 11}, {0.3f, 21}}, 0.3f, "21", {false, true}},
        {"equal sizes", {{0.3f, 11}, {0.3f, 21}}, 0.9f, "21", {false, true}},
        {"size 0 listed last",
         {{0.5f, 12}, {0.3f, 11}, {0.0f, 99}},
         0.4f,
         "99",
         {false, false, true}},
        {"size 0 listed last",
         {{0.5f, 12}, {0.3f, 11}, {0.0f, 99}},
         0.0f,
         "99",
         {false, false, true}},
        {"size 0 listed last",
         {{0.5f, 12}, {0.3f, 11}, {0.0f, 99}},
         -0.1f,
         "",
         {false, false, false}},
        {"empty table", {}, 0.4f, "", {}},
        {"fractional code", {{0.1f, 10.5f}}, 0.3f, "10.5", {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + ", wanted " + std::to_string(c.wanted));
        Job job;
        Fill(job.tables.lineApertures, c.table);
        EXPECT_EQ(job.lookups.LineCode(c.wanted), c.code);
        EXPECT_EQ(Marks(job.tables.lineApertures), c.marks);
        EXPECT_EQ(job.steps.Text(), "LineCode");
    }
}

TEST(LineCode, MarksStayAndOnlyTheDTableIsTouched) {
    Job job;
    Fill(job.tables.lineApertures, {{0.2f, 10}, {0.3f, 11}, {0.5f, 12}});
    Fill(job.tables.landApertures, {{0.2f, 30}});
    Fill(job.tables.drillTools, {{0.2f, 1}});
    EXPECT_EQ(job.lookups.LineCode(0.25f), "10");
    EXPECT_EQ(job.lookups.LineCode(0.55f), "12");
    EXPECT_EQ(job.lookups.LineCode(0.25f), "10");  // the same text on a later use
    EXPECT_EQ(Marks(job.tables.lineApertures), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(Marks(job.tables.landApertures), (std::vector<bool>{false}));
    EXPECT_EQ(Marks(job.tables.drillTools), (std::vector<bool>{false}));
    EXPECT_EQ(job.tables.drillTools.Entry(1).holeCount, 0);
}

// A block drawn on a worker looks up in the job's tables without changing
// them: what it used goes into its usage, which the job merges later; its
// steps are its own. Until the texts are made it cannot give a code, and it
// makes no land or drill lookups.
TEST(LineCode, ABlockOnAWorkerMarksItsUsageAndTheJobMergesIt) {
    Job job;
    Fill(job.tables.lineApertures, {{0.2f, 10}, {0.3f, 11.5f}, {0.5f, 12}});
    Fill(job.tables.landApertures, {{0.2f, 30}});
    LineUsage usage;
    StepTrace steps;
    CodeLookups block(job.settings, job.board, job.tables, usage, steps);
    EXPECT_THROW(block.LineCode(0.35f), JobFailure);  // no text made yet
    job.lookups.MakeLineTexts();
    EXPECT_EQ(Marks(job.tables.lineApertures), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(block.LineCode(0.35f), "11.5");
    EXPECT_EQ(block.LineCode(0.1f), "");  // no entry fits: nothing marked
    EXPECT_EQ(steps.Text(), "LineCode");
    EXPECT_EQ(job.steps.Text(), "");
    EXPECT_EQ(Marks(job.tables.lineApertures), (std::vector<bool>{false, false, false}));
    EXPECT_THROW(block.LandCode(14), JobFailure);
    EXPECT_EQ(Marks(job.tables.landApertures), (std::vector<bool>{false}));
    job.lookups.LineCode(0.6f);
    job.lookups.Merge(usage);
    EXPECT_EQ(Marks(job.tables.lineApertures), (std::vector<bool>{false, true, true}));
}

class LandCodeTest : public ::testing::Test {
  protected:
    LandCodeTest() {
        job.settings.drawnSizeClasses = true;
        job.board.pitchClass = 1;
        job.Value(Quantity::LandSize, 5, 1) = 1.6f;  // drawn size 14
        job.Value(Quantity::LandSize, 0, 1) = 0.9f;  // size class 0
        job.Value(Quantity::LandSize, 5, 0) = 3.0f;  // another pitch class
        job.Value(Quantity::LandSize, 5, 2) = 1.2f;
        job.Value(Quantity::TrackWidth, 5, 1) = 2.5f;  // a track width, not a land size
        Fill(job.tables.landApertures, {{1.0f, 20}, {1.5f, 21}, {2.0f, 22}});
    }
    Job job;
};

TEST_F(LandCodeTest, WantedSizeIsTheLandSizeOfTheClassAndPitch) {
    EXPECT_EQ(job.lookups.LandCode(14), "21");
    EXPECT_EQ(Marks(job.tables.landApertures), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(job.lookups.LandCode(4),
              "");  // no drawn size of the table: class 0, 0.9 fits nothing
    EXPECT_EQ(job.lookups.LandCode(0), "");
    job.board.pitchClass = 2;
    EXPECT_EQ(job.lookups.LandCode(14), "20");
    job.board.pitchClass = 0;
    EXPECT_EQ(job.lookups.LandCode(14), "22");
    EXPECT_EQ(Marks(job.tables.landApertures), (std::vector<bool>{true, true, true}));
}

TEST_F(LandCodeTest, WithDrawnSizeClassesOffEveryLandIsSizeClassZero) {
    job.settings.drawnSizeClasses = false;
    job.Value(Quantity::LandSize, 0, 1) = 2.0f;
    EXPECT_EQ(job.lookups.LandCode(14), "22");
    EXPECT_EQ(job.lookups.ResistCode(3.5f), "22");
    EXPECT_EQ(Marks(job.tables.landApertures), (std::vector<bool>{false, false, true}));
}

TEST_F(LandCodeTest, ResistCodeBehavesLikeLandCode) {
    EXPECT_EQ(job.lookups.ResistCode(14), "21");
    EXPECT_EQ(Marks(job.tables.landApertures), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(job.lookups.LandCode(14), job.lookups.ResistCode(14));
    EXPECT_EQ(Marks(job.tables.lineApertures), std::vector<bool>{});
}

TEST_F(LandCodeTest, StepLeftBehindIsPixelToNumWhenAnEntryWasExamined) {
    Enter(job.steps, Step::WriteLandsSolder);
    job.lookups.LandCode(14);
    EXPECT_EQ(job.steps.Text(), "PixelToNum");
    Enter(job.steps, Step::WriteResistSolder);
    job.lookups.ResistCode(4);  // nothing fits, every entry examined
    EXPECT_EQ(job.steps.Text(), "PixelToNum");
}

TEST_F(LandCodeTest, PitchClassOutsideItsBoundsFailsOnlyWithEntries) {
    for (int16_t pitch : {int16_t{3}, int16_t{-1}, int16_t{7}}) {
        SCOPED_TRACE(pitch);
        job.board.pitchClass = pitch;
        Fill(job.tables.landApertures, {{1.0f, 20}});
        Enter(job.steps, Step::WriteLandsSolder);
        EXPECT_THROW(job.lookups.LandCode(14), JobFailure);
        EXPECT_EQ(job.steps.Text(), "PixelToNum");
        EXPECT_THROW(job.lookups.ResistCode(14), JobFailure);
        EXPECT_EQ(job.steps.Text(), "PixelToNum");
        EXPECT_EQ(Marks(job.tables.landApertures), (std::vector<bool>{false}));

        Fill(job.tables.landApertures, {});
        EXPECT_EQ(job.lookups.LandCode(14), "");
        EXPECT_EQ(job.steps.Text(), "LandCode");
        EXPECT_EQ(job.lookups.ResistCode(14), "");
        EXPECT_EQ(job.steps.Text(), "RegistCode");
    }
}

TEST(HoleCode, CountsHolesAndThroughHolesOfTheChosenTool) {
    Job job;
    Fill(job.tables.drillTools, {{0.8f, 1}, {1.0f, 2}, {1.2f, 3}});
    struct Hole {
        DrillNeed drill;
        float code;
    };
    const Hole holes[] = {
        {{1.0f, true}, 2},   // through
        {{1.1f, false}, 2},  // not through
        {{1.1f, false}, 2},  // the same tool again
        {{0.5f, true}, 0},   // nothing fits
        {{5.0f, true}, 3},   // through
        {{0.8f, false}, 1},  // not through
    };
    for (const Hole& h : holes) {
        Enter(job.steps, Step::WriteNcDrill);
        EXPECT_EQ(job.lookups.HoleCode(h.drill), h.code) << "drill " << h.drill.size;
        EXPECT_EQ(job.steps.Text(), "HoleCode");
    }
    const CodeTable& t = job.tables.drillTools;
    EXPECT_EQ(Marks(t), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(t.Entry(1).holeCount, 1);
    EXPECT_EQ(t.Entry(1).throughCount, 0);
    EXPECT_EQ(t.Entry(2).holeCount, 3);
    EXPECT_EQ(t.Entry(2).throughCount, 1);
    EXPECT_EQ(t.Entry(3).holeCount, 1);
    EXPECT_EQ(t.Entry(3).throughCount, 1);
}

TEST(HoleCode, NoFitChangesNothingAndFractionalCodesSurvive) {
    Job job;
    EXPECT_EQ(job.lookups.HoleCode({1.0f, true}), 0.0f);  // empty table
    CodeTable& t = job.tables.drillTools;
    Fill(t, {{1.2f, 3}, {0.5f, 2.5f}});
    EXPECT_EQ(job.lookups.HoleCode({0.4f, true}), 0.0f);
    EXPECT_EQ(Marks(t), (std::vector<bool>{false, false}));
    EXPECT_EQ(t.Entry(1).holeCount + t.Entry(2).holeCount, 0);
    // Listed out of order: the last-listed fitting entry, not the largest.
    EXPECT_EQ(job.lookups.HoleCode({1.5f, false}), 2.5f);
    EXPECT_EQ(Marks(t), (std::vector<bool>{false, true}));
}

TEST(HoleCode, CountsGoBeyondSixteenBits) {
    Job job;
    CodeTable& t = job.tables.drillTools;
    Fill(t, {{1.0f, 2}});
    t.Entry(1).holeCount = 32767;
    t.Entry(1).throughCount = 32767;
    EXPECT_NO_THROW(job.lookups.HoleCode({1.0f, true}));
    EXPECT_EQ(t.Entry(1).holeCount, 32768);
    EXPECT_EQ(t.Entry(1).throughCount, 32768);
}

TEST(CodeText, ShortestFormWithAtMostSevenSignificantDigits) {
    struct Case {
        float code;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0f, "0"},
        {10, "10"},
        {11, "11"},
        {100, "100"},
        {1000000, "1000000"},
        {1e10f, "10000000000"},
        {10.5f, "10.5"},
        {0.5f, "0.5"},
        {-3, "-3"},
        {-0.25f, "-0.25"},
        {-1234.5f, "-1234.5"},
        {0.1f, "0.1"},
        {0.3f, "0.3"},
        {1.1f, "1.1"},
        {123.456f, "123.456"},
        {0.001f, "0.001"},
        {0.000123f, "0.000123"},
        {1e-7f, "0.0000001"},
        {99999.99f, "99999.99"},
        {1234567, "1234567"},
        {12345678, "12345680"},
        {16777216, "16777220"},
        {1234567.875f, "1234568"},
        {0.12345679f, "0.1234568"},
        {1.0f / 3, "0.3333333"},
        {2.0f / 3, "0.6666667"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CodeText(c.code), c.text);
    }
}

TEST(CodeText, WithoutLeadingZero) {
    EXPECT_EQ(CodeText(0.5f, false), ".5");
    EXPECT_EQ(CodeText(1.5f, false), "1.5");
    EXPECT_EQ(CodeText(12, false), "12");
}

}  // namespace
}  // namespace velmora
