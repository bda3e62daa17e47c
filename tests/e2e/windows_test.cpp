// Windows only: the command line as the layout editor writes it, drive letters
// and the drive root, the configuration beside a renamed program, folders with
// Japanese names, and the file system's own rules on names.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <fstream>

#include "support/job_files.h"

namespace velmora::test {
namespace {

TEST(WindowsCommandLine, TheTextAfterTheProgramNameIsTakenAsItStands) {
    struct Case {
        const char* name;
        std::string line;
        int exitStatus;
        std::string err;
    };
    Sandbox box;
    box.WriteConfig(kNames);
    box.Write("pcb/board.pad", "");
    const std::string board = box.Path("pcb/board");
    const std::string exe = Utf8(box.Exe());
    const Case cases[] = {
        {"quoted, as the layout editor passes it", box.QuotedExe() + " \"" + board + "\"", 0, ""},
        {"program name without quotes", exe + " \"" + board + "\"", 0, ""},
        {"blanks and a tab before the argument", box.QuotedExe() + "  \t \"" + board + "\"", 0, ""},
        // C:\...\pcb\board loses its drive letter and its last "d".
        {"argument without quotes", box.QuotedExe() + " " + board, 2,
         BoxOnStderr("データファイルがありません")},
        // The blank is the last character, so the closing quote stays in the path.
        {"a blank after the closing quote", box.QuotedExe() + " \"" + board + "\" ", 2,
         BoxOnStderr("データファイルがありません")},
        {"only blanks after the program name", box.QuotedExe() + "   ", 2,
         BoxOnStderr("データファイルの指定がありません")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.line.starts_with(exe) && exe.find(' ') != std::string::npos) continue;
        std::error_code ec;
        fs::remove(box.Dir() / "pcb" / "board_.pas", ec);
        fs::remove(box.Dir() / "pcb" / "r1.gbr", ec);
        RunResult run = box.RunCommandLine(c.line);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(box.Exists("pcb/board_.pas"), c.exitStatus == 0);
        EXPECT_EQ(box.Exists("pcb/r1.gbr"), c.exitStatus == 0);
    }
}

// wine's own export for a path's Linux name; absent on Windows itself.
using UnixNameOf = char*(__cdecl*)(const wchar_t*);

TEST(WindowsCommandLine, ABoardOnWinesZDriveIsFoundAndWrittenThere) {
    auto unixNameOf = reinterpret_cast<UnixNameOf>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixNameOf) GTEST_SKIP() << "not running under wine";
    Sandbox box;
    box.WriteConfig(kNames);
    box.Write("pcb/board.pad", "");
    char* unixName = unixNameOf(box.Dir().c_str());
    ASSERT_NE(unixName, nullptr);
    // Z: is the Linux root: Z:\tmp\...\pcb\board names the same folder.
    std::string folder = "Z:" + std::string(unixName) + "/pcb";
    HeapFree(GetProcessHeap(), 0, unixName);
    for (char& c : folder)
        if (c == '/') c = '\\';
    RunResult run = box.Run({folder + "\\board"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(box.Read("pcb/board_.pas").find(Cp932Lines(SummaryHead(folder))), std::string::npos);
    EXPECT_TRUE(box.Exists("pcb/r1.gbr"));
}

// Files of one test in a drive's root, all named with one prefix, removed at the end.
class DriveRoot {
  public:
    explicit DriveRoot(const fs::path& root) : root_(root) {
        static std::atomic<int> serial{0};
        prefix_ = "velmora-root-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(serial++) + "-";
    }
    ~DriveRoot() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(root_, ec))
            if (Utf8(entry.path().filename()).starts_with(prefix_)) fs::remove(entry.path(), ec);
    }
    std::string Name(const std::string& name) const { return prefix_ + name; }
    fs::path PathOf(const std::string& name) const { return root_ / fs::u8path(prefix_ + name); }
    bool Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary);
        out << bytes;
        return static_cast<bool>(out.flush());
    }

  private:
    fs::path root_;
    std::string prefix_;
};

TEST(WindowsCommandLine, ABoardInTheDriveRootWritesItsOutputsThere) {
    Sandbox box;
    const fs::path root = box.Dir().root_path();  // C:\ under wine: the prefix's drive_c
    DriveRoot files(root);
    if (!files.Write("board.pad", "")) GTEST_SKIP() << "cannot write into " << Utf8(root);
    std::string config;
    for (const char* line :
         {"1 p1.gbr", "2 p2.gbr", "3 r1.gbr", "4 r2.gbr", "5 d.nc", "6 d.gbr", "7 o.gbr"})
        config += ">F" + std::string(line, 2) + files.Name(line + 2) + "\r\n";
    box.WriteConfig(config);
    ASSERT_TRUE(files.Write("o.gbr", "an outline of an earlier run"));
    RunResult run = box.Run({Utf8(files.PathOf("board"))});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The folder is the drive with its backslash, "C:\"; the outputs are built
    // from it like from any other, "C:\" + "\" + name.
    std::string text = ReadFile(files.PathOf("board_.pas"));
    EXPECT_NE(text.find(Cp932Lines(SummaryHead(Utf8(root)))), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(files.PathOf("r1.gbr")));
    EXPECT_FALSE(fs::exists(files.PathOf("o.gbr")));
}

TEST(WindowsConfiguration, IsFoundBesideARenamedExecutable) {
    Sandbox box("Board Tool.exe");
    box.Write("bin/velmora.cfg", ">F3 wrong.gbr\r\n");
    // Convert writes kNames into bin\Board Tool.cfg. The program's name has a
    // blank, so the layout editor quotes it too.
    RunResult run = Convert(box, kNames, {}).result;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(box.Exists("r1.gbr"));
    EXPECT_FALSE(box.Exists("wrong.gbr"));
}

TEST(WindowsPaths, FoldersWithJapaneseNamesAreReadAndWritten) {
    struct Case {
        const char* name;
        std::string outputFolder;  // a P setting; empty for none
        std::string writtenTo;
    };
    const Case cases[] = {
        {"outputs beside the layout", "", "基板データ"},
        {"outputs in a folder of the P setting", "出力先　ガーバー", "出力先　ガーバー"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        std::string config = kNames;
        if (!c.outputFolder.empty()) {
            box.Write(c.outputFolder + "/.keep", "");
            config += ">P2 " + Cp932(box.Path(c.outputFolder)) + "\r\n";
        }
        box.WriteConfig(config);
        box.Write("基板データ/board.pad", "");
        RunResult run = box.RunBoard("基板データ/board");
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(
            box.Read("基板データ/board_.pas").find(Cp932Lines(SummaryHead(box.Path(c.writtenTo)))),
            std::string::npos);
        EXPECT_TRUE(box.Exists(c.writtenTo + "/r1.gbr"));
    }
}

TEST(WindowsPaths, AnOutputNamedNulIsTheNullDeviceAndIsNeverRemoved) {
    // NUL names the device in every folder; a removal would fail and end the job.
    Sandbox box;
    RunResult run = Convert(box, kNames + ">F5 NUL\r\n", {}).result;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(box.Exists("r1.gbr"));
}

TEST(WindowsPaths, AReadOnlyEarlierOutputIsNotRemovedAndEndsTheJob) {
    Sandbox box;
    fs::path earlier = box.Write("p1.gbr", "earlier");
    fs::permissions(earlier,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Outputs run = Convert(box, kNames, {});
    EXPECT_EQ(run.result.exitStatus, 1);
    EXPECT_EQ(run.p1, "earlier");
    EXPECT_NE(run.message.find(Cp932Lines({"DeleteFile", ""})), std::string::npos);
}

}  // namespace
}  // namespace velmora::test

#endif
