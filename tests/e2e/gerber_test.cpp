// The photoplot files through the real executable: lands, resist openings,
// tracks, fills and the board outline, compared whole, byte for byte.
//
// The boards below put the plot origin at MinX 98 and MaxY 52 and use the
// margin 0.25 mm (250 um), so grid X 98, 99, 100, 101 plot at 250, 504, 758,
// 1012 and grid Y 52, 51, 50 at 250, 504, 758.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/job_files.h"

namespace velmora::test {
namespace {

// D: 0.2 -> 13 (tracks of drawn width 10), 0.3 -> 10 (fills), 0.5 -> 12 (outline);
// 9 and 14 are never chosen. L: drawn 10 -> 1.2 mm -> 11, drawn 14 -> 1.6 mm -> 20.
const std::string kConfig = kNames +
                            ">Z0.25\r\n>A1\r\n>H0 0.8\r\n"
                            ">D0.1 9\r\n>D0.2 13\r\n>D0.3 10\r\n>D0.5 12\r\n>D1.0 14\r\n"
                            ">L0.5 19\r\n>L1.0 11\r\n>L1.5 20\r\n"
                            ">T0.5 1\r\n>T0.8 3\r\n>T1.2 5\r\n>T2.0 7\r\n"
                            ">V041 0.25\r\n>V042 1.2\r\n>V052 1.6\r\n";

TEST(GerberScenario, AllSevenFilesOfASmallBoard) {
    Sandbox box;
    Outputs run = Convert(box, kConfig,
                          {"*** Pitch", "0", "*** Parts", "R1,1,100,50,10,10", "*** ThruHole",
                           "99,50,14,0,8", "*** Hole", "100,51,12", "*** BottomLine",
                           "99,50,100,50,10", "*** BottomFill", "98,52,100,52", "*** TopLine",
                           "100,50,100,51,10", "*** Area", "98,52,100,52", "100,52,100,50"});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;

    // Record 1 (100,50): both lands drawn 10 -> L11. Record 2 (99,50): solder land
    // drawn 14 -> L20, no component land. Record 3 is a hole without land.
    const std::string bottomLands = "D11*G01X758Y758D03*D02*D20*G01X504Y758D03*D02*";
    const std::string topLands = "D11*G01X758Y758D03*D02*";
    EXPECT_EQ(run.r1, kHeader + bottomLands + kStop);
    EXPECT_EQ(run.r2, kHeader + topLands + kStop);
    // The bottom track, then the fill run with its trailer; the top track leaves
    // its file open-ended.
    EXPECT_EQ(run.p1, kHeader + bottomLands + "D13*G01X504Y758*D01*G01X758Y758*D02*" +
                          "D10*G01X250Y250*D01*G01X758Y250*D02*" + kStop);
    EXPECT_EQ(run.p2, kHeader + topLands + "D13*G01X758Y758*D01*G01X758Y504*D02*");
    // (100,50) has no drill size: the default 0.8 of pitch class 0 gives T3;
    // (99,50) drills 0.8 -> T3; (100,51) drills 1.2 -> T5.
    EXPECT_EQ(run.nc, CrLf({"G90", "X0Y0", "T3", "X758Y758M05", "X504Y758M05", "T5", "X758Y504M05",
                            "M02"}));
    EXPECT_EQ(run.drill, kHeader + "D3*G01X758Y758*D03*D02*D3*G01X504Y758*D03*D02*" +
                             "D5*G01X758Y504*D03*D02*" + kStop);
    // The outline is the last section of the file: program stop.
    EXPECT_EQ(run.outline, kHeader + "D12*G01X250Y250*D01*G01X758Y250*D02*" +
                               "D12*G01X758Y250*D01*G01X758Y758*D02*" + kStop);
}

TEST(GerberScenario, MarginIsRoundedHalfToEvenAndMayBeNegative) {
    struct Case {
        const char* zeroPlace;
        const char* flash;
    };
    const Case cases[] = {
        {"0", "X0Y0"},
        {"0.25", "X250Y250"},
        {"0.0625", "X62Y62"},  // 62.5 goes to the even 62
        {"-0.5", "X-500Y-500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zeroPlace);
        Sandbox box;
        Outputs run =
            Convert(box, kConfig + ">Z" + c.zeroPlace + "\r\n", {"*** Parts", "R1,1,98,52,10,0"});
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        const std::string flash = std::string("D11*G01") + c.flash + "D03*D02*";
        EXPECT_EQ(run.r1, kHeader + flash + kStop);
        EXPECT_EQ(run.p1, kHeader + flash);
        EXPECT_EQ(run.r2, kHeader + kStop);
        EXPECT_EQ(run.p2, kHeader);
    }
}

TEST(GerberScenario, LandsWithoutACodeAndLandsThatAreSkipped) {
    Sandbox box;
    // No L entry is as small as 0.3 mm (drawn 7): the flash carries an empty code.
    // A pad with land flag 0 and a negative land size are not flashed.
    Outputs run =
        Convert(box, kConfig + ">V032 0.3\r\n",
                {"*** Parts", "R1,1,98,52,7,-10", "R2,0,99,52,10,10", "R3,1,100,52,0,10"});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.p1, kHeader + "D*G01X250Y250D03*D02*");
    EXPECT_EQ(run.r1, kHeader + "D*G01X250Y250D03*D02*" + kStop);
    EXPECT_EQ(run.p2, kHeader + "D11*G01X758Y250D03*D02*");
    EXPECT_EQ(run.r2, kHeader + "D11*G01X758Y250D03*D02*" + kStop);
}

const std::string kA1 = "D12*G01X250Y250*D01*G01X758Y250*D02*";  // 98,52,100,52
const std::string kA2 = "D12*G01X758Y250*D01*G01X758Y758*D02*";  // 100,52,100,50
const std::string kA3 = "D12*G01X758Y758*D01*G01X250Y250*D02*";  // 100,50,98,52

TEST(Outline, TrailerDependsOnHowTheLastAreaRunEnded) {
    struct Case {
        const char* name;
        std::vector<std::string> layout;
        std::string outline;
    };
    const std::string track = "99,50,100,50,10";
    const Case cases[] = {
        {"last section of the file",
         {"*** BottomLine", track, "*** Area", "98,52,100,52"},
         kHeader + kA1 + kStop},
        {"followed by another section",
         {"*** Area", "98,52,100,52", "*** BottomLine", track},
         kHeader + kA1 + kEnd},
        {"ended by a line that is no head",
         {"*** Area", "98,52,100,52", "*** End", "1,2,3,4"},
         kHeader + kA1 + kEnd},
        // Several runs share one file: one header, the strokes of every run in
        // order, one trailer chosen by the last run.
        {"two runs, the last at the end of the file",
         {"*** Area", "98,52,100,52", "*** BottomLine", track, "*** Area", "100,52,100,50",
          "100,50,98,52"},
         kHeader + kA1 + kA2 + kA3 + kStop},
        {"two runs, the last followed by a section",
         {"*** Area", "98,52,100,52", "*** BottomLine", track, "*** Area", "100,52,100,50",
          "*** TopLine", "100,50,100,51,10"},
         kHeader + kA1 + kA2 + kEnd},
        {"three runs between other sections",
         {"*** Area", "98,52,100,52", "*** Pitch", "0", "*** Area", "100,52,100,50", "*** Parts",
          "*** Area", "100,50,98,52"},
         kHeader + kA1 + kA2 + kA3 + kStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        Outputs run = Convert(box, kConfig, c.layout);
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.outline, c.outline);
    }
}

TEST(Fills, FillRunsEndWithATrailerAndTracksContinueOnTheNextLine) {
    Sandbox box;
    Outputs run = Convert(
        box, kConfig,
        {"*** BottomFill", "98,52,100,52", "*** BottomLine", "99,50,100,50,10", "*** BottomFill",
         "98,52,98,50", "*** TopFill", "98,52,100,52", "*** TopLine", "100,50,100,51,10"});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.p1, kHeader + "D10*G01X250Y250*D01*G01X758Y250*D02*" + kStop +
                          "D13*G01X504Y758*D01*G01X758Y758*D02*" +
                          "D10*G01X250Y250*D01*G01X250Y758*D02*" + kStop);
    EXPECT_EQ(run.p2, kHeader + "D10*G01X250Y250*D01*G01X758Y250*D02*" + kStop +
                          "D13*G01X758Y758*D01*G01X758Y504*D02*");
    EXPECT_EQ(run.outline, "<missing>");
}

TEST(Fills, AFillRunAtTheEndOfTheFileEndsWithProgramStopToo) {
    Sandbox box;
    Outputs run = Convert(box, kConfig, {"*** TopFill", "98,52,100,52", "100,52,100,50"});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.p2, kHeader + "D10*G01X250Y250*D01*G01X758Y250*D02*" +
                          "D10*G01X758Y250*D01*G01X758Y758*D02*" + kStop);
    EXPECT_EQ(run.p1, kHeader);
}

TEST(Sections, LinesOutsideAKnownSectionDrawNothing) {
    Sandbox box;
    Outputs run = Convert(box, kConfig,
                          {"0,0,200,200",  // before the first head
                           "*** Area ",    // a trailing blank: no head
                           "0,60,100,60", "*** BottomLine ", "0,60,100,60,10",
                           "*** BottomFill",  // directly followed by another "***" line
                           "*** TopFill", "98,52,100,52"});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    // The skipped lines take no part in the extent either: the origin stays at (98, 52).
    EXPECT_EQ(run.p2, kHeader + "D10*G01X250Y250*D01*G01X758Y250*D02*" + kStop);
    EXPECT_EQ(run.p1, kHeader);
    EXPECT_EQ(run.outline, "<missing>");
}

TEST(Sections, WithoutDrawingSectionsOnlyTheLandAndDrillFilesAreWritten) {
    Sandbox box;
    Outputs run = Convert(box, kConfig, {});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.p1, kHeader);
    EXPECT_EQ(run.p2, kHeader);
    EXPECT_EQ(run.r1, kHeader + kStop);
    EXPECT_EQ(run.r2, kHeader + kStop);
    EXPECT_EQ(run.nc, CrLf({"G90", "X0Y0", "M02"}));
    EXPECT_EQ(run.drill, kHeader + kStop);
    EXPECT_EQ(run.outline, "<missing>");
    EXPECT_TRUE(box.Read("board_.pas")
                    .starts_with(Cp932Lines(
                        {"*** Message", "ガーバーデータ変換処理　終了", "", "", "出力フォルダ"})));
}

}  // namespace
}  // namespace velmora::test
