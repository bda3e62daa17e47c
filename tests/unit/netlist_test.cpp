// The netlist's records and the copper copies' net attributes, from nets and
// hole records built by hand.
#include "fab/netlist.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/workers.h"
#include "fab/net_attributes.h"
#include "fab/preview.h"
#include "fab/writers.h"

namespace velmora::fab {
namespace {

// Columns `first` to `last` of a line, counted from 1 as the format counts them.
std::string Columns(const std::string& line, std::size_t first, std::size_t last) {
    return line.size() < first ? std::string() : line.substr(first - 1, last - first + 1);
}

std::vector<std::string> RecordLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        if (line[0] == '3') lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

RecordCopper Record(int32_t x, int32_t y, float drill, bool plated) {
    RecordCopper r;
    r.at = {x, y};
    r.drill = drill;
    r.plated = plated;
    return r;
}

// Two nets, a pad of each kind: a plated pad, a via, a jumper hole with a
// land of each net on its two sides, a bare hole, a surface pad whose names
// and land are beyond their fields, and a via beyond the format's places.
struct Board {
    std::vector<RecordCopper> records;
    BoardNets nets;
    Board() {
        records.resize(7);
        records[1] = Record(11160, 21320, 0.8f, true);
        records[1].landDraw = {0, 0};
        records[1].land = {1.8f, 1.8f};
        records[2] = Record(-500, 2000, 0.8f, true);
        records[2].landDraw[0] = 1;
        records[2].land[0] = 1.6f;
        records[3] = Record(30210, 14970, 0.8f, false);
        records[3].landDraw = {2, 1};
        records[3].land = {1.4f, 1.4f};
        records[4] = Record(1000, 1000, 3.2f, false);
        records[5] = Record(5000, 6000, 0, false);
        records[5].landDraw[1] = 2;
        records[5].land[1] = 12.5f;
        records[6] = Record(1000000, 0, 0.8f, true);
        nets.pins = {{"IC1-1", "IC1", "1", 1}, {"CONNECTOR12-A1B2C", "CONNECTOR12", "A1B2C", 5}};
        nets.nets = {{"IC1-1", {0}}, {"A_VERY_LONG_NET_NAME", {}}};
        nets.ofDraw[0] = {0, 1, 1};
        nets.ofDraw[1] = {0, 0, kNoNet};
        nets.ofRecord = {kNoNet, 0, 1, kNoNet, kNoNet, kNoNet, 1};
    }
};

TEST(Netlist, EachPadAndHoleHasItsRecordInItsColumns) {
    const Board board;
    const Netlist netlist = NetlistOf(board.records, board.nets, "b.ipc");
    const std::vector<std::string> lines = RecordLines(NetlistText(netlist, "b"));
    // The first line whole, its columns counted by hand.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "317IC1-1            IC1   -1    D0800PA00X+011160Y+021320X1800Y0000R000 S0");
    const struct {
        const char* code;
        const char* net;     // columns 4-17
        const char* refPin;  // 21-31
        const char* hole;    // 33-38
        const char* access;  // 39-41
        const char* place;   // 42-57
        const char* size;    // 58-74, empty when there is none
    } expected[] = {
        // Net IC1-1: the pad, then the jumper hole's top land.
        {"317", "IC1-1         ", "IC1   -1   ", "D0800P", "A00", "X+011160Y+021320",
         "X1800Y0000R000 S0"},
        {"317", "IC1-1         ", "           ", "D0800U", "A01", "X+030210Y+014970",
         "X1400Y0000R000 S0"},
        // The long name by its alias: the via (its bottom land alone) and the jumper's bottom.
        {"317", "NNAME1        ", "VIA        ", "D0800P", "A00", "X-000500Y+002000",
         "X1600Y0000R000 S0"},
        {"317", "NNAME1        ", "           ", "D0800U", "A02", "X+030210Y+014970",
         "X1400Y0000R000 S0"},
        // No net: the surface pad, names cut, its land at the field's largest.
        {"327", "N/C           ", "CONNEC-A1B2", "      ", "A01", "X+005000Y+006000",
         "X9999Y0000R000 S0"},
        // The bare hole last.
        {"367", "N/C           ", "           ", "D3200U", "A00", "X+001000Y+001000", ""},
    };
    for (std::size_t n = 0; n < lines.size(); ++n) {
        SCOPED_TRACE(lines[n]);
        const auto& e = expected[n];
        EXPECT_EQ(Columns(lines[n], 1, 3), e.code);
        EXPECT_EQ(Columns(lines[n], 4, 17), e.net);
        EXPECT_EQ(Columns(lines[n], 18, 20), "   ");
        EXPECT_EQ(Columns(lines[n], 21, 31), e.refPin);
        EXPECT_EQ(Columns(lines[n], 33, 38), e.hole);
        EXPECT_EQ(Columns(lines[n], 39, 41), e.access);
        EXPECT_EQ(Columns(lines[n], 42, 57), e.place);
        EXPECT_EQ(Columns(lines[n], 58, 74), e.size);
        EXPECT_LE(lines[n].size(), 80u);
    }
}

TEST(Netlist, NamesBeyondTheirFieldsAndPlacesBeyondTheFormatAreListed) {
    const Board board;
    const Netlist netlist = NetlistOf(board.records, board.nets, "b.ipc");
    const std::string text = NetlistText(netlist, "b");
    EXPECT_NE(text.find("P  UNITS CUST 1\r\nP  VER   IPC-D-356A\r\nP  IMAGE PRIMARY\r\n"
                        "P  NNAME1 A_VERY_LONG_NET_NAME\r\n317"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n999\r\n"));
    std::map<std::string, std::string> mapped;
    for (const NameMapping& m : netlist.mappings) mapped[m.what + " " + m.from] = m.to;
    EXPECT_EQ(mapped, (std::map<std::string, std::string>{
                          {"net A_VERY_LONG_NET_NAME", "NNAME1"},
                          {"reference CONNECTOR12", "CONNEC"},
                          {"pin A1B2C", "A1B2"},
                          {"land 12.500 mm of CONNECTOR12-A1B2C", "9.999 mm"},
                      }));
    ASSERT_EQ(netlist.problems.size(), 1u);
    EXPECT_EQ(
        netlist.problems[0].text,
        "b.ipc: the via at X1000.000 Y0.000 mm lies beyond the format's 999.999 mm; left out");
}

// A land far beyond its field, of more micrometres than 32 bits hold, still
// writes the field's largest and is listed, never a size wrapped around.
TEST(Netlist, ALandBeyondThirtyTwoBitsOfMicrometresWritesTheFieldsLargest) {
    std::vector<RecordCopper> records(2);
    records[1] = Record(0, 0, 0, false);
    records[1].landDraw[1] = 0;
    records[1].land[1] = 3e6f;  // 3 km
    BoardNets nets;
    nets.ofRecord = {kNoNet, kNoNet};
    const Netlist netlist = NetlistOf(records, nets, "b.ipc");
    const std::vector<std::string> lines = RecordLines(NetlistText(netlist, "b"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Columns(lines[0], 58, 74), "X9999Y0000R000 S0");
    ASSERT_EQ(netlist.mappings.size(), 1u);
    EXPECT_EQ(netlist.mappings[0].to, "9.999 mm");
}

// A name stays when it fits its 14 printable characters and cannot be read
// as the format's own words; any other gets an alias.
TEST(Netlist, NetNamesThatCannotStandInTheFieldGetAliases) {
    const struct {
        const char* name;
        const char* field;
    } cases[] = {
        {"FOURTEEN_CHARS", "FOURTEEN_CHARS"},
        {"FIFTEEN__CHARS_", "NNAME1"},
        {"N/C", "NNAME1"},
        {"NNAME7", "NNAME1"},
        {"two words", "NNAME1"},
        {"\xE5\x9F\xBA", "NNAME1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RecordCopper> records(2);
        records[1] = Record(0, 0, 0.8f, true);
        BoardNets nets;
        nets.nets = {{c.name, {}}};
        nets.ofRecord = {kNoNet, 0};
        const Netlist netlist = NetlistOf(records, nets, "b.ipc");
        ASSERT_EQ(netlist.records.size(), 1u);
        EXPECT_EQ(netlist.records[0].net, c.field);
        EXPECT_EQ(netlist.aliases.size(), std::string(c.field) == c.name ? 0u : 1u);
    }
}

Layer CopperLayer(std::initializer_list<Draw> draws) {
    Layer layer;
    layer.role = LayerRole::CopperTop;
    layer.title = "copper";
    layer.sourceName = "p1.gbr";
    layer.fabName = "b.gtl";
    layer.present = true;
    layer.fileFunction = "Copper,L1,Top";
    layer.polarity = "Positive";
    layer.apertures = {{"D20", 1.6f, 20, "", "ComponentPad"}, {"D2", 0.25f, 10, "", "Conductor"}};
    layer.draws = draws;
    return layer;
}

TEST(NetAttributes, EachObjectCarriesItsNetAndAPadItsPinSetWhereTheyChange) {
    const Layer layer = CopperLayer({{true, 0, 1000, 0, 0, 0},
                                     {false, 1, 1000, 0, 2000, 0},
                                     {false, 1, 2000, 0, 3000, 0},
                                     {true, 0, 3000, 0, 0, 0},
                                     {true, 0, 4000, 0, 0, 0},
                                     {false, 1, 4000, 0, 5000, 0}});
    std::vector<RecordCopper> records(4);
    records[1].landDraw[1] = 0;
    records[2].landDraw[1] = 3;
    records[3].landDraw[1] = 4;
    BoardNets nets;
    nets.pins = {{"IC1-1", "IC1", "1", 1}, {"R,1-2", "R,1", "2", 2}, {"TP1", "TP1", "", 3}};
    nets.nets = {{"IC1-1", {0}}, {"R,1-2", {1, 2}}};
    nets.ofDraw[1] = {0, 0, 0, 1, 1, kNoNet};
    const CopperAttributes attributes = CopperAttributesOf(records, nets);
    ASSERT_NE(attributes.Of(layer), nullptr);
    std::string text;
    WriteGerberPart(layer, 0, text, attributes.Of(layer));
    const std::string body = text.substr(text.find("G01*\r\n") + 6);
    EXPECT_EQ(body,
              "%TO.N,IC1-1*%\r\n%TO.P,IC1,1*%\r\n%TO.C,IC1*%\r\n"
              "D20*\r\nX1000000Y0D03*\r\n"
              "%TD.P*%\r\n%TD.C*%\r\n"
              "D10*\r\nX1000000Y0D02*\r\nX2000000Y0D01*\r\n"
              "X2000000Y0D02*\r\nX3000000Y0D01*\r\n"
              "%TO.N,R\\u002C1-2*%\r\n%TO.P,R\\u002C1,2*%\r\n%TO.C,R\\u002C1*%\r\n"
              "D20*\r\nX3000000Y0D03*\r\n"
              "%TD.P*%\r\n%TO.C,TP1*%\r\n"
              "X4000000Y0D03*\r\n"
              "%TD.P*%\r\n%TD.C*%\r\n%TD.N*%\r\n"
              "D10*\r\nX4000000Y0D02*\r\nX5000000Y0D01*\r\n"
              "M02*\r\n");
    std::map<std::string, std::string> mapped;
    for (const NameMapping& m : attributes.mappings) mapped[m.what + " " + m.from] = m.to;
    EXPECT_EQ(mapped, (std::map<std::string, std::string>{{"net R,1-2", "R\\u002C1-2"},
                                                          {"reference R,1", "R\\u002C1"}}));
    // Nets that do not cover the layer's draws give it no attributes.
    nets.ofDraw[1].pop_back();
    EXPECT_EQ(CopperAttributesOf(records, nets).Of(layer), nullptr);
}

// What a Gerber reader holds for each object, as the attribute commands set
// and delete them: the net and the pin of every flash and stroke.
std::vector<std::string> ObjectAttributes(const std::string& text) {
    std::map<std::string, std::string> held;
    std::vector<std::string> objects;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.starts_with("%TO.")) {
            const std::size_t comma = line.find(',');
            held[line.substr(4, comma - 4)] = line.substr(comma + 1, line.size() - comma - 3);
        } else if (line == "%TD*%") {
            held.clear();
        } else if (line.starts_with("%TD.")) {
            held.erase(line.substr(4, line.size() - 6));
        } else if (line.ends_with("D01*") || line.ends_with("D03*")) {
            objects.push_back(held["N"] + "|" + held["P"] + "|" + held["C"]);
        }
    }
    return objects;
}

TEST(NetAttributes, PartsMadeApartGiveEachObjectWhatOneWriterWould) {
    // Enough strokes for several parts; the net changes every 7 draws and
    // every 13th draw is a pad of a pin of its own, so changes fall on
    // and beside the parts' boundaries.
    Layer layer = CopperLayer({});
    constexpr std::size_t kDraws = 60000;
    std::vector<RecordCopper> records(kDraws / 13 + 2);
    BoardNets nets;
    for (std::size_t n = 0; n < kDraws / 7 + 1; ++n)
        nets.nets.push_back({"N" + std::to_string(n), {}});
    std::vector<std::string> expected;
    for (std::size_t d = 0; d < kDraws; ++d) {
        const bool pad = d % 13 == 0;
        const auto x = static_cast<int32_t>(d);
        layer.draws.push_back({pad, pad ? 0u : 1u, x, 0, x + 1, 0});
        nets.ofDraw[1].push_back(static_cast<uint32_t>(d / 7));
        std::string pin;
        if (pad) {
            const std::size_t record = d / 13 + 1;
            records[record].landDraw[1] = d;
            nets.pins.push_back({"U" + std::to_string(d) + "-1", "U" + std::to_string(d), "1",
                                 static_cast<int32_t>(record)});
            pin = "U" + std::to_string(d) + ",1|U" + std::to_string(d);
        }
        expected.push_back("N" + std::to_string(d / 7) + "|" + (pad ? pin : "|"));
    }
    ASSERT_GT(GerberParts(layer), 2u);
    const CopperAttributes attributes = CopperAttributesOf(records, nets);
    std::string joined;
    for (std::size_t part = 0; part < GerberParts(layer); ++part)
        WriteGerberPart(layer, part, joined, attributes.Of(layer));
    EXPECT_EQ(ObjectAttributes(joined), expected);
    // A net is set where it changes, and nowhere else.
    std::size_t netLines = 0;
    for (std::size_t at = joined.find("%TO.N,"); at != std::string::npos;
         at = joined.find("%TO.N,", at + 1))
        ++netLines;
    EXPECT_EQ(netLines, nets.nets.size());
    EXPECT_TRUE(joined.ends_with("%TD*%\r\nM02*\r\n"));
}

}  // namespace
}  // namespace velmora::fab

namespace velmora::fab {
namespace {

// The page's shapes, each with its net: a path breaks where the net changes
// as where the aperture does, its parts made apart on four threads.
TEST(PreviewNets, APathHoldsStrokesOfOneNetAndAPadNamesItsPin) {
    Layer layer = CopperLayer({{true, 0, 0, 0, 0, 0}});
    BoardNets nets;
    nets.pins = {{"IC1-1", "IC1", "1", 1}};
    nets.nets = {{"A", {0}}, {"B", {}}};
    nets.ofDraw[1] = {0};
    // 100000 strokes of one aperture; net A up to where part 2 begins, then
    // B, so that part 2 is all B yet begins a run of its own.
    constexpr int32_t kStrokes = 100000;
    for (int32_t n = 0; n < kStrokes; ++n) layer.draws.push_back({false, 1, n, 0, n, 1});
    ASSERT_GT(layer.draws.Parts(), 3u);
    const std::size_t boundary = layer.draws.PartAt(2).before;
    for (std::size_t d = 1; d < layer.draws.size(); ++d)
        nets.ofDraw[1].push_back(d < boundary ? 0u : 1u);
    PictureNets picture;
    picture.nets = &nets;
    picture.copper[1].ofDraw = nets.ofDraw[1];
    picture.copper[1].pins = {{0, 0}};
    std::string page;
    Workers workers(4);
    BoardPicture({&layer}, {}, {}, &picture)
        .Write(
            workers, [](std::string_view) {}, [&](std::string_view piece) { page += piece; }, "t",
            0, 0);
    EXPECT_NE(page.find("<circle cx=\"0\" cy=\"0\" r=\"0.8\" data-n=\"0\" data-p=\"0\"/>"),
              std::string::npos);
    // Each path's net and strokes, in order: a run is cut at 4096 strokes.
    std::vector<std::string> paths;
    for (std::size_t at = page.find("<path "); at != std::string::npos;
         at = page.find("<path ", at + 1)) {
        const std::size_t net = page.find("data-n=\"", at) + 8;
        const std::size_t end = page.find("\"/>", at);
        std::size_t strokes = 0;
        for (std::size_t m = page.find('M', at); m < end; m = page.find('M', m + 1)) ++strokes;
        paths.push_back(page.substr(net, page.find('"', net) - net) + ":" +
                        std::to_string(strokes));
    }
    // Each run in paths of 4096 strokes, the rest in one more.
    std::vector<std::string> expected;
    for (const auto& [net, run] :
         {std::pair{"0", boundary - 1}, std::pair{"1", layer.draws.size() - boundary}}) {
        for (std::size_t k = 0; k < run / 4096; ++k) expected.push_back(std::string(net) + ":4096");
        if (run % 4096) expected.push_back(std::string(net) + ":" + std::to_string(run % 4096));
    }
    EXPECT_EQ(paths, expected);
    EXPECT_NE(page.find("<script type=\"application/json\" id=\"net-data\">"
                        "{\"n\":[[\"A\",[0]],[\"B\",[]]],\"p\":[\"IC1-1\"]}</script>"),
              std::string::npos);
}

}  // namespace
}  // namespace velmora::fab
