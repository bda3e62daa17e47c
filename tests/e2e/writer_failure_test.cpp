// Failures inside the writers, through the real executable: the error report
// names the step entered last, and what was written before stays in place.
//
// Plot origin at MinX 98, MaxY 52 with a 0.25 mm margin: (100,50) plots at
// X758Y758, (99,50) at X504Y758, (98,52) at X250Y250.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/job_files.h"

namespace velmora::test {
namespace {

// Every job here fails before the conversion pass has finished, so nothing
// stands between "*** Message" and the error report.
const Lines kNothingBefore = {};

TEST(WriterFailure, AToolCodeBeyond16BitsStopsTheNcDrillFileUnderHoleCode) {
    Sandbox box;
    Outputs run = Convert(box, kNames + ">Z0.25\r\n>T0.8 3\r\n>T5.0 40000\r\n",
                          {"*** Hole", "98,52,8", "100,50,50", "*** Area", "98,52,100,52"});
    EXPECT_EQ(run.result.exitStatus, 1);
    ExpectErrorReport(run.message, "HoleCode", kNothingBefore);
    // The first hole is in the file; the drill flashes and the outline never came.
    EXPECT_EQ(box.Read("d.nc"), CrLf({"G90", "X0Y0", "T3", "X250Y250M05"}));
    EXPECT_FALSE(box.Exists("d.gbr"));
    EXPECT_FALSE(box.Exists("o.gbr"));
    EXPECT_EQ(box.Read("r1.gbr"), kHeader + kStop);
    EXPECT_EQ(box.Read("p1.gbr"), kHeader);
}

TEST(WriterFailure, APitchClassOutsideTheValueTableStopsATrackUnderPixelToNum) {
    Sandbox box;
    // No L codes: the land lookups never reach the value table and give empty
    // codes. The track's width lookup does reach it and fails.
    Outputs run = Convert(box, kNames + ">Z0.25\r\n>A1\r\n>D0.3 10\r\n>T0.8 3\r\n",
                          {"*** Pitch", "3", "*** ThruHole", "100,50,10,10,8", "99,50,14,0,8",
                           "*** BottomLine", "98,52,100,52,10", "*** Area", "98,52,100,52"});
    EXPECT_EQ(run.result.exitStatus, 1);
    ExpectErrorReport(run.message, "PixelToNum", kNothingBefore);
    const std::string bottom = "D*G01X758Y758D03*D02*D*G01X504Y758D03*D02*";
    const std::string top = "D*G01X758Y758D03*D02*";
    EXPECT_EQ(box.Read("r1.gbr"), kHeader + bottom + kStop);
    EXPECT_EQ(box.Read("r2.gbr"), kHeader + top + kStop);
    EXPECT_EQ(box.Read("p1.gbr"), kHeader + bottom);
    EXPECT_EQ(box.Read("p2.gbr"), kHeader + top);
    EXPECT_EQ(box.Read("d.nc"), CrLf({"G90", "X0Y0", "T3", "X758Y758M05", "X504Y758M05", "M02"}));
    EXPECT_EQ(box.Read("d.gbr"),
              kHeader + "D3*G01X758Y758*D03*D02*D3*G01X504Y758*D03*D02*" + kStop);
    EXPECT_FALSE(box.Exists("o.gbr"));
}

TEST(WriterFailure, AnOutlineFieldThatIsNoNumberStopsTheOutlineUnderPickData) {
    Sandbox box;
    // The extent scan reads 5x as 5; the outline writer wants one whole number.
    Outputs run = Convert(box, kNames + ">Z0.25\r\n>D0.5 12\r\n",
                          {"*** Area", "98,52,100,52", "100,52,100,5x", "100,50,98,52"});
    EXPECT_EQ(run.result.exitStatus, 1);
    ExpectErrorReport(run.message, "PickData", kNothingBefore);
    EXPECT_EQ(box.Read("o.gbr"), kHeader + "D12*G01X250Y250*D01*G01X758Y250*D02*");
}

TEST(WriterFailure, AnOutlineThatCannotBeCreatedFailsUnderOutputBoard) {
    struct Case {
        const char* name;
        std::string outline;    // the F7 line
        const char* mentioned;  // what the description must name
    };
    const Case cases[] = {
        {"a folder that does not exist", ">F7 nowhere/o.gbr\r\n", "nowhere/o.gbr"},
        {"an empty file name", "", "outline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        Outputs run =
            Convert(box, kNamesButOutline + c.outline + ">Z0.25\r\n>D0.3 10\r\n>D0.5 12\r\n",
                    {"*** BottomFill", "98,52,100,52", "*** Area", "98,52,100,52"});
        EXPECT_EQ(run.result.exitStatus, 1);
        std::string description = ExpectErrorReport(run.message, "OutputBoard", kNothingBefore);
        EXPECT_NE(description.find(c.mentioned), std::string::npos) << description;
        // The fill run before it is complete.
        EXPECT_EQ(box.Read("p1.gbr"), kHeader + "D10*G01X250Y250*D01*G01X758Y250*D02*" + kStop);
    }
}

TEST(WriterFailure, AnOutlineRunKeepsItsTrailerWhenALaterSectionFails) {
    Sandbox box;
    // The track has no field 5; the pre-scans read only fields 1 to 4.
    Outputs run =
        Convert(box, kNames, {"*** Area", "98,52,100,52", "*** BottomLine", "98,52,100,52"});
    EXPECT_EQ(run.result.exitStatus, 1);
    EXPECT_EQ(box.Read("o.gbr"), kHeader + "D*G01X0Y0*D01*G01X508Y0*D02*" + kEnd);
    ExpectErrorReport(run.message, "PickData", kNothingBefore);
}

TEST(WriterFailure, AReportQuotingACharacterTheCodePageLacksIsStillComplete) {
    Sandbox box;
    // 0x80 is no character of code page 932; the pad line also lacks fields 4 to 6.
    Outputs run = Convert(box, kNames, {"*** Parts", "R\x80,1,10"});
    EXPECT_EQ(run.result.exitStatus, 1);
    std::string description = ExpectErrorReport(run.message, "PickData", kNothingBefore);
    EXPECT_NE(description.find("R?,1,10"), std::string::npos) << description;
}

TEST(WriterFailure, AnEmptyNameOfAnEarlierWriterFailsUnderThatWritersName) {
    struct Case {
        std::string names;
        const char* step;
    };
    const Case cases[] = {
        {">F1 p1.gbr\r\n>F2 p2.gbr\r\n>F4 r2.gbr\r\n>F5 d.nc\r\n>F6 d.gbr\r\n", "OutputRegst1"},
        {">F1 p1.gbr\r\n>F2 p2.gbr\r\n>F3 r1.gbr\r\n>F4 r2.gbr\r\n>F6 d.gbr\r\n", "OutputHoleH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Sandbox box;
        Outputs run = Convert(box, c.names + ">Z0.25\r\n", {"*** Hole", "98,52,8"});
        EXPECT_EQ(run.result.exitStatus, 1);
        ExpectErrorReport(run.message, c.step, kNothingBefore);
        EXPECT_FALSE(box.Exists("d.gbr"));
    }
}

}  // namespace
}  // namespace velmora::test
