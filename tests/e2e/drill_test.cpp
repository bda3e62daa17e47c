// The NC drill file and the drill flashes through the real executable.
//
// Plot origin at MinX 98, MaxY 52 with a 0.25 mm margin: (100,50) plots at
// X758Y758, (99,50) at X504Y758, (100,51) at X758Y504, (98,52) at X250Y250.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/job_files.h"

namespace velmora::test {
namespace {

const std::string kBase = kNames + ">Z0.25\r\n";
// 0.8 mm -> T3, 1.2 mm -> T5; nothing fits below 0.5 mm.
const std::string kTools = ">T0.5 1\r\n>T0.8 3\r\n>T1.2 5\r\n";

// Three holes without lands at the positions of the header comment; the fill
// stroke only fixes the plot origin.
std::vector<std::string> Holes(int first, int second, int third) {
    return {"*** Hole",
            "100,50," + std::to_string(first),
            "99,50," + std::to_string(second),
            "100,51," + std::to_string(third),
            "*** BottomFill",
            "98,52,98,52"};
}

TEST(NcDrill, HeadTextStandsOnItsOwnLineOnlyInMode2) {
    struct Case {
        const char* name;
        std::string config;
        std::string head;
    };
    const Case cases[] = {
        {"no head text", "", ""},
        {"text and mode 2", ">I0 %\r\n>I2\r\n", "%\r\n"},
        {"mode before the text, text trimmed", ">I2\r\n>I1   M48 head  \r\n", "M48 head\r\n"},
        {"text without mode 2 runs into G90", ">I0 %\r\n", "%"},
        {"mode 3 is not 2", ">I0 %\r\n>I3\r\n", "%"},
        {"a later text replaces an earlier one", ">I0 first\r\n>I2\r\n>I0 second\r\n",
         "second\r\n"},
        {"mode 2 without text writes nothing", ">I2\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs run = Convert(kBase + kTools + c.config, Holes(8, 8, 12));
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.nc, c.head + CrLf({"G90", "X0Y0", "T3", "X758Y758M05", "X504Y758M05", "T5",
                                         "X758Y504M05", "M02"}));
        EXPECT_EQ(run.drill, kHeader + "D3*G01X758Y758*D03*D02*D3*G01X504Y758*D03*D02*" +
                                 "D5*G01X758Y504*D03*D02*" + kStop);
    }
}

TEST(NcDrill, ToolLinesAtEveryChangeOfTheRoundedCode) {
    struct Case {
        const char* name;
        std::string tools;
        int first, second, third;
        std::vector<std::string> nc;
        std::string flashes;
    };
    const Case cases[] = {
        {"back to an earlier tool",
         kTools,
         8,
         12,
         8,
         {"G90", "X0Y0", "T3", "X758Y758M05", "T5", "X504Y758M05", "T3", "X758Y504M05", "M02"},
         "D3*G01X758Y758*D03*D02*D5*G01X504Y758*D03*D02*D3*G01X758Y504*D03*D02*"},
        // 0.4 mm fits no tool: code 0, which needs no T line before the first hole
        // but gives T0 after another tool.
        {"code 0 first and after a tool",
         kTools,
         4,
         8,
         4,
         {"G90", "X0Y0", "X758Y758M05", "T3", "X504Y758M05", "T0", "X758Y504M05", "M02"},
         "D0*G01X758Y758*D03*D02*D3*G01X504Y758*D03*D02*D0*G01X758Y504*D03*D02*"},
        {"no tools at all",
         "",
         8,
         12,
         8,
         {"G90", "X0Y0", "X758Y758M05", "X504Y758M05", "X758Y504M05", "M02"},
         "D0*G01X758Y758*D03*D02*D0*G01X504Y758*D03*D02*D0*G01X758Y504*D03*D02*"},
        // Fractional codes: the T line rounds halves to even, the flash keeps the
        // fraction and drops the 0 before the point.
        {"fractional codes",
         ">T0.8 2.5\r\n>T1.2 0.5\r\n>T2.0 3.5\r\n",
         8,
         12,
         20,
         {"G90", "X0Y0", "T2", "X758Y758M05", "T0", "X504Y758M05", "T4", "X758Y504M05", "M02"},
         "D2.5*G01X758Y758*D03*D02*D.5*G01X504Y758*D03*D02*D3.5*G01X758Y504*D03*D02*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs run = Convert(kBase + c.tools, Holes(c.first, c.second, c.third));
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.nc, CrLf(c.nc));
        EXPECT_EQ(run.drill, kHeader + c.flashes + kStop);
    }
}

TEST(NcDrill, HolesWithoutDrillSizeUseThePitchDefaultAndCountAsNonThrough) {
    Outputs run = Convert(kBase + kTools + ">H0 0.5\r\n>H1 1.2\r\n>H2 0.8\r\n",
                          {"*** Pitch", "1", "*** Parts", "R1,1,100,50,10,10",  // no drill size
                           "*** ThruHole", "99,50,10,10,0",    // through, but no drill size
                           "100,51,10,10,12",                  // through, 1.2 mm
                           "*** JumperHole", "98,52,10,10"});  // no drill size
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.nc, CrLf({"G90", "X0Y0", "T5", "X758Y758M05", "X504Y758M05", "X758Y504M05",
                            "X250Y250M05", "M02"}));
    EXPECT_EQ(run.drill, kHeader + "D5*G01X758Y758*D03*D02*D5*G01X504Y758*D03*D02*" +
                             "D5*G01X758Y504*D03*D02*D5*G01X250Y250*D03*D02*" + kStop);
    // Three holes took the default and one was drilled through, each counted by
    // both drill writers and halved in the summary.
    const std::string nonThrough =
        Cp932Lines({"使用Ｔコード(ノンスルーホール)", "------------------------------",
                    "T5 :φ 1.200 mm  3個所", "", "使用Ｔコード(スルーホール)",
                    "--------------------------", "T5 :φ 1.200 mm  1個所", ""});
    const std::string& message = run.message;
    std::size_t first = message.find(nonThrough);
    ASSERT_NE(first, std::string::npos) << message;
    EXPECT_NE(message.find(nonThrough, first + 1), std::string::npos) << message;
}

TEST(NcDrill, MergedPositionsAreDrilledOnceWithTheLargestDrill) {
    // A pad and a through hole at one position, a land-less hole whose drill is
    // replaced by a larger one: two holes in table order.
    Outputs run = Convert(kBase + kTools,
                          {"*** Hole", "99,50,8", "*** Parts", "R1,1,100,50,10,10", "*** ThruHole",
                           "100,50,14,14,8", "99,50,10,10,12", "*** BottomFill", "98,52,98,52"});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.nc, CrLf({"G90", "X0Y0", "T5", "X504Y758M05", "T3", "X758Y758M05", "M02"}));
    EXPECT_EQ(run.drill, kHeader + "D5*G01X504Y758*D03*D02*D3*G01X758Y758*D03*D02*" + kStop);
}

}  // namespace
}  // namespace velmora::test
