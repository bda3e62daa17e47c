// The job as a whole, through the real executable: message boxes, the message
// file's frame, the output folder and the removal of earlier outputs.
#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace velmora::test {
namespace {

const char* const kUsage = "velmora <フルパス>\\<主ファイル名> の形式で起動してください。";

std::string BoxOnStderr(const std::string& message) {
    return std::string("ERROR\n") + message + "\n\n" + kUsage + "\n";
}

const std::string kNames =
    ">F1 p1.gbr\r\n>F2 p2.gbr\r\n>F3 r1.gbr\r\n>F4 r2.gbr\r\n>F5 d.nc\r\n>F6 d.gbr\r\n>F7 "
    "o.gbr\r\n";

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MessageBoxes, EachUsageFaultShowsItsBoxAndTouchesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    Sandbox box;
    box.WriteConfig(kNames);
    box.Write("board.pad", "");
    const std::string dir = box.Dir().string();
    const Case cases[] = {
        {"no argument", {}, "データファイルの指定がありません"},
        {"missing data file", {dir + "/nothing"}, "データファイルがありません"},
        {"a folder named like the data file", {dir + "/folder"}, "データファイルがありません"},
        {"bare name without a separator", {"board"}, "データファイルの指定があやまっています"},
    };
    box.Write("folder.pad/keep", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = box.Run(c.args);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, BoxOnStderr(c.message));
        EXPECT_FALSE(box.Exists("board_.pas"));
        EXPECT_FALSE(box.Exists("nothing_.pas"));
    }
}

TEST(MessageFile, MissingOutputFolderEndsBeforeAnyRemoval) {
    Sandbox box;
    box.WriteConfig(">P2 " + box.Dir().string() + "/absent\r\n" + kNames);
    box.Write("board.pad", "*** Parts\r\nR1,1,1,1,10,10\r\n");
    box.Write("p1.gbr", "earlier");
    RunResult run = box.RunBoard("board");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(
        box.Read("board_.pas"),
        Cp932Lines(Concat({"*** Message", "<ERROR>", "出力先のフォルダが存在しません"}, Banner())));
    EXPECT_EQ(box.Read("p1.gbr"), "earlier");
}

TEST(MessageFile, RunTimeFailureWritesTheReportAndBanner) {
    Sandbox box;
    box.WriteConfig(kNames);
    // Field 4 of a pad line is missing: the extraction fails in the hole table scan.
    box.Write("board.pad", "*** Parts\r\nR1,1,100\r\n");
    RunResult run = box.RunBoard("board");
    EXPECT_EQ(run.exitStatus, 1);
    std::string text = box.Read("board_.pas");
    std::vector<std::string> tail = Concat({"PickData", ""}, Banner());
    EXPECT_TRUE(text.starts_with(Cp932Lines({"*** Message", "<ERROR>", "==SYSTEM ERROR=="})))
        << text;
    EXPECT_TRUE(text.ends_with(Cp932Lines(tail))) << text;
    // Two empty lines in a row before the first rule: the report's last and the banner's first.
    EXPECT_NE(text.find("PickData\r\n\r\n\r\n=============================\r\n"),
              std::string::npos);
}

TEST(MessageFile, ConfigurationFailureBeforeTheMessageFileGoesToStandardError) {
    Sandbox box;
    box.WriteConfig(">F8 nowhere\r\n");
    box.Write("board.pad", "");
    RunResult run = box.RunBoard("board");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_FALSE(box.Exists("board_.pas"));
    EXPECT_TRUE(run.err.starts_with("ERROR\n")) << run.err;
    EXPECT_TRUE(run.err.ends_with("\nFileNameSet\n")) << run.err;
}

TEST(MessageFile, MissingConfigurationIsReportedUnderConfigFileRead) {
    Sandbox box;
    box.Write("board.pad", "");
    RunResult run = box.RunBoard("board");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.err.ends_with("\nConfigFileRead\n")) << run.err;
}

TEST(OutputFolder, PSettingMovesOutputsWhileTheMessageFileStaysBesideTheLayout) {
    Sandbox box;
    box.Write("out/.keep", "");
    box.WriteConfig(">P2 " + box.Dir().string() + "/out\r\n" + kNames);
    box.Write("pcb/board.pad", "");
    RunResult run = box.RunBoard("pcb/board");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(box.Exists("pcb/board_.pas"));
    EXPECT_EQ(box.Read("out/r1.gbr"), "G71*G90*D02*G01X0Y0*M00*\r\n");
    EXPECT_FALSE(box.Exists("pcb/r1.gbr"));
}

TEST(OutputFolder, EarlierOutputsAreRemovedEvenWhenThisRunDoesNotWriteThem) {
    Sandbox box;
    box.WriteConfig(kNames);
    box.Write("board.pad", "");
    box.Write("o.gbr", "an outline of an earlier run");
    box.Write("unrelated.gbr", "kept");
    RunResult run = box.RunBoard("board");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(box.Exists("o.gbr"));
    EXPECT_EQ(box.Read("unrelated.gbr"), "kept");
}

TEST(OutputFolder, AnOutputThatWouldOverwriteAnInputStopsTheJobBeforeRemoval) {
    Sandbox box;
    box.WriteConfig(">F1 board.pad\r\n>F2 p2.gbr\r\n");
    box.Write("board.pad", "*** Pitch\r\n0\r\n");
    box.Write("p2.gbr", "earlier");
    RunResult run = box.RunBoard("board");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(box.Read("board.pad"), "*** Pitch\r\n0\r\n");
    EXPECT_EQ(box.Read("p2.gbr"), "earlier");
    EXPECT_NE(box.Read("board_.pas").find(Cp932Lines({"DeleteFile", ""})), std::string::npos);
}

TEST(CommandLine, HelpAndVersionPrintAndSucceed) {
    Sandbox box;
    RunResult help = box.Run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("usage"), std::string::npos);
    RunResult version = box.Run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "Velmora 1.21\n");
}

}  // namespace
}  // namespace velmora::test
