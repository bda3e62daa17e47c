// The configuration reader and its twelve setters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "config/config_reader.h"
#include "support/config_lines.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A configuration read from a file, or a command line at a time.
struct Configured : test::ConfigLines {
    void Read() { ReadConfiguration(settings, codes, steps); }
    // Writes the bytes as the configuration file and reads it.
    void ReadText(const std::string& bytes) {
        settings.configPath = test::Utf8(folder.Write("v.cfg", bytes));
        Read();
    }

    test::TempDir folder{"velmora-config"};
};

// Applies a command and gives the step name it left after failing; "" when it did not fail.
std::string FailedStep(Configured& job, char key, const std::string& payload) {
    try {
        job.Apply(key, payload);
    } catch (const JobFailure&) {
        return std::string(job.steps.Text());
    }
    return "";
}

TEST(ConfigSetters, EachRecordsItsOwnStepName) {
    using Setter = char;
    struct Case {
        Setter setter;
        const char* name;
        const char* payload;
    };
    const Case cases[] = {
        {'P', "swPlaceSet", "0"},    {'A', "flgAutoSet", "1"},       {'S', "flgHojoSet", "1"},
        {'H', "DrillSet", "0 1"},    {'V', "ValueSet", "000 1"},     {'F', "FileNameSet", "1 a"},
        {'Z', "ZeroPlaceSet", "5"},  {'D', "DCodeSet", "0.2 10"},    {'L', "LCodeSet", "0.2 10"},
        {'T', "TCodeSet", "0.2 10"}, {'I', "IncludeTextSet", "0 x"}, {'O', "OutListSet", "1 a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configured job;
        const StepGuard before(job.steps, Step::StartJob);
        job.Apply(c.setter, c.payload);
        EXPECT_EQ(job.steps.Text(), c.name);
    }
}

TEST(ConfigSetters, PlaceSwitchReplacesOutputFolderOnlyForSelectorTwoToNine) {
    struct Case {
        const char* payload;
        const char* folder;
    };
    const Case cases[] = {
        {"2 /out/dir", "/out/dir"},
        {"9   /a b  ", "/a b"},
        {"2xC:\\out\\", "C:\\out\\"},  // character 2 is never read; nothing added or removed
        {"2 ", ""},
        {"2", ""},
        {"1 /elsewhere", "/derived"},
        {"0 /elsewhere", "/derived"},
        {"  /elsewhere", "/derived"},  // a blank selector is 0
        {"a2/elsewhere", "/derived"},
        {"", "/derived"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("payload \"") + c.payload + "\"");
        Configured job;
        job.settings.outputFolder = "/derived";
        job.Apply('P', c.payload);
        EXPECT_EQ(job.settings.outputFolder, c.folder);
    }
}

TEST(ConfigSetters, SwitchesAreOnForAnyNonZeroNumber) {
    struct Case {
        const char* payload;
        bool on;
    };
    const Case cases[] = {
        {"1", true},    {"-1", true}, {"0.5", true}, {" 1", true},  {"2e0", true},  {"0", false},
        {"0.0", false}, {"", false},  {"on", false}, {"x1", false}, {"0 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("payload \"") + c.payload + "\"");
        Configured job;
        job.settings.drawnSizeClasses = !c.on;  // start from the other state
        job.settings.auxiliaryLands = !c.on;
        job.Apply('A', c.payload);
        job.Apply('S', c.payload);
        EXPECT_EQ(job.settings.drawnSizeClasses, c.on);
        EXPECT_EQ(job.settings.auxiliaryLands, c.on);
    }
}

TEST(ConfigSetters, DrillSetReadsPitchClassAndSizeFromFixedPositions) {
    struct Case {
        const char* payload;
        int pitch;
        float size;
    };
    const Case cases[] = {
        {"0 0.8", 0, 0.8f},   {"2 1.2", 2, 1.2f}, {"1x2.5", 1, 2.5f},
        {"  1.5", 0, 1.5f},   {"a 0.9", 0, 0.9f}, {"1 1 5", 1, 15.0f},
        {"1 2.5mm", 1, 2.5f}, {"2 abc", 2, 0.0f}, {"1 ", 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("payload \"") + c.payload + "\"");
        Configured job;
        job.settings.defaultDrill = {-7, -7, -7};
        job.Apply('H', c.payload);
        for (int p = 0; p < kPitchClasses; ++p)
            EXPECT_EQ(job.settings.defaultDrill[static_cast<std::size_t>(p)],
                      p == c.pitch ? c.size : -7.0f)
                << "pitch class " << p;
    }
}

TEST(ConfigSetters, ValueSetReadsThreeIndexesAndValueFromCharacterFive) {
    struct Case {
        const char* payload;
        int pitch, sizeClass, quantity;
        float value;
    };
    const Case cases[] = {
        {"182 0.6", 1, 8, 2, 0.6f}, {"000 1", 0, 0, 0, 1.0f},  {"241x0.25", 2, 4, 1, 0.25f},
        {"a1b 2", 0, 1, 0, 2.0f},   {"2430.4", 2, 4, 3, 0.4f}, {"214 1 2", 2, 1, 4, 12.0f},
        {"11", 1, 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("payload \"") + c.payload + "\"");
        Configured job;
        job.Apply('V', c.payload);
        for (int q = 0; q < kQuantities; ++q)
            for (int s = 0; s < kSizeClasses; ++s)
                for (int p = 0; p < kPitchClasses; ++p) {
                    bool target = q == c.quantity && s == c.sizeClass && p == c.pitch;
                    EXPECT_EQ(job.settings.values[q][s][p], target ? c.value : 0.0f)
                        << "quantity " << q << " size class " << s << " pitch class " << p;
                }
    }
}

TEST(ConfigSetters, FileNameSetStoresTrimmedNameInItsSlot) {
    struct Case {
        const char* payload;
        std::size_t slot;
        const char* name;
    };
    const Case cases[] = {
        {"1 p1.gbr", 1, "p1.gbr"},
        {"7  board out.gbr  ", 7, "board out.gbr"},
        {"3-r1.gbr", 3, "r1.gbr"},
        {"  x.gbr", 0, "x.gbr"},
        {"a name", 0, "name"},
        {"5", 5, ""},
        {"1日x.gbr", 1, "x.gbr"},  // character 2 is one character, whatever its bytes
        {"2 基板.gbr", 2, "基板.gbr"},
        {"日 x.gbr", 0, "x.gbr"},  // a double-byte selector is no digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("payload \"") + c.payload + "\"");
        Configured job;
        job.settings.fileNames.fill("old");
        job.Apply('F', c.payload);
        for (std::size_t n = 0; n < job.settings.fileNames.size(); ++n)
            EXPECT_EQ(job.settings.fileNames[n], n == c.slot ? c.name : "old") << "slot " << n;
    }
}

TEST(ConfigSetters, PlotMarginTakesTheWholePayloadAsANumber) {
    struct Case {
        const char* payload;
        float value;
    };
    const Case cases[] = {
        {"5", 5.0f},    {" 2.5 ", 2.5f}, {"-1", -1.0f},       {"abc", 0.0f},
        {"1 0", 10.0f}, {"", 0.0f},      {"3.4e38", 3.4e38f}, {"0.1", 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("payload \"") + c.payload + "\"");
        Configured job;
        job.settings.plotMargin = 99;
        job.Apply('Z', c.payload);
        EXPECT_EQ(job.settings.plotMargin, c.value);
    }
}

TEST(ConfigSetters, CodeLinesSplitAtTheFirstBlank) {
    struct Case {
        const char* payload;
        float size;
        float code;
    };
    const Case cases[] = {
        {"0.2 10", 0.2f, 10.0f},
        {"1.5 12.5", 1.5f, 12.5f},    // a fraction of the code survives
        {" 0.2 10", 0.0f, 0.21f},     // empty size; code "0.2 10" runs together
        {"0.5 ", 0.5f, 0.0f},         // no code after the blank
        {"0.25mm 12", 0.25f, 12.0f},  // reads up to the unit
        {"0.3  D11", 0.3f, 0.0f},
        {"0.4\t1 2", 0.41f, 2.0f},  // a tab does not split; inside a number it is skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("payload \"") + c.payload + "\"");
        Configured job;
        job.Apply('D', c.payload);
        ASSERT_EQ(job.codes.lineApertures.count, 1);
        const CodeEntry& e = job.codes.lineApertures.entries[1];
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.code, c.code);
    }
}

TEST(ConfigSetters, EachKeyFillsItsOwnTableInLineOrder) {
    Configured job;
    job.Apply('D', "0.2 10");
    job.Apply('L', "1.0 20");
    job.Apply('T', "0.8 1");
    job.Apply('D', "0.2 11");  // equal sizes may repeat
    ASSERT_EQ(job.codes.lineApertures.count, 2);
    ASSERT_EQ(job.codes.landApertures.count, 1);
    ASSERT_EQ(job.codes.drillTools.count, 1);
    EXPECT_EQ(job.codes.lineApertures.entries[1].code, 10.0f);
    EXPECT_EQ(job.codes.lineApertures.entries[2].code, 11.0f);
    EXPECT_EQ(job.codes.lineApertures.entries[2].size, 0.2f);
    EXPECT_EQ(job.codes.landApertures.entries[1].size, 1.0f);
    EXPECT_EQ(job.codes.landApertures.entries[1].code, 20.0f);
    EXPECT_EQ(job.codes.drillTools.entries[1].size, 0.8f);
    EXPECT_EQ(job.codes.drillTools.entries[1].code, 1.0f);
}

TEST(ConfigSetters, FiftyFirstCodeLineIsIgnoredEvenWithoutBlank) {
    Configured job;
    for (int n = 1; n <= 50; ++n) job.Apply('T', std::to_string(n) + " " + std::to_string(100 + n));
    ASSERT_EQ(job.codes.drillTools.count, 50);
    EXPECT_NO_THROW(job.Apply('T', "9 99"));
    EXPECT_NO_THROW(job.Apply('T', "nothing"));
    EXPECT_NO_THROW(job.Apply('T', ""));
    EXPECT_EQ(job.codes.drillTools.count, 50);
    for (int n = 1; n <= 50; ++n) {
        EXPECT_EQ(job.codes.drillTools.entries[static_cast<std::size_t>(n)].size,
                  static_cast<float>(n));
        EXPECT_EQ(job.codes.drillTools.entries[static_cast<std::size_t>(n)].code,
                  static_cast<float>(100 + n));
    }
}

TEST(ConfigSetters, DrillHeadTextSelectorChoosesTextOrOwnLine) {
    Configured job;
    job.Apply('I', "0 G90");
    EXPECT_EQ(job.settings.drillHeadText, "G90");
    EXPECT_FALSE(job.settings.drillHeadOwnLine);
    job.Apply('I', "2");
    EXPECT_EQ(job.settings.drillHeadText, "G90");
    EXPECT_TRUE(job.settings.drillHeadOwnLine);
    job.Apply('I', "1  M48 T01 ");  // a later text replaces the earlier one
    EXPECT_EQ(job.settings.drillHeadText, "M48 T01");
    EXPECT_TRUE(job.settings.drillHeadOwnLine);
    job.Apply('I', "5 ignored");
    EXPECT_EQ(job.settings.drillHeadText, "M48 T01");
    EXPECT_FALSE(job.settings.drillHeadOwnLine);
    job.Apply('I', " x text");  // blank selector: text from character 3 on
    EXPECT_EQ(job.settings.drillHeadText, "text");
    EXPECT_FALSE(job.settings.drillHeadOwnLine);
    job.Apply('I', "0");
    EXPECT_EQ(job.settings.drillHeadText, "");
}

TEST(ConfigSetters, MirrorListSelectorChoosesListOneOrTwo) {
    struct Case {
        const char* payload;
        const char* list1;
        const char* list2;
    };
    const Case cases[] = {
        {"1 a.txt", "a.txt", "old2"},
        {"0 a.txt", "a.txt", "old2"},
        {"  e.txt ", "e.txt", "old2"},
        {"2 b.txt", "old1", "b.txt"},
        {"3 c.txt", "old1", "c.txt"},
        {"9 d", "old1", "d"},
        {"2", "old1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("payload \"") + c.payload + "\"");
        Configured job;
        job.settings.listNames = {"old0", "old1", "old2"};
        job.Apply('O', c.payload);
        EXPECT_EQ(job.settings.listNames[1], c.list1);
        EXPECT_EQ(job.settings.listNames[2], c.list2);
    }
}

TEST(ConfigSetters, FailuresLeaveTheSetterName) {
    using Setter = char;
    struct Case {
        Setter setter;
        const char* payload;
        const char* step;
    };
    const Case cases[] = {
        {'H', "3 1.0", "DrillSet"},      {'H', "9 1.0", "DrillSet"},
        {'H', "0 1e39", "DrillSet"},     {'V', "300 1", "ValueSet"},
        {'V', "090 1", "ValueSet"},      {'V', "005 1", "ValueSet"},
        {'V', "009 1", "ValueSet"},      {'V', "000 -1e39", "ValueSet"},
        {'F', "8 x.gbr", "FileNameSet"}, {'F', "9 x.gbr", "FileNameSet"},
        {'D', "0.4", "DCodeSet"},        {'D', "", "DCodeSet"},
        {'D', "1e39 10", "DCodeSet"},    {'D', "0.1 1e39", "DCodeSet"},
        {'L', "1.0", "LCodeSet"},        {'T', "0.8", "TCodeSet"},
        {'Z', "1e39", "ZeroPlaceSet"},   {'A', "1e39", "flgAutoSet"},
        {'S', "-1e40", "flgHojoSet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " \"" + c.payload + "\"");
        Configured job;
        EXPECT_EQ(FailedStep(job, c.setter, c.payload), c.step);
    }
}

TEST(ConfigSetters, IndexesAtTheirUpperBoundAreAccepted) {
    Configured job;
    EXPECT_NO_THROW(job.Apply('H', "2 1"));
    EXPECT_NO_THROW(job.Apply('V', "284 1"));
    EXPECT_NO_THROW(job.Apply('F', "7 x"));
    EXPECT_EQ(job.settings.defaultDrill[2], 1.0f);
    EXPECT_EQ(job.settings.values[4][8][2], 1.0f);
    EXPECT_EQ(job.settings.fileNames[7], "x");
}

TEST(ConfigSetters, FirstBlankBeyondCharacter32767Fails) {
    struct Case {
        const char* name;
        std::string payload;
        bool fails;
    };
    std::string ja;
    for (int i = 0; i < 32767; ++i) ja += "日";
    const Case cases[] = {
        {"blank at character 32,767", std::string(32766, '0') + " 5", false},
        {"blank at character 32,768", std::string(32767, '0') + " 5", true},
        // Positions count characters: three bytes each, and still below the limit.
        {"double-byte text, blank at 32,767", ja.substr(0, 32766 * 3) + " 5", false},
        {"double-byte text, blank at 32,768", ja + " 5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configured job;
        std::string step = FailedStep(job, 'L', c.payload);
        EXPECT_EQ(step, c.fails ? "LCodeSet" : "");
        if (!c.fails) {
            ASSERT_EQ(job.codes.landApertures.count, 1);
            EXPECT_EQ(job.codes.landApertures.entries[1].size, 0.0f);
            EXPECT_EQ(job.codes.landApertures.entries[1].code, 5.0f);
        }
    }
}

// Reading whole files.

void ExpectStartValues(const Configured& job) {
    EXPECT_EQ(job.codes.lineApertures.count, 0);
    EXPECT_EQ(job.codes.landApertures.count, 0);
    EXPECT_EQ(job.codes.drillTools.count, 0);
    EXPECT_FALSE(job.settings.drawnSizeClasses);
    EXPECT_FALSE(job.settings.auxiliaryLands);
    EXPECT_EQ(job.settings.plotMargin, 0.0f);
    for (float d : job.settings.defaultDrill) EXPECT_EQ(d, 0.0f);
    for (const auto& q : job.settings.values)
        for (const auto& s : q)
            for (float v : s) EXPECT_EQ(v, 0.0f);
    for (const std::string& name : job.settings.fileNames) EXPECT_EQ(name, "");
    for (const std::string& name : job.settings.listNames) EXPECT_EQ(name, "");
    EXPECT_EQ(job.settings.drillHeadText, "");
    EXPECT_FALSE(job.settings.drillHeadOwnLine);
    EXPECT_EQ(job.settings.outputFolder, "/derived");
}

TEST(ConfigFileRead, LinesThatAreNoKeyLinesChangeNothing) {
    Configured job;
    job.settings.outputFolder = "/derived";
    job.ReadText(
        "; a comment\r\n"
        "\r\n"
        " >D0.2 10\r\n"
        "D0.2 10\r\n"
        ">d0.2 10\r\n"  // lower-case key
        ">\r\n"
        ">x1\r\n"
        ">1 a\r\n"
        "> D0.2 10\r\n"
        ">日 x\r\n"
        ">p2 /elsewhere\r\n");
    ExpectStartValues(job);
    EXPECT_EQ(job.steps.Text(), "ConfigFileRead");
}

TEST(ConfigFileRead, EmptyFileLeavesStartValues) {
    Configured job;
    job.settings.outputFolder = "/derived";
    job.ReadText("");
    ExpectStartValues(job);
}

TEST(ConfigFileRead, EveryKeyReachesItsSetterWithThePayloadFromCharacterThree) {
    Configured job;
    job.settings.outputFolder = "/derived";
    job.ReadText(
        ">P2 /out\r\n"
        ">A1\r\n"
        ">S1\r\n"
        ">H1 0.9\r\n"
        ">V152 1.6\r\n"
        "comment between key lines\r\n"
        ">F1 p1.gbr\r\n"
        ">Z2.5\r\n"
        ">D0.2 10\r\n"
        ">L1.0 20\r\n"
        ">T0.8 1\r\n"
        ">I0 G90\r\n"
        ">I2\r\n"
        ">O1 list1.txt\r\n"
        ">O2 list2.txt\r\n");
    EXPECT_EQ(job.settings.outputFolder, "/out");
    EXPECT_TRUE(job.settings.drawnSizeClasses);
    EXPECT_TRUE(job.settings.auxiliaryLands);
    EXPECT_EQ(job.settings.defaultDrill[1], 0.9f);
    EXPECT_EQ(job.settings.values[2][5][1], 1.6f);
    EXPECT_EQ(job.settings.fileNames[1], "p1.gbr");
    EXPECT_EQ(job.settings.plotMargin, 2.5f);
    ASSERT_EQ(job.codes.lineApertures.count, 1);
    EXPECT_EQ(job.codes.lineApertures.entries[1].size, 0.2f);
    EXPECT_EQ(job.codes.lineApertures.entries[1].code, 10.0f);
    ASSERT_EQ(job.codes.landApertures.count, 1);
    EXPECT_EQ(job.codes.landApertures.entries[1].code, 20.0f);
    ASSERT_EQ(job.codes.drillTools.count, 1);
    EXPECT_EQ(job.codes.drillTools.entries[1].size, 0.8f);
    EXPECT_EQ(job.settings.drillHeadText, "G90");
    EXPECT_TRUE(job.settings.drillHeadOwnLine);
    EXPECT_EQ(job.settings.listNames[1], "list1.txt");
    EXPECT_EQ(job.settings.listNames[2], "list2.txt");
    // The last setter entered leaves its name.
    EXPECT_EQ(job.steps.Text(), "OutListSet");
}

TEST(ConfigFileRead, LastLineWinsForOneCellAndCodeLinesAppend) {
    Configured job;
    job.ReadText(
        ">Z1\n"  // LF alone reads the same
        ">D0.5 12\n"
        ">F1 first.gbr\n"
        ">Z3\n"
        ">D0.3 11\n"
        ">F1 second.gbr\n"
        ">A1\n"
        ">A0\n"
        ">D0.2 10");  // a last line without a line end
    EXPECT_EQ(job.settings.plotMargin, 3.0f);
    EXPECT_EQ(job.settings.fileNames[1], "second.gbr");
    EXPECT_FALSE(job.settings.drawnSizeClasses);
    ASSERT_EQ(job.codes.lineApertures.count, 3);
    EXPECT_EQ(job.codes.lineApertures.entries[1].code, 12.0f);
    EXPECT_EQ(job.codes.lineApertures.entries[2].code, 11.0f);
    EXPECT_EQ(job.codes.lineApertures.entries[3].code, 10.0f);
}

// Once read, every entry of each table has its code as text, with and
// without a "0" before the point, and so has entry 0, which stands for no
// entry and code 0.
TEST(ConfigFileRead, EveryEntryHasItsCodeTexts) {
    Configured job;
    job.ReadText(">D0.2 10\r\n>D0.3 0.25\r\n>L1.0 -0.5\r\n>T0.8 1.5\r\n>T1.0 0.75\r\n");
    struct Case {
        const CodeTable& table;
        int16_t entry;
        const char* text;
        const char* flashText;
    };
    const Case cases[] = {
        {job.codes.lineApertures, 0, "0", "0"},      {job.codes.lineApertures, 1, "10", "10"},
        {job.codes.lineApertures, 2, "0.25", ".25"}, {job.codes.landApertures, 0, "0", "0"},
        {job.codes.landApertures, 1, "-0.5", "-.5"}, {job.codes.drillTools, 0, "0", "0"},
        {job.codes.drillTools, 1, "1.5", "1.5"},     {job.codes.drillTools, 2, "0.75", ".75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " of entry " + std::to_string(c.entry));
        EXPECT_EQ(c.table.Entry(c.entry).text, c.text);
        EXPECT_EQ(c.table.Entry(c.entry).flashText, c.flashText);
    }
}

TEST(ConfigFileRead, DoubleByteTextIsReadFromCodePage932) {
    Configured job;
    job.ReadText(test::Cp932Lines({">F1 基板パターン.gbr", ">F2表ｶﾅ.gbr", ">I0 ドリル"}));
    EXPECT_EQ(job.settings.fileNames[1], "基板パターン.gbr");
    EXPECT_EQ(job.settings.fileNames[2],
              "ｶﾅ.gbr");  // "表" (0x95 0x5C) is character 2: one character
    EXPECT_EQ(job.settings.drillHeadText, "ドリル");
}

TEST(ConfigFileRead, FailuresLeaveTheStepNameOfWhereTheyHappened) {
    struct Case {
        const char* line;
        const char* step;
    };
    const Case cases[] = {
        {">H3 1", "DrillSet"},    {">V390 1", "ValueSet"},  {">V093 1", "ValueSet"},
        {">V006 1", "ValueSet"},  {">F8 x", "FileNameSet"}, {">D0.4", "DCodeSet"},
        {">L", "LCodeSet"},       {">T", "TCodeSet"},       {">Z1e39", "ZeroPlaceSet"},
        {">A1e39", "flgAutoSet"}, {">S1e40", "flgHojoSet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Configured job;
        std::string step;
        try {
            job.ReadText(std::string(">Z1\r\n") + c.line + "\r\n>Z2\r\n");
        } catch (const JobFailure&) {
            step = job.steps.Text();
        }
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(job.settings.plotMargin, 1.0f) << "the lines after the failure are not read";
    }
}

TEST(ConfigFileRead, MissingFileFailsUnderConfigFileRead) {
    Configured job;
    job.settings.configPath = job.folder.Path("absent.cfg");
    const StepGuard before(job.steps, Step::ReadCommandLine);
    EXPECT_THROW(job.Read(), JobFailure);
    EXPECT_EQ(job.steps.Text(), "ConfigFileRead");
}

}  // namespace
}  // namespace velmora
