// The pieces of the fab-ready copies: reading back the job's own files,
// numbering apertures and tools, and the texts of the extended formats.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/workers.h"
#include "fab/checks.h"
#include "fab/finds.h"
#include "fab/numbering.h"
#include "fab/package.h"
#include "fab/preview.h"
#include "fab/translation.h"
#include "fab/writers.h"
#include "support/config_lines.h"
#include "support/plot_reader.h"
#include "support/temp_dir.h"

namespace velmora::fab {
namespace {

// A copy's text whole, as WriteGerber streams it.
std::string GerberText(const Layer& layer) {
    std::string text;
    TextOut out([&](std::string_view piece) { text += piece; });
    WriteGerber(layer, out);
    return text;
}

// The SVG alone, as BoardPicture::Write streams it alongside the page.
std::string SvgOf(BoardPicture&& picture, const std::string& title, int threads = 1) {
    std::string text;
    Workers workers(threads);
    picture.Write(
        workers, [&](std::string_view piece) { text += piece; }, [](std::string_view) {}, title, 0,
        0);
    return text;
}

// The two points of a flash or stroke, to compare in one go.
template <typename Op>
std::vector<int32_t> Ends(const Op& op) {
    return {op.x1, op.y1, op.x2, op.y2};
}

TEST(ReadPlotText, ReadsEveryBlockGroupTheWritersMake) {
    // Land flash, drill flash, stroke, a "D*" stroke and a fill trailer in the middle.
    std::string text =
        "G71*G90*D02*D11*G01X758Y758D03*D02*D3*G01X504Y-758*D03*D02*"
        "D10.5*G01X250Y250*D01*G01X758Y250*D02*G01X0Y0*M00*\r\n"
        "D*G01X1Y2*D01*G01X3Y4*D02*G01X0Y0*M02*\r\n";
    std::vector<PlotOp> ops = ReadPlotText(text, "f");
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_TRUE(ops[0].flash);
    EXPECT_EQ(ops[0].code, "11");
    EXPECT_EQ(ops[0].x1, 758);
    EXPECT_TRUE(ops[1].flash);
    EXPECT_EQ(ops[1].code, "3");
    EXPECT_EQ(ops[1].y1, -758);
    EXPECT_FALSE(ops[2].flash);
    EXPECT_EQ(ops[2].code, "10.5");
    EXPECT_EQ(Ends(ops[2]), (std::vector<int32_t>{250, 250, 758, 250}));
    EXPECT_EQ(ops[3].code, "");
    EXPECT_EQ(ops[3].y2, 4);
}

TEST(ReadPlotText, AnEmptyFileAndAnOpenEndedPatternFileHoldNothingOrTheirFlashes) {
    EXPECT_TRUE(ReadPlotText("G71*G90*D02*", "f").empty());
    EXPECT_TRUE(ReadPlotText("G71*G90*D02*G01X0Y0*M00*\r\n", "f").empty());
    EXPECT_EQ(ReadPlotText("G71*G90*D02*D20*G01X1Y1D03*D02*", "f").size(), 1u);
}

TEST(ReadPlotText, TextThatNoWriterMakesIsAFailure) {
    const char* const bad[] = {
        "",                                             // no header
        "G71*G90*",                                     // header cut short
        "G71*G90*D02*D11*G01X1Y1D03*",                  // flash without its D02
        "G71*G90*D02*D11*G01X1Y1D03*D02",               // last block without "*"
        "G71*G90*D02*D11*G01X1Y1*D02*",                 // neither D01 nor D03
        "G71*G90*D02*D11*G01X1Y1*D01*G01X2Y2D03*D02*",  // stroke end with a flash
        "G71*G90*D02*%ADD10C,0.3*%",                    // an extended Gerber block
        "G71*G90*D02*D11*G01X1.5Y1D03*D02*",            // a coordinate with a point
        "G71*G90*D02*G01X0Y0*M30*",                     // no such trailer
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ReadPlotText(text, "f"), JobFailure);
    }
}

// Numbers at the edges of what a group may hold read as the writers meant
// them, whether the common groups' quick reading takes them or leaves them to
// the block-by-block reading; a failure counts the blocks of every group before.
TEST(ReadPlotText, GroupsAtTheEdgesReadAsTheyAreWritten) {
    struct Case {
        const char* name;
        std::string group;  // after the header
        std::string code;
        std::vector<int32_t> ends;  // x1, y1, x2, y2
    };
    const Case cases[] = {
        {"a code of ten digits", "D1234567890*G01X1Y2D03*D02*", "1234567890", {1, 2, 0, 0}},
        {"a code of eleven digits", "D12345678901*G01X1Y2D03*D02*", "12345678901", {1, 2, 0, 0}},
        {"a code that is not a number", "D10.5*G01X1Y2*D03*D02*", "10.5", {1, 2, 0, 0}},
        {"the widest coordinates",
         "D7*G01X2147483647Y-2147483648*D01*G01X-2147483648Y0*D02*",
         "7",
         {INT32_MAX, INT32_MIN, INT32_MIN, 0}},
        {"leading zeros past ten digits", "D7*G01X000000000012Y-0*D03*D02*", "7", {12, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlotOp> ops = ReadPlotText("G71*G90*D02*" + c.group, "f");
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].code, c.code);
        EXPECT_EQ(Ends(ops[0]), c.ends);
    }
    struct Bad {
        std::string text;
        std::string failure;
    };
    const std::string groups =
        "G71*G90*D02*D11*G01X1Y1D03*D02*D3*G01X5Y5*D03*D02*"
        "D4*G01X1Y1*D01*G01X2Y2*D02*";  // blocks 1 to 15
    const Bad bad[] = {
        {groups + "D9*G01X1Y1*D05*",
         "cannot read back f: block 18 is \"D05\" where D01 or D03 should stand"},
        {groups + "D9*G01X2147483648Y1D03*D02*",
         "cannot read back f: block 17 \"G01X2147483648Y1D03\" is not a move"},
        {groups + "D9*G01X+1Y1D03*D02*",
         "cannot read back f: block 17 \"G01X+1Y1D03\" is not a move"},
        {groups + "D9*G01X-Y1D03*D02*",
         "cannot read back f: block 17 \"G01X-Y1D03\" is not a move"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        try {
            ReadPlotText(b.text, "f");
            ADD_FAILURE() << "read without a failure";
        } catch (const JobFailure& failure) {
            EXPECT_EQ(failure.Description(), b.failure);
        }
    }
}

TEST(ReadDrillText, TakesHolesWithTheToolInForceAfterEitherKindOfHead) {
    std::string body =
        "G90\r\nX0Y0\r\nT3\r\nX758Y758M05\r\nX504Y758M05\r\nT5\r\nX-1Y0M05\r\nM02\r\n";
    struct Case {
        std::string text;
        std::string head;
        bool ownLine;
    };
    const Case cases[] = {
        {body, "", false},
        {"%\r\n" + body, "%", true},
        {"%" + body, "%", false},
    };
    for (const Case& c : cases) {
        std::vector<DrillLine> holes = ReadDrillText(c.text, c.head, c.ownLine, "d");
        ASSERT_EQ(holes.size(), 3u);
        EXPECT_EQ(holes[0].tool, 3);
        EXPECT_EQ(holes[1].x, 504);
        EXPECT_EQ(holes[2].tool, 5);
        EXPECT_EQ(holes[2].x, -1);
    }
    EXPECT_TRUE(ReadDrillText("G90\r\nX0Y0\r\nM02\r\n", "", false, "d").empty());
    EXPECT_THROW(ReadDrillText(body, "%", true, "d"), JobFailure);
    EXPECT_THROW(ReadDrillText("G90\r\nX0Y0\r\nX1Y1\r\nM02\r\n", "", false, "d"), JobFailure);
    EXPECT_THROW(ReadDrillText("G90\r\nX0Y0\r\nM02", "", false, "d"), JobFailure);
}

TEST(NumberCodes, KeepsWhatCanStandAndGivesTheRestFreeNumbers) {
    // In first-use order: kept 12, 2 below the range, a fraction, 12 again
    // with another size, a negative code, 11, which is kept even though it
    // comes after the codes that need a free number, and 12 with its size but
    // another aperture function.
    std::vector<CodeUse> uses = {{"12", 0.3f, "Conductor"}, {"2", 0.8f, ""},  {"10.5", 0.4f, ""},
                                 {"12", 1.2f, ""},          {"-3", 0.5f, ""}, {"11", 1.6f, ""},
                                 {"12", 0.3f, "ViaPad"}};
    std::vector<Numbered> got = NumberCodes(uses, 10, 2147483647, "");
    std::vector<int32_t> numbers;
    for (const Numbered& n : got) numbers.push_back(n.number);
    EXPECT_EQ(numbers, (std::vector<int32_t>{12, 10, 13, 14, 15, 11, 16}));
    EXPECT_EQ(got[0].reason, "");
    EXPECT_EQ(got[1].reason, "it lies below 10");
    EXPECT_EQ(got[2].reason, "it has a fraction");
    EXPECT_EQ(got[3].reason, "it stands for another size earlier in this file");
    EXPECT_EQ(got[4].reason, "it is negative");
    EXPECT_EQ(got[5].reason, "");
    EXPECT_EQ(got[6].reason, "it stands for another aperture function earlier in this file");
}

TEST(NumberCodes, ToolsAndTheDrillMap) {
    // Excellon tools 1 to 99: 0 and 120 cannot stand.
    std::vector<Numbered> tools =
        NumberCodes({{"0", 0.8f, ""}, {"120", 1.0f, ""}, {"1", 3.2f, ""}}, 1, 99, "");
    EXPECT_EQ(tools[0].number, 2);
    EXPECT_EQ(tools[0].reason, "it lies below 1");
    EXPECT_EQ(tools[1].number, 3);
    EXPECT_EQ(tools[1].reason, "it lies above 99");
    EXPECT_EQ(tools[2].number, 1);
    // Flashed drill tools are renumbered whatever they are.
    std::vector<Numbered> map =
        NumberCodes({{"12", 0.8f, ""}, {"3", 1.0f, ""}}, 10, 2147483647, "tool");
    EXPECT_EQ(map[0].number, 10);
    EXPECT_EQ(map[1].number, 11);
    EXPECT_EQ(map[0].reason, "tool");
    // More uses than numbers.
    EXPECT_THROW(NumberCodes({{"1", 1, ""}, {"2", 2, ""}, {"3", 3, ""}}, 1, 2, ""), JobFailure);
}

Layer SmallLayer() {
    Layer layer;
    layer.role = LayerRole::CopperBottom;
    layer.title = "copper";
    layer.sourceName = "p*1.gbr";
    layer.fabName = "b.gbl";
    layer.present = true;
    layer.fileFunction = "Copper,L2,Bot";
    layer.polarity = "Positive";
    layer.apertures = {{"D20", 1.6f, 20, "", "ComponentPad"},
                       {"D2", 0.25f, 10, "it lies below 10", "Conductor"},
                       {"D21", 1.8f, 21, "", ""}};
    layer.draws = {
        {true, 0, 758, 758, 0, 0}, {false, 1, 250, -250, 758, 250}, {false, 1, 0, 0, 1, 1}};
    return layer;
}

// A copy that cannot be written is refused before any file: the first
// coordinate beyond 4.6 (9999.999 mm either way), in the order of the draws,
// is the one named.
TEST(CheckGerberRange, NamesTheFirstCoordinateBeyondTheFormat) {
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        std::string failure;  // empty: the layer fits
    };
    const std::vector<Draw> edges = {{false, 0, -9999999, 9999999, 9999999, -9999999},
                                     {true, 1, 9999999, -9999999, 0, 0}};
    const Case cases[] = {
        {"no draw", {}, ""},
        {"at the format's edges", edges, ""},
        {"a stroke's far end beyond, between draws that fit",
         {edges[0], {false, 0, 0, 0, 10000000, 5}, edges[1]},
         "the coordinate 10000.000 mm of board-cu-top.gbr does not fit the 4.6 format of "
         "board.gtl"},
        {"two beyond: the first is named",
         {{true, 0, 5, -10000000, 0, 0}, {false, 0, 20000000, 0, 0, 0}},
         "the coordinate -10000.000 mm of board-cu-top.gbr does not fit the 4.6 format of "
         "board.gtl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer;
        layer.sourceName = "board-cu-top.gbr";
        layer.fabName = "board.gtl";
        for (const Draw& d : c.draws) layer.draws.push_back(d);
        if (c.failure.empty()) {
            EXPECT_NO_THROW(CheckGerberRange(layer));
            continue;
        }
        try {
            CheckGerberRange(layer);
            ADD_FAILURE() << "a coordinate beyond the format was let through";
        } catch (const JobFailure& failure) {
            EXPECT_EQ(failure.Description(), c.failure);
        }
    }
}

// The list gives back `all` in order, whole and part by part, each part
// knowing what came before it.
void ExpectDraws(const DrawList& list, const std::vector<Draw>& all) {
    ASSERT_EQ(list.size(), all.size());
    std::size_t n = 0;
    for (const Draw& d : list) {
        ASSERT_LT(n, all.size());
        const Draw& want = all[n++];
        EXPECT_EQ(d.flash, want.flash) << n;
        EXPECT_EQ(d.aperture, want.aperture) << n;
        EXPECT_EQ(Ends(d), Ends(want)) << n;
    }
    EXPECT_EQ(n, all.size());
    n = 0;
    for (std::size_t part = 0; part < list.Parts(); ++part) {
        const DrawList::Part p = list.PartAt(part);
        EXPECT_EQ(p.before, n) << part;
        EXPECT_EQ(p.previousAperture, n == 0 ? SIZE_MAX : all[n - 1].aperture) << part;
        std::size_t inPart = 0;
        for (const Draw& d : p) {
            ASSERT_LT(n, all.size());
            const Draw& want = all[n++];
            ++inPart;
            EXPECT_EQ(d.aperture, want.aperture) << n;
            EXPECT_EQ(Ends(d), Ends(want)) << n;
        }
        EXPECT_GT(inPart, 0u) << part;
    }
    EXPECT_EQ(n, all.size());
}

// Enough wide draws to fill several blocks, with apertures whose heads have
// every low bit pattern.
std::vector<Draw> WideDraws(int count) {
    std::vector<Draw> all;
    for (int n = 0; n < count; ++n) {
        const Draw d{n % 3 == 0,
                     static_cast<std::size_t>(n % 300),
                     n % 2 ? INT32_MIN + n : INT32_MAX - n,
                     -n * 977,
                     n * 31337,
                     INT32_MIN / 3 + n};
        all.push_back(n % 3 == 0 ? Draw{true, d.aperture, d.x1, d.y1, 0, 0} : d);
    }
    return all;
}

TEST(DrawList, GivesBackEveryDrawInOrderWhateverItsCoordinates) {
    const std::vector<Draw> draws = {
        {true, 0, 0, 0, 0, 0},
        {false, 3, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},  // the widest jumps both ways
        {true, 70000, -1, 1, 0, 0},
        {false, 1, 63, -64, 64, -65},  // around one byte of difference
        {false, 1, 8191, -8192, 8192, -8193},
        {true, 2, INT32_MAX, INT32_MAX, 0, 0},
    };
    DrawList list;
    std::vector<Draw> all = draws;
    for (const Draw& d : WideDraws(20000)) all.push_back(d);
    for (const Draw& d : all) list.push_back(d);
    ASSERT_GT(list.Parts(), 2u);
    ExpectDraws(list, all);
    EXPECT_TRUE(DrawList().empty());
    EXPECT_EQ(DrawList().begin(), DrawList().end());
    EXPECT_EQ(DrawList().Parts(), 1u);
    EXPECT_EQ(DrawList().PartAt(0).begin(), DrawList().PartAt(0).end());
}

// As the conversion pass puts together what its blocks drew: parts of every
// size appended, some trimmed, an empty one among them, and draws pushed
// between and after them.
TEST(DrawList, PartsAppendedWalkAsTheSameDrawsPushedOneByOne) {
    const std::vector<Draw> all = WideDraws(30000);
    const std::size_t cuts[] = {0, 3, 3, 4, 11, 9000, 9001, 21000, 29990, 30000};
    DrawList list;
    for (std::size_t c = 0; c + 1 < std::size(cuts); ++c) {
        DrawList part;
        for (std::size_t n = cuts[c]; n < cuts[c + 1]; ++n) part.push_back(all[n]);
        if (c % 2) part.Trim();
        if (c % 3 == 0 && !part.empty()) {
            // The first draw of this part pushed on the list itself.
            DrawList rest;
            for (std::size_t n = cuts[c] + 1; n < cuts[c + 1]; ++n) rest.push_back(all[n]);
            list.push_back(all[cuts[c]]);
            part = std::move(rest);
        }
        list.Append(std::move(part));
        EXPECT_TRUE(part.empty());
    }
    ASSERT_GT(list.Parts(), 2u);
    ExpectDraws(list, all);
    DrawList whole;
    for (const Draw& d : all) whole.push_back(d);
    EXPECT_EQ(list.Lowest(), whole.Lowest());
    EXPECT_EQ(list.Highest(), whole.Highest());
}

TEST(GerberText, DefinesTheAperturesAndKeepsCoordinatesAndExposures) {
    EXPECT_EQ(GerberText(SmallLayer()),
              "G04 Velmora 1.21 fab-ready copy*\r\n"
              "G04 copper, from p_1.gbr*\r\n"
              "%TF.GenerationSoftware,Velmora,Velmora,1.21*%\r\n"
              "%TF.SameCoordinates*%\r\n"
              "%TF.FileFunction,Copper,L2,Bot*%\r\n"
              "%TF.FilePolarity,Positive*%\r\n"
              "%FSLAX46Y46*%\r\n%MOMM*%\r\n%LPD*%\r\n"
              // Each function is set before the apertures it covers, and
              // taken off for one without.
              "%TA.AperFunction,Conductor*%\r\n%ADD10C,0.250*%\r\n"
              "%TA.AperFunction,ComponentPad*%\r\n%ADD20C,1.600*%\r\n"
              "%TD.AperFunction*%\r\n%ADD21C,1.800*%\r\n"
              "G01*\r\n"
              "D20*\r\nX758000Y758000D03*\r\n"
              "D10*\r\nX250000Y-250000D02*\r\nX758000Y250000D01*\r\n"
              "X0Y0D02*\r\nX1000Y1000D01*\r\n"
              "M02*\r\n");
}

TEST(GerberText, APartSelectsItsApertureOnlyWhenItChangesThere) {
    // Flashes at x = n µm; where the second part begins is found with one
    // aperture throughout (a head of one byte for either aperture, so the
    // parts fall alike), then the aperture changes exactly there or one draw later.
    auto layerOf = [](std::size_t change) {
        Layer layer = SmallLayer();
        layer.draws = {};
        for (int32_t n = 0; n < 100000; ++n)
            layer.draws.push_back(
                {true, static_cast<std::size_t>(n) < change ? 0u : 1u, n, 0, 0, 0});
        return layer;
    };
    const Layer oneAperture = layerOf(SIZE_MAX);
    ASSERT_GT(GerberParts(oneAperture), 2u);
    const std::size_t boundary = oneAperture.draws.PartAt(1).before;
    ASSERT_GT(boundary, 0u);
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t found = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++found;
        return found;
    };
    for (std::size_t change : {SIZE_MAX, boundary, boundary + 1}) {
        const Layer layer = layerOf(change);
        ASSERT_EQ(GerberParts(layer), GerberParts(oneAperture));
        std::string joined;
        for (std::size_t part = 0; part < GerberParts(layer); ++part)
            WriteGerberPart(layer, part, joined);
        // D20 is aperture 0, D10 aperture 1 (SmallLayer's numbers).
        EXPECT_EQ(count(joined, "\nD20*\r\n"), 1u) << change;
        EXPECT_EQ(count(joined, "\nD10*\r\n"), change == SIZE_MAX ? 0u : 1u) << change;
        EXPECT_EQ(count(joined, "D03*\r\n"), 100000u) << change;
        EXPECT_EQ(count(joined, "M02*\r\n"), 1u) << change;
        EXPECT_TRUE(joined.ends_with("X99999000Y0D03*\r\nM02*\r\n")) << change;
        if (change != SIZE_MAX) {
            const std::string last = "X" + std::to_string(change - 1) + "000Y0D03*\r\n";
            EXPECT_NE(joined.find(last + "D10*\r\nX" + std::to_string(change) + "000Y0D03*"),
                      std::string::npos)
                << change;
        }
        EXPECT_EQ(joined, GerberText(layer)) << change;
    }
}

TEST(GerberText, ACoordinateBeyondTheFormatIsAFailure) {
    Layer layer = SmallLayer();
    layer.draws = {{true, 0, 9999999, 758, 0, 0}, {false, 1, 0, 0, 1, -9999999}};
    EXPECT_NO_THROW(GerberText(layer));
    layer.draws = {{true, 0, 10000000, 758, 0, 0}};
    EXPECT_THROW(GerberText(layer), JobFailure);
    layer.draws = {{false, 1, 0, 0, 1, -10000000}};
    EXPECT_THROW(GerberText(layer), JobFailure);
}

std::vector<std::string> Texts(const std::vector<Finding>& findings) {
    std::vector<std::string> texts;
    for (const Finding& f : findings) texts.push_back(f.text);
    return texts;
}

TEST(PreviewSvg, IsSizedToTheDrawingAndFlipsTheYAxis) {
    Layer layer = SmallLayer();
    layer.draws = {{true, 0, 10000, 20000, 0, 0}};  // a 1.6 mm land at (10, 20) mm
    std::string svg = SvgOf(BoardPicture({&layer}, {}, {}), "t");
    // Land radius 0.8 mm (plus 1 um) and a border of 1 mm on every side.
    EXPECT_NE(
        svg.find("width=\"3.602mm\" height=\"3.602mm\" viewBox=\"8.199 -21.801 3.602 3.602\""),
        std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<g stroke=\"none\">\n<circle cx=\"10\" cy=\"-20\" r=\"0.8\"/>\n</g>"),
              std::string::npos)
        << svg;
}

TEST(PreviewSvg, HolesStandInAGroupPerDrillOfItsOwnColourAndThePageListsTheDrills) {
    // Holes of T1 and T3 interleaved, T2 unused; a second file's drill takes
    // the fourth colour, after the first file's three drills.
    DrillFile plated, nonPlated;
    plated.plated = true;
    plated.fabName = "p.drl";
    plated.tools = {{"T1", 0.8f, 1, "", ""}, {"T2", 1.0f, 2, "", ""}, {"T3", 0.6f, 3, "", ""}};
    plated.holes = {{0, 1000, 1000}, {2, 2000, 0}, {0, 3000, 0}};
    nonPlated.fabName = "n.drl";
    nonPlated.tools = {{"T5", 3.2f, 4, "", ""}};
    nonPlated.holes = {{0, 5000, 5000}};
    std::string svg, page;
    Workers workers(1);
    BoardPicture({}, {&plated, &nonPlated}, {})
        .Write(
            workers, [&](std::string_view piece) { svg += piece; },
            [&](std::string_view piece) { page += piece; }, "t", 0, 0);
    const std::string groups =
        "<g id=\"p.drl\">\n"
        "<g fill=\"#101010\">\n<circle cx=\"1\" cy=\"-1\" r=\"0.4\"/>\n"
        "<circle cx=\"3\" cy=\"0\" r=\"0.4\"/>\n</g>\n"
        "<g fill=\"#ff9f1c\">\n<circle cx=\"2\" cy=\"0\" r=\"0.3\"/>\n</g>\n</g>\n"
        "<g id=\"n.drl\" stroke=\"#f4f4f4\" stroke-width=\"0.1\">\n"
        "<g fill=\"#9b5de5\">\n<circle cx=\"5\" cy=\"-5\" r=\"1.6\"/>\n</g>\n</g>\n";
    EXPECT_NE(svg.find(groups), std::string::npos) << svg;
    EXPECT_NE(page.find(groups), std::string::npos);
    // The legend: the drills with holes, each with the colour it is drawn in.
    EXPECT_NE(page.find("<tr data-file=\"p.drl\" data-tool=\"T1\"><td><span class=\"swatch hole\" "
                        "style=\"background:#101010\"></span></td><td>0.800</td><td>plated</td>"
                        "<td>2</td><td class=\"file\" title=\"p.drl\">T1</td></tr>\n"
                        "<tr data-file=\"p.drl\" data-tool=\"T3\"><td><span class=\"swatch hole\" "
                        "style=\"background:#ff9f1c\"></span></td><td>0.600</td><td>plated</td>"
                        "<td>1</td><td class=\"file\" title=\"p.drl\">T3</td></tr>\n"
                        "<tr data-file=\"n.drl\" data-tool=\"T4\"><td><span class=\"swatch hole "
                        "rim\" style=\"background:#9b5de5\"></span></td><td>3.200</td>"
                        "<td>non-plated</td><td>1</td><td class=\"file\" title=\"n.drl\">T4</td>"
                        "</tr>\n</table>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("data-tool=\"T2\""), std::string::npos);
}

TEST(PreviewSvg, StrokesAreUnfilledPathsOfOneApertureInTheirShortestForm) {
    Layer layer = SmallLayer();
    layer.draws = {
        {false, 1, 1000, 2000, 1000, 5500},  // vertical: 0.25 mm wide
        {false, 1, 10, 20, 30, -40},         // slanted, in the same path
        {false, 2, -250, 7, 3125, 7},        // horizontal, 1.8 mm wide: a path of its own
        {true, 0, 758, 758, 0, 0},           // a land between strokes
        {false, 1, 500, 500, 500, 500},      // a point, drawn as a dot
    };
    std::string svg = SvgOf(BoardPicture({&layer}, {}, {}), "t");
    EXPECT_NE(svg.find("stroke-linecap=\"round\" opacity=\"0.85\">\n"
                       "<g fill=\"none\">\n"
                       "<path stroke-width=\"0.250\" d=\"M1 -2V-5.5M0.01 -0.02L0.03 0.04\"/>\n"
                       "<path stroke-width=\"1.800\" d=\"M-0.25 -0.007H3.125\"/>\n"
                       "</g>\n<g stroke=\"none\">\n"
                       "<circle cx=\"0.758\" cy=\"-0.758\" r=\"0.8\"/>\n"
                       "</g>\n<g fill=\"none\">\n"
                       "<path stroke-width=\"0.250\" d=\"M0.5 -0.5L0.5 -0.5\"/>\n"
                       "</g>\n</g>\n"),
              std::string::npos)
        << svg;
}

TEST(PreviewSvg, ALongRunOfStrokesIsSplitIntoPathsOfAFewThousand) {
    Layer layer = SmallLayer();
    layer.draws = {};
    for (int n = 0; n < 4097; ++n) layer.draws.push_back({false, 1, n, 0, n, 1000});
    std::string svg = SvgOf(BoardPicture({&layer}, {}, {}), "t");
    std::size_t paths = 0;
    for (std::size_t at = svg.find("<path"); at != std::string::npos;
         at = svg.find("<path", at + 1))
        ++paths;
    EXPECT_EQ(paths, 2u);
    EXPECT_NE(svg.find("<path stroke-width=\"0.250\" d=\"M4.096 0V-1\"/>"), std::string::npos);
}

// The strokes of each path of a preview, in order.
std::vector<std::size_t> PathStrokes(const std::string& svg) {
    std::vector<std::size_t> strokes;
    for (std::size_t at = svg.find("<path"); at != std::string::npos;
         at = svg.find("<path", at + 1))
        strokes.push_back(static_cast<std::size_t>(
            std::count(svg.begin() + static_cast<std::ptrdiff_t>(at),
                       svg.begin() + static_cast<std::ptrdiff_t>(svg.find("\"/>", at)), 'M')));
    return strokes;
}

// Paths of 4,096 strokes and then the rest, for runs of those lengths.
std::vector<std::size_t> PathsOfRuns(const std::vector<std::size_t>& runs) {
    std::vector<std::size_t> paths;
    for (std::size_t run : runs) {
        paths.insert(paths.end(), run / 4096, 4096);
        if (run % 4096 != 0) paths.push_back(run % 4096);
    }
    return paths;
}

TEST(PreviewSvg, RunsOfStrokesAcrossThePartsOfALargeLayerAreCutAsOneWriterCutsThem) {
    // 60,000 draws are several parts of the draw list, made apart: a run of
    // 30,000 strokes, a land, 10,000 strokes of the same aperture, then
    // 20,000 of another. Each run is cut into paths of 4,096 strokes from its
    // own start, wherever the parts begin.
    Layer layer = SmallLayer();
    layer.draws = {};
    // The coordinates follow from a draw's place in the list alone.
    int32_t drawn = 0;
    auto run = [&](std::size_t aperture, std::size_t strokes) {
        for (std::size_t n = 0; n < strokes; ++n, ++drawn)
            layer.draws.push_back(
                {false, aperture, drawn % 97, drawn % 89, drawn % 83, drawn % 79});
    };
    run(1, 30000);
    layer.draws.push_back({true, 0, 758, 758, 0, 0});
    run(1, 10000);
    run(2, 20000);
    ASSERT_GE(layer.draws.Parts(), 3u);
    const std::string svg = SvgOf(BoardPicture({&layer}, {}, {}), "t", 4);
    EXPECT_EQ(PathStrokes(svg), PathsOfRuns({30000, 10000, 20000}));
    // The land stands alone between two groups of strokes.
    EXPECT_NE(svg.find("\"/>\n</g>\n<g stroke=\"none\">\n<circle cx=\"0.758\" cy=\"-0.758\" "
                       "r=\"0.8\"/>\n</g>\n<g fill=\"none\">\n<path stroke-width=\"0.250\""),
              std::string::npos);
    EXPECT_EQ(SvgOf(BoardPicture({&layer}, {}, {}), "t", 1), svg);

    // A part that begins just as a path is full: its first stroke begins the
    // next path. The apertures' heads take one byte each, so the parts begin
    // where they began before the apertures were changed.
    layer.draws = {};
    drawn = 0;
    run(1, 60000);
    ASSERT_GE(layer.draws.Parts(), 2u);
    const std::size_t second = layer.draws.PartAt(1).before;
    ASSERT_GT(second, 4096u);
    layer.draws = {};
    drawn = 0;
    run(2, second - 4096);
    run(1, 60000 - (second - 4096));
    ASSERT_EQ(layer.draws.PartAt(1).before, second);
    EXPECT_EQ(PathStrokes(SvgOf(BoardPicture({&layer}, {}, {}), "t", 4)),
              PathsOfRuns({second - 4096, 60000 - (second - 4096)}));
}

// A problem's places are drawn in parts of some thousands on the workers:
// each problem's group still holds all its halos and then all its marks, in
// the order of its places, wherever a part begins: the 16,378 marks of one
// problem cross from the first part through the second, ending where it
// ends, and the next begins the third; a problem without places has no group.
TEST(PreviewPage, ProblemMarksStayInTheirGroupsAcrossTheParts) {
    const std::size_t places[] = {3, 0, 8189, 2};
    std::vector<Finding> findings(4);
    for (std::size_t n = 0; n < 4; ++n) {
        findings[n].text = "problem " + std::to_string(n);
        for (std::size_t i = 0; i < places[n]; ++i)
            findings[n].places.push_back(
                PointMark(static_cast<int32_t>(1000 * i), -static_cast<int32_t>(1000 * n)));
    }
    findings[3].places[1] = StrokeMark(1000, -3000, 5000, -3000);
    // Nothing drawn: the picture is the 2 mm border, and the halo its least, 1.5 mm.
    std::string expected = "<g id=\"problems\">\n";
    for (std::size_t n = 0; n < 4; ++n) {
        if (places[n] == 0) continue;
        expected += "<g id=\"problem-" + std::to_string(n) + "\">\n";
        const std::string cy = "\" cy=\"" + std::to_string(n) + ".000\" r=\"";
        for (std::size_t i = 0; i < places[n]; ++i)
            expected += n == 3 && i == 1 ? "<line x1=\"1.000\" y1=\"3.000\" x2=\"5.000\" y2=\"3.000\" "
                                           "class=\"halo\" style=\"stroke-width:1.500\"/>\n"
                                         : "<circle cx=\"" + std::to_string(i) + ".000" + cy +
                                               "1.500\" class=\"halo\"/>\n";
        for (std::size_t i = 0; i < places[n]; ++i)
            expected += n == 3 && i == 1 ? "<line x1=\"1.000\" y1=\"3.000\" x2=\"5.000\" y2=\"3.000\" "
                                           "class=\"mark\"/>\n"
                                         : "<circle cx=\"" + std::to_string(i) + ".000" + cy +
                                               "0.6\" class=\"mark\"/>\n";
        expected += "</g>\n";
    }
    expected += "</g>\n</g>\n</svg>\n";
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::string page;
        Workers workers(threads);
        BoardPicture({}, {}, findings)
            .Write(
                workers, [](std::string_view) {}, [&](std::string_view piece) { page += piece; },
                "t", 0, 0);
        const std::size_t at = page.find("<g id=\"problems\">");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(page.substr(at, expected.size()), expected);
    }
}

TEST(FabChecks, HolesThatTouchCountAndManyFindsAreSummed) {
    // 0.8 mm holes: 800 um apart they touch, 801 um apart they do not. Twelve
    // touching pairs in a row are listed ten times, then counted.
    DrillFile drill;
    drill.fabName = "n.drl";
    drill.tools = {{"T1", 0.8f, 1, "", ""}};
    drill.holes = {{0, 0, 0}, {0, 800, 0}, {0, 1601, 0}};
    CheckInput in;
    in.drills = {&drill};
    in.minTrack = in.minDrill = in.minRing = 0;
    const std::vector<Finding> pair = RunFabChecks(in);
    EXPECT_EQ(Texts(pair),
              (std::vector<std::string>{"drill holes overlap or touch: n.drl hole at X0.000 "
                                        "Y0.000 mm and n.drl hole at X0.800 Y0.000 mm"}));
    // Both holes are its places on the board.
    ASSERT_EQ(pair.size(), 1u);
    ASSERT_EQ(pair[0].places.size(), 2u);
    EXPECT_TRUE(pair[0].places[0].point && pair[0].places[1].point);
    EXPECT_EQ(pair[0].places[0].x1, 0);
    EXPECT_EQ(pair[0].places[1].x1, 800);
    drill.holes.clear();
    for (int32_t n = 0; n <= 12; ++n) drill.holes.push_back({0, 0, n * 700});
    const std::vector<Finding> many = RunFabChecks(in);
    std::vector<std::string> got = Texts(many);
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[9],
              "drill holes overlap or touch: n.drl hole at X0.000 Y6.300 mm and n.drl "
              "hole at X0.000 Y7.000 mm");
    EXPECT_EQ(got[10], "drill holes overlap or touch: 2 more like these");
    // It stands for both, and marks their four holes.
    EXPECT_EQ(many[10].count, 2u);
    EXPECT_EQ(many[10].places.size(), 4u);
}

TEST(BoardSizeOf, TheOutlinesExtentOrWithoutOneTheCentresOfWhatTheCopiesDraw) {
    const Settings settings;
    const Board board;
    const CodeTables codes;
    const CodeUsage used;
    std::vector<Layer> layers(2);
    layers[0].role = LayerRole::CopperBottom;
    layers[0].draws = {{false, 0, 1000, 2000, 11000, 2000}, {true, 0, 5000, -3000, 0, 0}};
    // The drill map, a drawing of the holes, is no part of the board's size.
    layers[1].role = LayerRole::DrillMap;
    layers[1].draws = {{true, 0, 90000, 90000, 0, 0}};

    // The outline as its writer drew it, in micrometres: from X2.54 to X53.34 mm and from
    // Y5.08 to Y38.1 mm, 50.8 x 33.02 mm, whatever the copies draw beyond it.
    DrawnFiles outlined(true);
    DrawList& outline = *outlined.Opened(OutputFile::Outline);
    RecordStroke(&outline, 1, Drawn::Profile, 2540, 5080, 53340, 5080);
    RecordStroke(&outline, 1, Drawn::Profile, 53340, 5080, 53340, 38100);
    RecordStroke(&outline, 0, Drawn::Profile, 53340, 38100, 2540, 5080);  // one no aperture fits
    const BoardSize withOutline = BoardSizeOf({settings, board, codes, used, outlined}, layers);
    EXPECT_EQ(withOutline.x, 50800);
    EXPECT_EQ(withOutline.y, 33020);

    // Without one: from X1 to X11 mm and from Y-3 to Y2 mm, the stroke's width and the
    // drill map left out.
    const DrawnFiles bare(true);
    const BoardSize withoutOutline = BoardSizeOf({settings, board, codes, used, bare}, layers);
    EXPECT_EQ(withoutOutline.x, 10000);
    EXPECT_EQ(withoutOutline.y, 5000);

    // Nothing drawn at all: no size rather than a wrapped-round one.
    layers.erase(layers.begin());
    const BoardSize empty = BoardSizeOf({settings, board, codes, used, bare}, layers);
    EXPECT_EQ(empty.x, 0);
    EXPECT_EQ(empty.y, 0);
}

TEST(FabFolderSet, SelectorAndFolderName) {
    struct Case {
        const char* payload;
        bool on;
        const char* folder;
    };
    const Case cases[] = {
        {"1 fab", true, "fab"},
        {"9   fab ready  ", true, "fab ready"},
        {"1xgerber", true, "gerber"},  // character 2 is a separator whatever it is
        {"0 fab", false, ""},
        {" fab", false, ""},  // a blank selector is 0
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        test::ConfigLines job;
        job.Apply('X', c.payload);
        EXPECT_EQ(job.settings.fabCopies, c.on);
        EXPECT_EQ(job.settings.fabFolder, c.folder);
        EXPECT_EQ(job.steps.Text(), "FabFolderSet");
    }
    test::ConfigLines job;
    job.Apply('X', "1 fab");
    job.Apply('X', "0");
    EXPECT_FALSE(job.settings.fabCopies);
    for (const char* bad : {"1", "1 ", "1 ..", "1 .", "1 a/b", "1 a\\b", "1 c:"}) {
        SCOPED_TRACE(bad);
        test::ConfigLines failing;
        EXPECT_THROW(failing.Apply('X', bad), JobFailure);
    }
}

}  // namespace
}  // namespace velmora::fab

namespace velmora {
namespace {

// The entry's data as an independent inflater reads it: zlib's raw inflate,
// fed the bytes the local header points to.
std::string Inflated(const std::string& zip, std::size_t localHeader, std::size_t packedSize) {
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    const std::size_t data = localHeader + 30 + u16(localHeader + 26) + u16(localHeader + 28);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
    z.avail_in = static_cast<uInt>(packedSize);
    std::string out;
    char chunk[65536];
    int status;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    } while (status == Z_OK);
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
    inflateEnd(&z);
    return out;
}

uint32_t Le32(const std::string& s, std::size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
    return v;
}

struct ZipEntry {
    std::string name;
    const std::string* bytes = nullptr;
    // With parts, the bytes after the first `addedFirst` (a piece of their
    // own) are that many parts, each a piece, and End closes the stream.
    std::size_t parts = 0;
    std::size_t addedFirst = 0;
};

// Adds one piece of an entry, deflated on its own.
void AddPiece(fab::ZipPacker& packer, std::string_view piece, bool last) {
    packer.AddPiece(piece.size(), fab::CrcOf(piece), fab::DeflatePiece(piece, last), last);
}

// The archive of whole texts, as the packer writes it.
std::string ZipArchive(const std::vector<ZipEntry>& entries, const fab::Moment& stamp) {
    struct Text : fab::ZipOut {
        std::string bytes;
        void Append(std::string_view more) override { bytes += more; }
        void Patch(uint64_t offset, std::string_view more) override {
            bytes.replace(static_cast<std::size_t>(offset), more.size(), more);
        }
    } archive;
    fab::ZipPacker packer(stamp, archive);
    for (const ZipEntry& e : entries) {
        packer.Begin(e.name);
        const std::string_view all(*e.bytes);
        if (e.parts == 0) {
            const std::size_t pieces =
                std::max<std::size_t>(1, (all.size() + fab::kZipPiece - 1) / fab::kZipPiece);
            for (std::size_t k = 0; k < pieces; ++k)
                AddPiece(packer, all.substr(k * fab::kZipPiece, fab::kZipPiece), k + 1 == pieces);
        } else {
            if (e.addedFirst > 0) AddPiece(packer, all.substr(0, e.addedFirst), false);
            const std::string_view rest = all.substr(e.addedFirst);
            const std::size_t each = (rest.size() + e.parts - 1) / e.parts;
            for (std::size_t k = 0; k < e.parts; ++k)
                AddPiece(packer, rest.substr(std::min(rest.size(), k * each), each), false);
        }
        packer.End();
    }
    packer.Finish();
    return archive.bytes;
}

TEST(ZipArchive, LargeEntriesInPiecesAreOneStream) {
    // Gerber-like text over several 1 MiB pieces, with a tail that fills none
    // whole, an entry of exactly one piece, and an empty one.
    std::string large;
    uint32_t seed = 12345;
    while (large.size() < 3 * (1u << 20) + 777) {
        seed = seed * 1103515245u + 12345u;
        large += "X" + std::to_string(seed % 600000) + "Y" + std::to_string((seed >> 8) % 600000) +
                 "D01*\n";
    }
    large.resize(3 * (1u << 20) + 777);
    const std::string onePiece(1u << 20, 'G');
    const std::string empty;
    // The same texts made in parts: more parts than a round holds; after
    // bytes added the plain way; in one part; an empty text in three.
    const std::vector<ZipEntry> entries = {
        {"large.gtl", &large},     {"one.gbl", &onePiece},         {"empty.txt", &empty},
        {"parts.gtl", &large, 11}, {"after.gbl", &large, 5, 1000}, {"single.gko", &onePiece, 1},
        {"none.gts", &empty, 3}};
    const std::string zip = ZipArchive(entries, {});

    std::size_t at = 0;
    for (const ZipEntry& e : entries) {
        ASSERT_EQ(Le32(zip, at), 0x04034b50u) << e.name;
        const uint32_t packed = Le32(zip, at + 18);
        EXPECT_EQ(Le32(zip, at + 22), e.bytes->size()) << e.name;
        EXPECT_EQ(Le32(zip, at + 14), crc32(0, reinterpret_cast<const Bytef*>(e.bytes->data()),
                                            static_cast<uInt>(e.bytes->size())))
            << e.name;
        EXPECT_EQ(Inflated(zip, at, packed), *e.bytes) << e.name;
        at += 30 + e.name.size() + packed;
    }
    EXPECT_EQ(Le32(zip, at), 0x02014b50u) << "the central directory follows the last entry";
}

}  // namespace
}  // namespace velmora
