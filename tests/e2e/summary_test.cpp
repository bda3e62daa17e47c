// The summary report in the message file and its mirror lists, through the
// real executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/job_files.h"

namespace velmora::test {
namespace {

// D: track width 0.254 mm -> entry 2 (code 10), fills 0.3 mm -> entry 3 (code 11);
//    entries 1 and 4 never fit.
// L: drawn 10 -> 1.5 mm -> entry 2 (code 30), drawn 14 -> 1.6 mm -> entry 3
//    (code 22), drawn 15 -> 2.0 mm -> entry 4 (code 22 again); entries 1, 5 unused.
// T: 0.8 mm -> entry 2 (T3), 1.0 -> entry 3 (T4), 1.2 -> entry 4 (T5); 1 and 5 unused.
// Entry 7 has no name: no outline is drawn, and the summary shows two quotes.
const std::string kConfig = kNamesButOutline +
                            ">Z0\r\n>A1\r\n>H0 0.8\r\n"
                            ">D0.15 9\r\n>D0.254 10\r\n>D0.3 11\r\n>D1.0 19\r\n"
                            ">L1.0 21\r\n>L1.2345 30\r\n>L1.6 22\r\n>L2.0 22\r\n>L3.0 25\r\n"
                            ">T0.6 1\r\n>T0.8 3\r\n>T1.0 4\r\n>T1.2 5\r\n>T3.2 6\r\n"
                            ">V041 0.254\r\n>V042 1.5\r\n>V052 1.6\r\n>V062 2.0\r\n";

// T3: non-through 3 (two pads and a through-hole line without drill size, all
// taking the default), through 2. T4: through 1. T5: non-through 2.
const Lines kLayout = {"*** Parts",      "P1,1,10,10,10,10", "P2,1,20,10,14,14", "*** ThruHole",
                       "30,10,15,15,8",  "40,10,10,10,8",    "50,10,10,10,10",   "60,10,10,10,0",
                       "*** Hole",       "70,10,12",         "80,10,12",         "*** BottomLine",
                       "10,10,20,10,10", "*** TopFill",      "10,10,80,10"};

const Lines kUsedLines = {"D10 :φ 0.254 mm", "D11 :φ 0.300 mm"};
const Lines kUsedLands = {"D30 :φ 1.235 mm", "D22 :φ 1.600 mm", "D22 :φ 2.000 mm"};
const Lines kNonThrough = {"T3 :φ 0.800 mm  3個所", "T5 :φ 1.200 mm  2個所"};
const Lines kThrough = {"T3 :φ 0.800 mm  2個所", "T4 :φ 1.000 mm  1個所"};

const std::string kFormat = "整数部 4，少数部 3，小数点無し　先行ゼロサプレス";

Lines PatternPart(const Lines& lines, const Lines& lands, const std::string& outline) {
    Lines part = {"■パターンデータ出力",
                  "--------------------",
                  "単位 mm",
                  kFormat,
                  "データ区切り '*'",
                  "",
                  "使用Ｄコード",
                  "(丸アパーチャ　ライン)",
                  "----------------------"};
    part = Concat(part, lines);
    part = Concat(part, {"", "使用Ｄコード", "(丸アパーチャ　ランド・レジスト)",
                         "--------------------------------"});
    part = Concat(part, lands);
    return Concat(
        part, {"", "出力ファイル名", "--------------", "パターン(半田面)　\"p1.gbr\"",
               "パターン(部品面)　\"p2.gbr\"", "レジスト(半田面)　\"r1.gbr\"",
               "レジスト(部品面)　\"r2.gbr\"", "基板外形　　　　　\"" + outline + "\"", "", ""});
}

Lines DrillPart(const std::string& title, const std::string& separator, const Lines& nonThrough,
                const Lines& through, const std::string& file) {
    Lines part = {title,
                  "--------------------",
                  "単位 mm",
                  kFormat,
                  separator,
                  "",
                  "使用Ｔコード(ノンスルーホール)",
                  "------------------------------"};
    part = Concat(part, nonThrough);
    part = Concat(part, {"", "使用Ｔコード(スルーホール)", "--------------------------"});
    part = Concat(part, through);
    return Concat(part, {"", "出力ファイル名", "--------------", "ドリル  \"" + file + "\"", ""});
}

Lines DrillParts(const Lines& nonThrough, const Lines& through) {
    Lines one = DrillPart("■ドリルデータ出力１", "データ区切り CR/LF", nonThrough, through, "d.nc");
    one.push_back("");
    return Concat(
        one, DrillPart("■ドリルデータ出力２", "データ区切り '*'", nonThrough, through, "d.gbr"));
}

const Lines kCompletion = {"*** Message", "ガーバーデータ変換処理　終了", "", ""};

std::set<std::string> FilesIn(const Sandbox& box) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(box.Dir()))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(Summary, FullReportOfAJobWithUsedAndUnusedEntries) {
    Sandbox box;
    Outputs run = Convert(box, kConfig, kLayout);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    Lines expected = Concat(kCompletion, SummaryHead(box.Dir().string()));
    expected = Concat(expected, PatternPart(kUsedLines, kUsedLands, ""));
    expected = Concat(expected, DrillParts(kNonThrough, kThrough));
    expected = Concat(expected, Banner());
    EXPECT_EQ(box.Read("board_.pas"), Cp932Lines(expected));
    // No list is named, so none is written.
    EXPECT_EQ(FilesIn(box),
              (std::set<std::string>{".stderr", ".stdout", "bin", "board.pad", "board_.pas",
                                     "d.gbr", "d.nc", "p1.gbr", "p2.gbr", "r1.gbr", "r2.gbr"}));
}

TEST(Summary, EmptyListsLeaveOnlyTheirHeadingsAndRules) {
    Sandbox box;
    Outputs run = Convert(box, kNames, {});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    Lines expected = Concat(kCompletion, SummaryHead(box.Dir().string()));
    expected = Concat(expected, PatternPart({}, {}, "o.gbr"));
    expected = Concat(expected, DrillParts({}, {}));
    EXPECT_EQ(box.Read("board_.pas"), Cp932Lines(Concat(expected, Banner())));
}

TEST(Summary, JapaneseTextsAreWrittenInCodePage932) {
    Sandbox box;
    Outputs run = Convert(box, kConfig, kLayout);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    const std::string text = box.Read("board_.pas");
    // Byte values written out by hand: "■" 81 A1, "φ" 83 D3, the ideographic
    // space 81 40, the full-width comma 81 43, "ド" 83 68, "リ" 83 8A, "ル" 83 8B.
    const char* const pieces[] = {
        "\r\n\x81\xA1",                                // a part title begins with the square
        "\r\nD10 :\x83\xD3 0.254 mm\r\n",              // aperture line
        "\r\nT3 :\x83\xD3 0.800 mm  3",                // tool line, two ASCII blanks after mm
        "\r\n\x83\x68\x83\x8A\x83\x8B  \"d.nc\"\r\n",  // drill label: three characters, two blanks
        "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\"\"\r\n",  // outline label: five ideographic
                                                             // spaces
        "\r\n\x90\xae\x90\x94\x95\x94 4\x81\x43",            // 整数部 4，
        "\r\n--------------------\r\n",  // 20 hyphens under the 10 full-width title
    };
    for (const char* piece : pieces) EXPECT_NE(text.find(piece), std::string::npos) << piece;
    // The completion line: its two halves joined by one ideographic space.
    EXPECT_NE(text.find(Cp932("ガーバーデータ変換処理") + "\x81\x40" + Cp932("終了") + "\r\n"),
              std::string::npos);
    // A pattern label: its text and one ideographic space.
    EXPECT_NE(text.find("\r\n" + Cp932("パターン(半田面)") + "\x81\x40\"p1.gbr\"\r\n"),
              std::string::npos);
}

TEST(Summary, AFolderNameTheCodePageLacksIsReportedWithAQuestionMark) {
    Sandbox box;
    box.WriteConfig(kConfig);
    box.Write("jos\xC3\xA9/board.pad", CrLf(kLayout));
    RunResult run = box.RunBoard("jos\xC3\xA9/board");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string head = Cp932Lines({"*** Message", "ガーバーデータ変換処理　終了", "", "",
                                         "出力フォルダ", "------------", box.Path("jos?")});
    EXPECT_TRUE(box.Read("jos\xC3\xA9/board_.pas").starts_with(head));
}

TEST(MirrorLists, ThePatternPartGoesToList1AndTheDrillPartsToList2) {
    const Lines pattern = PatternPart(kUsedLines, kUsedLands, "");
    const Lines drill = DrillParts(kNonThrough, kThrough);
    struct Case {
        const char* name;
        std::string lists;
        std::vector<std::pair<std::string, Lines>> files;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"only list 2", ">O2 l2.lst\r\n", {{"l2.lst", drill}}, {"l1.lst"}},
        {"both lists",
         ">O1 l1.lst\r\n>O2 l2.lst\r\n",
         {{"l1.lst", pattern}, {"l2.lst", drill}},
         {}},
        // Selectors 3 to 9 name list 2 too.
        {"list 2 by selector 7",
         ">O1 l1.lst\r\n>O7 l2.lst\r\n",
         {{"l1.lst", pattern}, {"l2.lst", drill}},
         {}},
        {"both lists under one name",
         ">O1 both.lst\r\n>O2 both.lst\r\n",
         {{"both.lst", Concat(pattern, drill)}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        // Lists of an earlier run are replaced, not appended to.
        box.Write("l1.lst", "earlier list 1\r\n");
        box.Write("l2.lst", "earlier list 2\r\n");
        box.Write("both.lst", "earlier list\r\n");
        Outputs run = Convert(box, kConfig + c.lists, kLayout);
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        for (const auto& [name, lines] : c.files)
            EXPECT_EQ(box.Read(name), Cp932Lines(lines)) << name;
        for (const std::string& name : c.absent)
            EXPECT_TRUE(box.Read(name).starts_with("earlier")) << name;
        // The message file holds the whole summary whatever the lists are.
        Lines expected = Concat(kCompletion, SummaryHead(box.Dir().string()));
        expected = Concat(Concat(Concat(expected, pattern), drill), Banner());
        EXPECT_EQ(box.Read("board_.pas"), Cp932Lines(expected));
    }
}

TEST(MirrorLists, AListThatCannotBeCreatedFailsTheJobBeforeTheSummary) {
    Sandbox box;
    // A folder where list 1 should go cannot be opened as a file.
    box.Write("taken.lst/keep", "");
    Outputs run = Convert(box, kConfig + ">O1 taken.lst\r\n", kLayout);
    EXPECT_EQ(run.result.exitStatus, 1);
    const std::string text = box.Read("board_.pas");
    EXPECT_TRUE(text.starts_with(Cp932Lines(kCompletion))) << text;
    EXPECT_EQ(text.find(Cp932("出力フォルダ")), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(Cp932Lines(Concat({"OutListFileOpen", ""}, Banner())))) << text;
    EXPECT_NE(text.find(Cp932Lines({"<ERROR>", "==SYSTEM ERROR=="})), std::string::npos) << text;
}

TEST(MirrorLists, AListThatCannotBeWrittenStopsAndTheReportEndsTheMessageFile) {
#ifdef _WIN32
    GTEST_SKIP() << "a full device (/dev/full) is POSIX";
#else
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const Lines pattern = PatternPart(kUsedLines, kUsedLands, "");
    struct Case {
        const char* name;
        const char* lists;        // {full} names /dev/full from the output folder
        Lines beforeTheFailure;   // the summary in the message file up to the failing line
        const char* kept;         // the other list, as far as the summary came
        std::string keptLines;
    };
    const Case cases[] = {
        {"list 1 on a full device", ">O1 {full}\r\n>O2 l2.lst\r\n", {"■パターンデータ出力"},
         "l2.lst", ""},  // created with list 1, never written to
        {"list 2 on a full device", ">O1 l1.lst\r\n>O2 {full}\r\n",
         Concat(pattern, {"■ドリルデータ出力１"}), "l1.lst", Cp932Lines(pattern)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        std::string lists = c.lists;
        const std::string full =
            std::filesystem::path("/dev/full").lexically_relative(box.Dir()).string();
        lists.replace(lists.find("{full}"), 6, full);
        Outputs run = Convert(box, kConfig + lists, kLayout);
        EXPECT_EQ(run.result.exitStatus, 1) << run.result.err;
        EXPECT_EQ(run.result.err, "");
        Lines head = Concat(kCompletion, SummaryHead(box.Dir().string()));
        const std::string text = run.message;
        const std::string expectedStart = Cp932Lines(Concat(
            Concat(head, c.beforeTheFailure), {"<ERROR>", "==SYSTEM ERROR=="}));
        const std::string tail = Cp932Lines(Concat({"OutListFileOpen", ""}, Banner()));
        ASSERT_TRUE(text.starts_with(expectedStart)) << text;
        ASSERT_TRUE(text.ends_with(tail)) << text;
        // Between them, the description alone, naming the list.
        const std::string description =
            text.substr(expectedStart.size(), text.size() - expectedStart.size() - tail.size());
        EXPECT_TRUE(description.starts_with("cannot write " + box.Path(full))) << description;
        EXPECT_EQ(box.Read(c.kept), c.keptLines);
    }
#endif
}

TEST(MirrorLists, AFailingJobLeavesNoListOfAnEarlierRun) {
    Sandbox box;
    const std::string lists = ">O1 l1.lst\r\n>O2 l2.lst\r\n";
    Outputs good = Convert(box, kConfig + lists, kLayout);
    ASSERT_EQ(good.result.exitStatus, 0) << good.result.err;
    ASSERT_TRUE(box.Exists("l1.lst"));
    ASSERT_TRUE(box.Exists("l2.lst"));
    // Field 4 of a pad line is missing: the job fails in the hole table scan.
    Outputs failed = Convert(box, kConfig + lists, {"*** Parts", "R1,1,100"});
    EXPECT_EQ(failed.result.exitStatus, 1);
    ExpectErrorReport(failed.message, "PickData");
    EXPECT_EQ(FilesIn(box), (std::set<std::string>{".stderr", ".stdout", "bin", "board.pad",
                                                   "board_.pas"}));
}

TEST(MirrorLists, ALinkAtTheMessageFileOrAListIsReplacedNotWrittenThrough) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows that the tests do not assume";
#else
    struct Case {
        const char* name;
        const char* linked;  // the report file that is a link at first
    };
    for (const Case c : {Case{"the message file", "board_.pas"}, Case{"list 1", "l1.lst"},
                         Case{"list 2", "l2.lst"}}) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.Write("elsewhere.txt", "kept");
        std::filesystem::create_symlink(box.Dir() / "elsewhere.txt", box.Dir() / c.linked);
        Outputs run = Convert(box, kConfig + ">O1 l1.lst\r\n>O2 l2.lst\r\n", kLayout);
        ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
        EXPECT_EQ(box.Read("elsewhere.txt"), "kept");
        EXPECT_FALSE(std::filesystem::is_symlink(box.Dir() / c.linked));
        EXPECT_EQ(box.Read("l1.lst"), Cp932Lines(PatternPart(kUsedLines, kUsedLands, "")));
        EXPECT_EQ(box.Read("l2.lst"), Cp932Lines(DrillParts(kNonThrough, kThrough)));
        EXPECT_TRUE(run.message.ends_with(Cp932Lines(Banner())));
    }
#endif
}

}  // namespace
}  // namespace velmora::test
