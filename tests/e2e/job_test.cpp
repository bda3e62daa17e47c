// The job as a whole, through the real executable: message boxes, the message
// file's frame, the output folder and the removal of earlier outputs.
#include <gtest/gtest.h>

#include "support/job_files.h"

namespace velmora::test {
namespace {

TEST(MessageBoxes, EachUsageFaultShowsItsBoxAndTouchesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
        std::string tried;  // the English line after the box text
    };
    Sandbox box;
    box.WriteConfig(kNames);
    box.Write("board.pad", "");
    const std::string dir = box.Dir().string();
    const Case cases[] = {
        {"no argument",
         {},
         "データファイルの指定がありません",
         "velmora: no layout was given; start it as velmora \"<folder>/<board>\" for "
         "<folder>/<board>.pad (velmora --help tells more)"},
        {"missing data file",
         {dir + "/nothing"},
         "データファイルがありません",
         "velmora: tried the layout " + dir + "/nothing.pad: there is no such file"},
        {"a folder named like the data file",
         {dir + "/folder"},
         "データファイルがありません",
         "velmora: tried the layout " + dir + "/folder.pad: there is no such file"},
        {"bare name without a separator",
         {"board"},
         "データファイルの指定があやまっています",
         "velmora: the argument \"board\" names no layout in a folder; give it as "
         "\"<folder>/<board>\""},
        {"a long bare name, shortened inside its quotes",
         {std::string(250, 'b')},
         "データファイルの指定があやまっています",
         "velmora: the argument \"" + std::string(200, 'b') +
             "...\" names no layout in a folder; give it as \"<folder>/<board>\""},
    };
    box.Write("folder.pad/keep", "");
    box.Write(std::string(250, 'b') + ".pad", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = box.Run(c.args);
        EXPECT_EQ(run.exitStatus, 2);
#if defined(_WIN32)
        // Windows shows the box itself; only POSIX adds the English line.
        EXPECT_EQ(run.err, BoxOnStderr(c.message));
#else
        EXPECT_EQ(run.err, BoxOnStderr(c.message) + c.tried + "\n");
#endif
        EXPECT_FALSE(box.Exists("board_.pas"));
        EXPECT_FALSE(box.Exists("nothing_.pas"));
    }
}

TEST(MessageFile, MissingOutputFolderEndsBeforeAnyRemoval) {
    Sandbox box;
    box.Write("p1.gbr", "earlier");
    Outputs run = Convert(box, ">P2 " + box.Dir().string() + "/absent\r\n" + kNames,
                          {"*** Parts", "R1,1,1,1,10,10"});
    EXPECT_EQ(run.result.exitStatus, 1);
    EXPECT_EQ(
        run.message,
        Cp932Lines(Concat({"*** Message", "<ERROR>", "出力先のフォルダが存在しません"}, Banner())));
    EXPECT_EQ(run.p1, "earlier");
}

TEST(MessageFile, RunTimeFailureWritesTheReportAndBanner) {
    // Field 4 of a pad line is missing: the extraction fails in the hole table scan.
    Outputs run = Convert(kNames, {"*** Parts", "R1,1,100"});
    EXPECT_EQ(run.result.exitStatus, 1);
    const std::string& text = run.message;
    Lines tail = Concat({"PickData", ""}, Banner());
    EXPECT_TRUE(text.starts_with(Cp932Lines({"*** Message", "<ERROR>", "==SYSTEM ERROR=="})))
        << text;
    EXPECT_TRUE(text.ends_with(Cp932Lines(tail))) << text;
    // Two empty lines in a row before the first rule: the report's last and the banner's first.
    EXPECT_NE(text.find("PickData\r\n\r\n\r\n=============================\r\n"),
              std::string::npos);
}

TEST(MessageFile, ConfigurationFailureBeforeTheMessageFileGoesToStandardError) {
    Sandbox box;
    RunResult run = Convert(box, ">F8 nowhere\r\n", {}).result;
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
    EXPECT_EQ(box.Read("out/r1.gbr"), kHeader + kStop);
    EXPECT_FALSE(box.Exists("pcb/r1.gbr"));
}

TEST(OutputFolder, EarlierOutputsAreRemovedEvenWhenThisRunDoesNotWriteThem) {
    Sandbox box;
    box.Write("o.gbr", "an outline of an earlier run");
    box.Write("unrelated.gbr", "kept");
    RunResult run = Convert(box, kNames, {}).result;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(box.Exists("o.gbr"));
    EXPECT_EQ(box.Read("unrelated.gbr"), "kept");
}

TEST(OutputFolder, AnOutputNamingWhatTheJobReadsOrReportsIntoStopsTheJobBeforeRemoval) {
    struct Case {
        const char* name;
        const char* output;  // the name of output file 1
        const char* what;    // how the report names the file it would overwrite
    };
    const Case cases[] = {
        {"the layout", "board.pad", "the layout data file"},
        {"the message file", "board_.pas", "the message file"},
        {"the configuration", "bin/velmora.cfg", "the configuration file"},
#ifdef _WIN32
        // The file system does not tell letter cases apart.
        {"the layout in other letters", "BOARD.PAD", "the layout data file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const std::string config = std::string(">F1 ") + c.output + "\r\n>F2 p2.gbr\r\n";
        box.Write("p2.gbr", "earlier");
        Outputs run = Convert(box, config, {"*** Pitch", "0"});
        EXPECT_EQ(run.result.exitStatus, 1);
        EXPECT_EQ(box.Read("board.pad"), "*** Pitch\r\n0\r\n");
        EXPECT_EQ(box.Read("bin/velmora.cfg"), config);
        EXPECT_EQ(run.p2, "earlier");
        std::string description = ExpectErrorReport(run.message, "DeleteFile");
        EXPECT_NE(description.find(std::string(" would overwrite ") + c.what + " "),
                  std::string::npos)
            << description;
    }
}

TEST(OutputFolder, OutputsThatNameOneFileOrTheExecutableStopTheJobBeforeRemoval) {
    struct Case {
        const char* name;
        std::string lines;    // after kNames, so that they win; {bin} and {exe}: the executable's folder and name
        const char* refused;  // what the report says would be overwritten
    };
    const Case cases[] = {
        {"outline and solder copper", ">F7 p1.gbr\r\n", "would overwrite output file 1 "},
        {"solder resist and solder copper, fab copies on", ">F3 p1.gbr\r\n>X1 fab\r\n",
         "would overwrite output file 1 "},
        {"drill flashes and NC drill", ">F6 d.nc\r\n", "would overwrite output file 5 "},
        {"one file by two spellings", ">F7 ./sub/../p2.gbr\r\n", "would overwrite output file 2 "},
        {"solder copper named like the executable in its folder", ">P2 {bin}\r\n>F1 {exe}\r\n",
         "would overwrite the executable "},
        {"a list named like the executable in its folder", ">P2 {bin}\r\n>O1 {exe}\r\n",
         "would overwrite the executable "},
    };
#ifdef _WIN32
    const std::string exeName = "velmora.exe";
#else
    const std::string exeName = "velmora";
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        std::string lines = c.lines;
        if (std::size_t at = lines.find("{bin}"); at != std::string::npos)
            lines.replace(at, 5, box.Path("bin"));
        if (std::size_t at = lines.find("{exe}"); at != std::string::npos)
            lines.replace(at, 5, exeName);
        box.WriteConfig(kNames + ">O2 l2.lst\r\n" + lines);
        box.Write("board.pad", CrLf({"*** Parts", "R1,1,1,1,10,10"}));
        box.Write("sub/.keep", "");
        for (const char* name : {"p1.gbr", "p2.gbr", "r1.gbr", "r2.gbr", "d.nc", "d.gbr", "o.gbr",
                                 "l2.lst", "fab/board.gbl", "bin/p1.gbr", "bin/l2.lst"})
            box.Write(name, std::string("earlier ") + name);
        const auto before = FilesBesideTheJob(box);
        RunResult run = box.RunBoard("board");
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        std::string description = ExpectErrorReport(box.Read("board_.pas"), "DeleteFile");
        EXPECT_NE(description.find(c.refused), std::string::npos) << description;
        EXPECT_EQ(FilesBesideTheJob(box), before);
    }
}

TEST(CommandLine, HelpAndVersionPrintAndSucceed) {
    Sandbox box;
    RunResult help = box.Run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
#if defined(_WIN32)
    const std::string board = "<folder>\\<board>";
#else
    const std::string board = "<folder>/<board>";
#endif
    EXPECT_TRUE(help.out.starts_with("usage: velmora \"" + board + "\"\n")) << help.out;
    // The configuration beside the executable that runs, every key, the fab
    // copies, the exit statuses and the message file.
    const std::string config = (box.Dir() / "bin" / "velmora.cfg").string();
    for (const std::string& part :
         {"\n  " + config + "\n", std::string("\n  F n name "), std::string("\n  D, L, T "),
          std::string("\n  V pcq value "), std::string("\n  H p size "), std::string("\n  Z mm "),
          std::string("\n  A, S n "), std::string("\n  I 0 text/2 "), std::string("\n  O 1 name"),
          std::string("\n  P 2 folder "), std::string("\n  X 1 folder/0 "), std::string("\n  M n mm "),
          std::string("\n  J 1/0 "), std::string("<board>-fab.zip"), std::string("<board>.gbrjob"),
          std::string("Exit status: 0 "), std::string("; 1 when"), std::string("; 2 after"),
          board + "_.pas"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    RunResult version = box.Run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "Velmora 1.21\n");
}

}  // namespace
}  // namespace velmora::test
