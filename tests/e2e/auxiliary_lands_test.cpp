// Auxiliary lands at track ends through the real executable.
//
// Plot origin at MinX 98, MaxY 52 (fixed by a land-less hole at (98,52)) with a
// 0.25 mm margin: (99,50) plots at X504Y758, (99,51) at X504Y504, (100,50) at
// X758Y758, (100,51) at X758Y504, (101,50) at X1012Y758, (100,49) at X758Y1012.
// Tracks of drawn width 10 use D10 (0.3 mm); their auxiliary strokes use D12
// (0.1 mm), the auxiliary length is the V044 value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/job_files.h"

namespace velmora::test {
namespace {

std::string Config(const std::string& length, const std::string& auxWidth = "0.1",
                   const std::string& auxCode = "12") {
    return kNames + ">Z0.25\r\n>A1\r\n>S1\r\n>D0.1 " + auxCode + "\r\n>D0.3 10\r\n>L1.0 11\r\n" +
           ">V041 0.3\r\n>V042 1.0\r\n>V043 " + auxWidth + "\r\n>V044 " + length + "\r\n";
}

std::string Stroke(const std::string& code, const std::string& from, const std::string& to) {
    return "D" + code + "*G01" + from + "*D01*G01" + to + "*D02*";
}

std::vector<std::string> Layout(std::vector<std::string> lines) {
    lines.insert(lines.begin(), {"*** Hole", "98,52,8"});
    return lines;
}

// Track (99,50)-(99,51) and its auxiliary strokes with length 0.5 mm.
const std::string kTrack = Stroke("10", "X504Y758", "X504Y504");
const std::string kAuxStart = Stroke("12", "X504Y758", "X504Y258");  // at (99,50), towards (99,51)
const std::string kAuxEnd = Stroke("12", "X504Y504", "X504Y1004");   // at (99,51), towards (99,50)
const std::string kLand = "D11*G01X504Y758D03*D02*";                 // land at (99,50)

TEST(AuxiliaryLands, PadTestAndFreeEndTestAreIndependent) {
    struct Case {
        const char* name;
        std::vector<std::string> layout;
        std::string p1;
        std::string p2 = kHeader;
    };
    const Case cases[] = {
        // (99,50) lies on a land and is shared with a second track: the pad test
        // writes, the free-end test counts 2 and writes nothing. The second
        // track's free end (100,50) gets its stroke, its end on the land too.
        {"pad with a second track at the point",
         {"*** Parts", "R1,1,99,50,10,0", "*** BottomLine", "99,50,99,51,10", "100,50,99,50,10"},
         kHeader + kLand + kTrack + kAuxStart + kAuxEnd + Stroke("10", "X758Y758", "X504Y758") +
             Stroke("12", "X758Y758", "X258Y758") + Stroke("12", "X504Y758", "X1004Y758")},
        {"free end without a pad",
         {"*** BottomLine", "99,50,99,51,10"},
         kHeader + kTrack + kAuxStart + kAuxEnd},
        {"free end on a pad: the same stroke twice",
         {"*** Parts", "R1,1,99,50,10,0", "*** BottomLine", "99,50,99,51,10"},
         kHeader + kLand + kTrack + kAuxStart + kAuxStart + kAuxEnd},
        // Neither the no-land flag nor the side of the positive land matters.
        {"pad with only a component land and the no-land flag",
         {"*** Parts", "R1,0,99,50,0,10", "*** BottomLine", "99,50,99,51,10"},
         kHeader + kTrack + kAuxStart + kAuxStart + kAuxEnd},
        {"a hole without land is no pad",
         {"*** Hole", "99,50,8", "*** BottomLine", "99,50,99,51,10"},
         kHeader + kTrack + kAuxStart + kAuxEnd},
        // Track ends of the other side do not count against a free end.
        {"bottom end touching a top track only",
         {"*** BottomLine", "99,50,99,51,10", "*** TopLine", "99,50,100,50,10"},
         kHeader + kTrack + kAuxStart + kAuxEnd,
         kHeader + Stroke("10", "X504Y758", "X758Y758") + Stroke("12", "X504Y758", "X1004Y758") +
             Stroke("12", "X758Y758", "X258Y758")},
        // Both ends of a zero-length track are in the list, so it never has a free
        // end; on a land each of its two calls writes a stroke of zero length.
        {"coinciding ends on a land",
         {"*** Parts", "R1,1,99,50,10,0", "*** BottomLine", "99,50,99,50,10"},
         kHeader + kLand + Stroke("10", "X504Y758", "X504Y758") +
             Stroke("12", "X504Y758", "X504Y758") + Stroke("12", "X504Y758", "X504Y758")},
        {"coinciding ends without a land",
         {"*** BottomLine", "99,50,99,50,10"},
         kHeader + Stroke("10", "X504Y758", "X504Y758")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs run = Convert(Config("0.5"), Layout(c.layout));
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.p1, c.p1);
        EXPECT_EQ(run.p2, c.p2);
    }
}

TEST(AuxiliaryLands, OffsetsFollowTheAxisOrRunAt45Degrees) {
    struct Case {
        const char* length;
        const char* other;      // the other end of the track from (99,50)
        const char* otherPlot;  // its plot coordinates
        const char* fromStart;  // end of the auxiliary stroke at (99,50)
        const char* fromEnd;    // end of the auxiliary stroke at the other end
    };
    const Case cases[] = {
        // 0.35 / 1.4 as 32-bit floats is exactly 0.25: offsets of 250.
        {"0.35", "100,51", "X758Y504", "X754Y508", "X508Y754"},
        {"0.35", "100,49", "X758Y1012", "X754Y1008", "X508Y762"},
        // 1 / 1.4 = 0.714285...: offsets of 714.
        {"1.0", "100,51", "X758Y504", "X1218Y44", "X44Y1218"},
        {"0.25", "101,50", "X1012Y758", "X754Y758", "X762Y758"},
        {"0", "99,51", "X504Y504", "X504Y758", "X504Y504"},
        // A negative length points away from the other end.
        {"-0.5", "99,51", "X504Y504", "X504Y1258", "X504Y4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.length) + " towards " + c.other);
        Outputs run = Convert(Config(c.length),
                              Layout({"*** BottomLine", std::string("99,50,") + c.other + ",10"}));
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.p1, kHeader + Stroke("10", "X504Y758", c.otherPlot) +
                              Stroke("12", "X504Y758", c.fromStart) +
                              Stroke("12", c.otherPlot, c.fromEnd));
    }
}

TEST(AuxiliaryLands, NothingIsWrittenWhenTheAuxiliaryCodeIsZero) {
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::string> lineApertures;  // summary lines of the used D codes
    };
    const Case cases[] = {
        // No D code is as small as 0.05 mm: nothing is chosen, so only D10 is used.
        {"no code fits", Config("0.5", "0.05"), {"D10 :φ 0.300 mm"}},
        // The fitting entry has code 0: it is marked used, yet nothing is drawn.
        {"the fitting code is 0", Config("0.5", "0.1", "0"), {"D0 :φ 0.100 mm", "D10 :φ 0.300 mm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs run = Convert(
            c.config, Layout({"*** Parts", "R1,1,99,50,10,0", "*** BottomLine", "99,50,99,51,10"}));
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(run.p1, kHeader + kLand + kTrack);
        std::vector<std::string> block = {"(丸アパーチャ　ライン)", "----------------------"};
        block.insert(block.end(), c.lineApertures.begin(), c.lineApertures.end());
        block.push_back("");
        block.push_back("使用Ｄコード");
        EXPECT_NE(run.message.find(Cp932Lines(block)), std::string::npos) << run.message;
    }
}

TEST(AuxiliaryLands, AnOffsetIsWorkedOutOnlyForAStrokeThatIsDue) {
    // 5,000,000 mm cannot be an offset in micrometres (32 bits).
    const std::string tooLong = Config("5e6");
    // Two equal tracks: neither end is free and no end lies on a land.
    Outputs none = Convert(tooLong, Layout({"*** BottomLine", "99,50,99,51,10", "99,50,99,51,10"}));
    EXPECT_EQ(none.result.exitStatus, 0) << none.message;
    EXPECT_EQ(none.p1, kHeader + kTrack + kTrack);
    // One track: its start is a free end, so the stroke is due and cannot be drawn.
    Outputs due = Convert(tooLong, Layout({"*** BottomLine", "99,50,99,51,10"}));
    EXPECT_EQ(due.result.exitStatus, 1);
    EXPECT_EQ(due.p1, kHeader + kTrack);
    EXPECT_TRUE(due.message.ends_with(Cp932Lines({"LineCode", ""}) + Cp932Lines(Banner())))
        << due.message;
}

TEST(AuxiliaryLands, SwitchedOffTracksGetTheirStrokeOnly) {
    Outputs run =
        Convert(Config("0.5") + ">S0\r\n",
                Layout({"*** Parts", "R1,1,99,50,10,0", "*** BottomLine", "99,50,99,51,10"}));
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    EXPECT_EQ(run.p1, kHeader + kLand + kTrack);
    // The auxiliary aperture is never looked up.
    EXPECT_EQ(run.message.find(Cp932("D12 :φ")), std::string::npos) << run.message;
}

}  // namespace
}  // namespace velmora::test
