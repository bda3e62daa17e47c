// Size classes, the D, L and T code lookups, and the code text.
#include "codes/codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/job_state.h"

namespace velmora {
namespace {

// A job as StartJob leaves it, with the drawn-size table built.
JobState NewJob() {
    JobState job;
    job.PixelSizes = kPixelSizes;
    job.MinX = 10000;
    return job;
}

// Entries (size, code) in listed order.
void Fill(CodeTable& table, const std::vector<std::pair<float, float>>& entries) {
    table.count = 0;
    for (auto [size, code] : entries) {
        ++table.count;
        table.entries[static_cast<std::size_t>(table.count)].size = size;
        table.entries[static_cast<std::size_t>(table.count)].code = code;
    }
}

std::vector<int16_t> Marks(const CodeTable& table) {
    std::vector<int16_t> marks;
    for (int16_t n = 1; n <= table.count; ++n)
        marks.push_back(table.entries[static_cast<std::size_t>(n)].used);
    return marks;
}

TEST(PixelToNum, DrawnSizesSelectTheirClassOnlyWithAutoOn) {
    const float sizes[] = {0, 3.5f, 5, 7, 10, 14, 15, 20, 30};
    JobState job = NewJob();
    job.flgAuto = -1;
    for (int16_t c = 0; c < 9; ++c) {
        job.StepName = "LandCode";
        EXPECT_EQ(PixelToNum(job, sizes[c]), c) << "drawn size " << sizes[c];
        EXPECT_EQ(job.StepName, "PixelToNum");
    }
    const float others[] = {4, 3.4f, 3.49f, std::nextafter(3.5f, 4.0f), -3.5f, 31, 1e30f, 0.5f};
    for (float s : others) EXPECT_EQ(PixelToNum(job, s), 0) << "drawn size " << s;

    job.flgAuto = 0;
    for (float s : sizes) {
        job.StepName = "OutputPatan1";
        EXPECT_EQ(PixelToNum(job, s), 0) << "drawn size " << s;
        EXPECT_EQ(job.StepName, "PixelToNum");
    }
}

TEST(LineCode, LastListedEntryNotAboveTheWantedSize) {
    struct Case {
        const char* order;
        std::vector<std::pair<float, float>> table;
        float wanted;
        const char* code;
        std::vector<int16_t> marks;
    };
    const std::vector<std::pair<float, float>> ascending = {{0.2f, 10}, {0.3f, 11}, {0.5f, 12}};
    const std::vector<std::pair<float, float>> descending = {{0.5f, 12}, {0.3f, 11}, {0.2f, 10}};
    const Case cases[] = {
        {"ascending", ascending, 0.4f, "11", {0, -1, 0}},
        {"ascending", ascending, 0.3f, "11", {0, -1, 0}},
        {"ascending", ascending, 0.6f, "12", {0, 0, -1}},
        {"ascending", ascending, 0.5f, "12", {0, 0, -1}},
        {"ascending", ascending, 0.2f, "10", {-1, 0, 0}},
        {"ascending", ascending, 0.1f, "", {0, 0, 0}},
        // Exact float comparison: just below 0.3 does not reach the 0.3 entry.
        {"ascending", ascending, std::nextafter(0.3f, 0.0f), "10", {-1, 0, 0}},
        {"descending", descending, 0.4f, "10", {0, 0, -1}},
        {"descending", descending, 0.6f, "10", {0, 0, -1}},
        {"descending", descending, 0.2f, "10", {0, 0, -1}},
        {"descending", descending, 0.1f, "", {0, 0, 0}},
        {"equal sizes", {{0.3f, 11}, {0.3f, 21}}, 0.3f, "21", {0, -1}},
        {"equal sizes", {{0.3f, 11}, {0.3f, 21}}, 0.9f, "21", {0, -1}},
        {"size 0 listed last", {{0.5f, 12}, {0.3f, 11}, {0.0f, 99}}, 0.4f, "99", {0, 0, -1}},
        {"size 0 listed last", {{0.5f, 12}, {0.3f, 11}, {0.0f, 99}}, 0.0f, "99", {0, 0, -1}},
        {"size 0 listed last", {{0.5f, 12}, {0.3f, 11}, {0.0f, 99}}, -0.1f, "", {0, 0, 0}},
        {"empty table", {}, 0.4f, "", {}},
        {"fractional code", {{0.1f, 10.5f}}, 0.3f, "10.5", {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + ", wanted " + std::to_string(c.wanted));
        JobState job = NewJob();
        Fill(job.DCodeTable, c.table);
        EXPECT_EQ(LineCode(job, c.wanted), c.code);
        EXPECT_EQ(Marks(job.DCodeTable), c.marks);
        EXPECT_EQ(job.StepName, "LineCode");
    }
}

TEST(LineCode, MarksStayAndOnlyTheDTableIsTouched) {
    JobState job = NewJob();
    Fill(job.DCodeTable, {{0.2f, 10}, {0.3f, 11}, {0.5f, 12}});
    Fill(job.LCodeTable, {{0.2f, 30}});
    Fill(job.TCodeTable, {{0.2f, 1}});
    EXPECT_EQ(LineCode(job, 0.25f), "10");
    EXPECT_EQ(LineCode(job, 0.55f), "12");
    EXPECT_EQ(LineCode(job, 0.25f), "10");  // the same text on a later use
    EXPECT_EQ(Marks(job.DCodeTable), (std::vector<int16_t>{-1, 0, -1}));
    EXPECT_EQ(Marks(job.LCodeTable), (std::vector<int16_t>{0}));
    EXPECT_EQ(Marks(job.TCodeTable), (std::vector<int16_t>{0}));
    EXPECT_EQ(job.TCodeTable.entries[1].holeCount, 0);
}

class LandCodeTest : public ::testing::Test {
  protected:
    LandCodeTest() : job(NewJob()) {
        job.flgAuto = -1;
        job.PitchClass = 1;
        job.ValueTable[2][5][1] = 1.6f;  // drawn size 14
        job.ValueTable[2][0][1] = 0.9f;  // size class 0
        job.ValueTable[2][5][0] = 3.0f;  // another pitch class
        job.ValueTable[2][5][2] = 1.2f;
        job.ValueTable[1][5][1] = 2.5f;  // a track width, not a land size
        Fill(job.LCodeTable, {{1.0f, 20}, {1.5f, 21}, {2.0f, 22}});
    }
    JobState job;
};

TEST_F(LandCodeTest, WantedSizeIsTheLandSizeOfTheClassAndPitch) {
    EXPECT_EQ(LandCode(job, 14), "21");
    EXPECT_EQ(Marks(job.LCodeTable), (std::vector<int16_t>{0, -1, 0}));
    EXPECT_EQ(LandCode(job, 4), "");  // no drawn size of the table: class 0, 0.9 fits nothing
    EXPECT_EQ(LandCode(job, 0), "");
    job.PitchClass = 2;
    EXPECT_EQ(LandCode(job, 14), "20");
    job.PitchClass = 0;
    EXPECT_EQ(LandCode(job, 14), "22");
    EXPECT_EQ(Marks(job.LCodeTable), (std::vector<int16_t>{-1, -1, -1}));
}

TEST_F(LandCodeTest, WithAutoOffEveryLandIsSizeClassZero) {
    job.flgAuto = 0;
    job.ValueTable[2][0][1] = 2.0f;
    EXPECT_EQ(LandCode(job, 14), "22");
    EXPECT_EQ(RegistCode(job, 3.5f), "22");
    EXPECT_EQ(Marks(job.LCodeTable), (std::vector<int16_t>{0, 0, -1}));
}

TEST_F(LandCodeTest, RegistCodeBehavesLikeLandCode) {
    EXPECT_EQ(RegistCode(job, 14), "21");
    EXPECT_EQ(Marks(job.LCodeTable), (std::vector<int16_t>{0, -1, 0}));
    EXPECT_EQ(LandCode(job, 14), RegistCode(job, 14));
    EXPECT_EQ(Marks(job.DCodeTable), std::vector<int16_t>{});
}

TEST_F(LandCodeTest, StepNameLeftBehindIsPixelToNumWhenAnEntryWasExamined) {
    job.StepName = "OutputLandPatan1";
    LandCode(job, 14);
    EXPECT_EQ(job.StepName, "PixelToNum");
    job.StepName = "OutputRegst1";
    RegistCode(job, 4);  // nothing fits, every entry examined
    EXPECT_EQ(job.StepName, "PixelToNum");
}

TEST_F(LandCodeTest, PitchClassOutsideItsBoundsFailsOnlyWithEntries) {
    for (int16_t pitch : {int16_t{3}, int16_t{-1}, int16_t{7}}) {
        SCOPED_TRACE(pitch);
        job.PitchClass = pitch;
        Fill(job.LCodeTable, {{1.0f, 20}});
        job.StepName = "OutputLandPatan1";
        EXPECT_THROW(LandCode(job, 14), JobFailure);
        EXPECT_EQ(job.StepName, "PixelToNum");
        EXPECT_THROW(RegistCode(job, 14), JobFailure);
        EXPECT_EQ(job.StepName, "PixelToNum");
        EXPECT_EQ(Marks(job.LCodeTable), (std::vector<int16_t>{0}));

        Fill(job.LCodeTable, {});
        EXPECT_EQ(LandCode(job, 14), "");
        EXPECT_EQ(job.StepName, "LandCode");
        EXPECT_EQ(RegistCode(job, 14), "");
        EXPECT_EQ(job.StepName, "RegistCode");
    }
}

TEST(HoleCode, CountsHolesAndThroughHolesOfTheChosenTool) {
    JobState job = NewJob();
    Fill(job.TCodeTable, {{0.8f, 1}, {1.0f, 2}, {1.2f, 3}});
    struct Step {
        float drill;
        int16_t through;
        float code;
    };
    const Step steps[] = {
        {1.0f, -1, 2}, {1.1f, 0, 2}, {1.1f, 1, 2},  // only -1 counts as a through hole
        {0.5f, -1, 0},                              // nothing fits
        {5.0f, -1, 3}, {0.8f, 0, 1},
    };
    for (const Step& s : steps) {
        job.StepName = "OutputHoleH";
        EXPECT_EQ(HoleCode(job, s.drill, s.through), s.code) << "drill " << s.drill;
        EXPECT_EQ(job.StepName, "HoleCode");
    }
    const auto& e = job.TCodeTable.entries;
    EXPECT_EQ(Marks(job.TCodeTable), (std::vector<int16_t>{-1, -1, -1}));
    EXPECT_EQ(e[1].holeCount, 1);
    EXPECT_EQ(e[1].throughCount, 0);
    EXPECT_EQ(e[2].holeCount, 3);
    EXPECT_EQ(e[2].throughCount, 1);
    EXPECT_EQ(e[3].holeCount, 1);
    EXPECT_EQ(e[3].throughCount, 1);
}

TEST(HoleCode, NoFitChangesNothingAndFractionalCodesSurvive) {
    JobState job = NewJob();
    EXPECT_EQ(HoleCode(job, 1.0f, -1), 0.0f);  // empty table
    Fill(job.TCodeTable, {{1.2f, 3}, {0.5f, 2.5f}});
    EXPECT_EQ(HoleCode(job, 0.4f, -1), 0.0f);
    EXPECT_EQ(Marks(job.TCodeTable), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(job.TCodeTable.entries[1].holeCount + job.TCodeTable.entries[2].holeCount, 0);
    // Listed out of order: the last-listed fitting entry, not the largest.
    EXPECT_EQ(HoleCode(job, 1.5f, 0), 2.5f);
    EXPECT_EQ(Marks(job.TCodeTable), (std::vector<int16_t>{0, -1}));
}

TEST(HoleCode, CountsGoBeyondSixteenBits) {
    JobState job = NewJob();
    Fill(job.TCodeTable, {{1.0f, 2}});
    job.TCodeTable.entries[1].holeCount = 32767;
    job.TCodeTable.entries[1].throughCount = 32767;
    EXPECT_NO_THROW(HoleCode(job, 1.0f, -1));
    EXPECT_EQ(job.TCodeTable.entries[1].holeCount, 32768);
    EXPECT_EQ(job.TCodeTable.entries[1].throughCount, 32768);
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
