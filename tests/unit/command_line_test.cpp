// The output locations derived from the argument text, and the configuration path.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"

namespace velmora {
namespace {

// One call of DeriveLocations and what must come of it. The message file and output folder are
// compared only when box is 0, so the rejected cases leave both empty.
struct Case {
    const char* name;
    std::string argument;
    bool dataFileExists;
    int box;
    std::string dataFile;  // the path asked about; empty when none is asked
    std::string messageFile;
    std::string outputFolder;
};

// The lambda stands in for the check on the disk: it gives the answer set in the case and records
// each path it was asked about, so no real file is needed.
void Check(const Case& c, char separator) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    Locations got = DeriveLocations(c.argument, separator, [&](const std::string& path) {
        asked.push_back(path);
        return c.dataFileExists;
    });
    EXPECT_EQ(got.messageBox, c.box);
    // An empty dataFile means the argument has to be turned down before the lookup. Otherwise the
    // whole vector is compared, so a second question fails the test just as a wrong path does.
    if (c.dataFile.empty()) {
        EXPECT_TRUE(asked.empty());
    } else {
        EXPECT_EQ(asked, std::vector<std::string>{c.dataFile});
    }
    // With a non-zero box the contents of the returned paths are left open; these tests promise
    // nothing about them.
    if (c.box == 0) {
        EXPECT_EQ(got.dataFilePath, c.dataFile);
        EXPECT_EQ(got.messageFilePath, c.messageFile);
        EXPECT_EQ(got.outputFolder, c.outputFolder);
    }
}

TEST(DeriveLocations, WindowsPaths) {
    // Box 1 goes with an empty argument, 2 with a data file that the lookup denies, 3 with a path
    // that has no separator. The bare name expects board.pad to be asked about and still ends in
    // 3, so the lookup comes before the search for a separator.
    const Case cases[] = {
        {"full path", "\"C:\\work\\pcb\\board\"", true, 0, "C:\\work\\pcb\\board.pad",
         "C:\\work\\pcb\\board_.pas", "C:\\work\\pcb"},
        {"drive root keeps its backslash", "\"C:\\board\"", true, 0, "C:\\board.pad",
         "C:\\board_.pas", "C:\\"},
        {"network path", "\"\\\\server\\share\\board\"", true, 0, "\\\\server\\share\\board.pad",
         "\\\\server\\share\\board_.pas", "\\\\server\\share"},
        {"double-byte folder", "\"C:\\基板\\board\"", true, 0, "C:\\基板\\board.pad",
         "C:\\基板\\board_.pas", "C:\\基板"},
        {"blank inside the path", "\"C:\\my pcb\\a b\"", true, 0, "C:\\my pcb\\a b.pad",
         "C:\\my pcb\\a b_.pas", "C:\\my pcb"},
        {"the last separator counts", "\"D:\\a\\b\\c\\d\"", true, 0, "D:\\a\\b\\c\\d.pad",
         "D:\\a\\b\\c\\d_.pas", "D:\\a\\b\\c"},
        // First and last characters are dropped as whole characters, whatever they are.
        {"no quotes but double-byte ends", "基C:\\x\\b板", true, 0, "C:\\x\\b.pad", "C:\\x\\b_.pas",
         "C:\\x"},
        {"unquoted argument loses real characters", "C:\\work\\board", false, 2,
         ":\\work\\boar.pad", "", ""},
        {"empty command line", "", true, 1, "", "", ""},
        {"data file not found", "\"C:\\work\\pcb\\board\"", false, 2, "C:\\work\\pcb\\board.pad",
         "", ""},
        {"bare file name", "\"board\"", true, 3, "board.pad", "", ""},
        {"slash is no separator here", "\"/home/me/board\"", true, 3, "/home/me/board.pad", "", ""},
    };
    for (const Case& c : cases) Check(c, '\\');
}

// The same rules with a slash. Two quotes with nothing between them still lead to a lookup, for
// ".pad", and are turned down only afterwards for want of a separator.
TEST(DeriveLocations, PosixPaths) {
    const Case cases[] = {
        {"full path", "\"/home/me/pcb/board\"", true, 0, "/home/me/pcb/board.pad",
         "/home/me/pcb/board_.pas", "/home/me/pcb"},
        {"board in the root", "\"/board\"", true, 0, "/board.pad", "/board_.pas", "/"},
        {"relative path", "\"rel/dir/board\"", true, 0, "rel/dir/board.pad", "rel/dir/board_.pas",
         "rel/dir"},
        {"blanks joined into one argument", "\"/home/me/my board\"", true, 0,
         "/home/me/my board.pad", "/home/me/my board_.pas", "/home/me"},
        {"double-byte names", "\"/home/me/基板/ボード\"", true, 0, "/home/me/基板/ボード.pad",
         "/home/me/基板/ボード_.pas", "/home/me/基板"},
        {"unquoted argument loses real characters", "/home/me/board", false, 2, "home/me/boar.pad",
         "", ""},
        {"empty command line", "", true, 1, "", "", ""},
        {"data file not found", "\"/home/me/pcb/board\"", false, 2, "/home/me/pcb/board.pad", "",
         ""},
        {"bare file name", "\"board\"", true, 3, "board.pad", "", ""},
        {"nothing between the quotes", "\"\"", true, 3, ".pad", "", ""},
        {"backslash is no separator here", "\"C:\\work\\board\"", true, 3, "C:\\work\\board.pad",
         "", ""},
    };
    for (const Case& c : cases) Check(c, '/');
}

// A single character is both the first and the last one, so dropping both must not reach past the
// text. Only a non-zero box is required; which one is left open.
TEST(DeriveLocations, ArgumentOfOneCharacterIsRejected) {
    for (char separator : {'\\', '/'}) {
        // The lookup says yes here, so the rejection cannot be put down to a missing data file.
        Locations got = DeriveLocations("\"", separator, [](const std::string&) { return true; });
        EXPECT_NE(got.messageBox, 0);
    }
}

TEST(InOutputFolder, FolderSeparatorAndNameEvenAfterARoot) {
    // Taken from the platform, so the expected paths hold whichever separator the build uses.
    const std::string sep(1, platform::PathSeparator());
    Settings settings;
    settings.outputFolder = "out";
    EXPECT_EQ(settings.InOutputFolder("p1.gbr"), "out" + sep + "p1.gbr");
    settings.outputFolder = sep;  // a root folder gets the separator like any other
    EXPECT_EQ(settings.InOutputFolder("p1.gbr"), sep + sep + "p1.gbr");
    // An empty folder is not a special case either: the separator still goes in front of the name.
    settings.outputFolder = "";
    EXPECT_EQ(settings.InOutputFolder("list.txt"), sep + "list.txt");
}

// Only the last extension is replaced, so conv.v2.exe becomes conv.v2.cfg. The dot must lie behind
// the last separator: in C:\dir.d\conv it belongs to the folder, and .cfg is simply appended.
TEST(ConfigPathFor, FolderThenNameWithoutItsLastExtension) {
    struct PathCase {
        const char* exe;
        char separator;
        const char* config;
    };
    const PathCase cases[] = {
        {"C:\\Program Files\\Velmora\\velmora.exe", '\\',
         "C:\\Program Files\\Velmora\\velmora.cfg"},
        {"C:\\tools\\conv.v2.exe", '\\', "C:\\tools\\conv.v2.cfg"},
        {"C:\\tools\\renamed.exe", '\\', "C:\\tools\\renamed.cfg"},
        {"C:\\dir.d\\conv", '\\', "C:\\dir.d\\conv.cfg"},
        {"\\\\server\\share\\velmora.exe", '\\', "\\\\server\\share\\velmora.cfg"},
        {"/usr/local/bin/velmora", '/', "/usr/local/bin/velmora.cfg"},
        {"/opt/v/velmora.bin", '/', "/opt/v/velmora.cfg"},
        {"/opt/v.d/velmora", '/', "/opt/v.d/velmora.cfg"},
        {"/home/me/基板/変換.exe", '/', "/home/me/基板/変換.cfg"},
        {"/velmora", '/', "/velmora.cfg"},
    };
    for (const PathCase& c : cases) {
        // Names the failing path in the output, since the cases share one expectation.
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(ConfigPathFor(c.exe, c.separator), c.config);
    }
}

}  // namespace
}  // namespace velmora
