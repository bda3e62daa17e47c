// Two names of one file, and two jobs on one set of files, through the real
// executable: a folder reached through a link, ".." taken where a link leads,
// hard links, names in other letters on Windows; a second job that would
// write what a first one writes or read its layout by another name; and what
// stands at a lock path.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <list>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/job_files.h"

namespace velmora::test {
namespace {

const std::string kConfig = kNames + ">Z0.25\r\n>D0.1 10\r\n>L0 20\r\n>T0.1 3\r\n";
const Lines kLayoutLines = {"*** Hole", "100,50,10", "*** Area", "1,1,90,1"};
const std::string kLayout = CrLf(kLayoutLines);

// The names of kNames.
const char* const kOutputs[] = {"p1.gbr", "p2.gbr", "r1.gbr", "r2.gbr", "d.nc", "d.gbr", "o.gbr"};

void PrepareBoard(const Sandbox& box) {
    box.WriteConfig(kConfig);
    box.Write("board.pad", kLayout);
}

TEST(Clashes, TwoNamesOfOneFileAreRefusedUnderTheirStepWithEveryFileAsItWas) {
    struct Case {
        const char* name;
        std::string lines;  // after kConfig, so that they win
        void (*make)(const Sandbox& box);
        // The lines of an earlier run without the clash, which leaves its
        // outputs, beginning with output 1's name; empty for a fresh folder.
        std::string earlier;
        // The report's description; {dir} is the folder of the layout.
        std::string description;
        const char* step = "DeleteFile";
    };
    const Case cases[] = {
#ifndef _WIN32
        {"the outline through a linked folder, on a fresh folder",
         ">F1 sub/x.gbr\r\n>F7 sublink/x.gbr\r\n",
         [](const Sandbox& box) { fs::create_directory_symlink("sub", box.Dir() / "sublink"); }, "",
         "output file 7 (board outline) {dir}/sublink/x.gbr would overwrite output file 1 "
         "(copper pattern, solder side) {dir}/sub/x.gbr"},
        {"the outline through a linked folder, on a later run",
         ">F1 sub/x.gbr\r\n>F7 sublink/x.gbr\r\n",
         [](const Sandbox& box) { fs::create_directory_symlink("sub", box.Dir() / "sublink"); },
         ">F1 sub/x.gbr\r\n",
         "output file 7 (board outline) {dir}/sublink/x.gbr would overwrite output file 1 "
         "(copper pattern, solder side) {dir}/sub/x.gbr"},
        {"\"..\" taken from where the link leads", ">F1 sub/x.gbr\r\n>F7 deeplink/../x.gbr\r\n",
         [](const Sandbox& box) {
             fs::create_directory(box.Dir() / "sub" / "deep");
             fs::create_directory_symlink(box.Dir() / "sub" / "deep", box.Dir() / "deeplink");
         },
         "",
         "output file 7 (board outline) {dir}/deeplink/../x.gbr would overwrite output file 1 "
         "(copper pattern, solder side) {dir}/sub/x.gbr"},
        {"a list through a linked folder", ">F1 sub/x.gbr\r\n>O1 sublink/x.gbr\r\n",
         [](const Sandbox& box) { fs::create_directory_symlink("sub", box.Dir() / "sublink"); }, "",
         "list file 1 {dir}/sublink/x.gbr would overwrite output file 1 (copper pattern, solder "
         "side) {dir}/sub/x.gbr"},
        {"the output folder reached through a link to the layout's folder",
         ">P2 {dir}/here\r\n>F1 board.pad\r\n",
         [](const Sandbox& box) { fs::create_directory_symlink(".", box.Dir() / "here"); }, "",
         "output file 1 (copper pattern, solder side) {dir}/here/board.pad would overwrite the "
         "layout data file {dir}/board.pad"},
#else
        {"names in other letters, on a fresh folder", ">F7 SUB\\P1.GBR\r\n>F1 sub\\p1.gbr\r\n",
         nullptr, "",
         "output file 7 (board outline) {dir}\\SUB\\P1.GBR would overwrite output file 1 "
         "(copper pattern, solder side) {dir}\\sub\\p1.gbr"},
#endif
#ifndef _WIN32
        {"the fab folder a link to the output folder, on a fresh folder",
         ">F1 board.gbl\r\n>X1 fab\r\n",
         [](const Sandbox& box) { fs::create_directory_symlink(".", box.Dir() / "fab"); }, "",
         "the fab copy {dir}/fab/board.gbl would overwrite output file 1 {dir}/board.gbl",
         "FabClear"},
        {"the fab folder a link to the output folder, on a later run",
         ">F1 board.gbl\r\n>X1 fab\r\n",
         [](const Sandbox& box) { fs::create_directory_symlink(".", box.Dir() / "fab"); },
         ">F1 board.gbl\r\n",
         "the fab copy {dir}/fab/board.gbl would overwrite output file 1 {dir}/board.gbl",
         "FabClear"},
        {"an earlier fab copy that is a hard link of an earlier output", ">X1 fab\r\n",
         [](const Sandbox& box) {
             box.Write("p2.gbr", "earlier");
             box.Write("fab/keep", "kept");
             fs::create_hard_link(box.Dir() / "p2.gbr", box.Dir() / "fab" / "board.gtl");
         },
         "", "the fab copy {dir}/fab/board.gtl would overwrite output file 2 {dir}/p2.gbr",
         "FabClear"},
#endif
        {"two outputs that are hard links of one earlier file", "",
         [](const Sandbox& box) {
             box.Write("p1.gbr", "earlier");
             fs::create_hard_link(box.Dir() / "p1.gbr", box.Dir() / "p2.gbr");
         },
         "",
         "output file 2 (copper pattern, component side) {dir}" +
             std::string(1, platform::PathSeparator()) +
             "p2.gbr would overwrite output file 1 (copper pattern, solder side) {dir}" +
             std::string(1, platform::PathSeparator()) + "p1.gbr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const std::string dir = box.Path();
        auto placed = [&](std::string text) {
            for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
                text.replace(at, 5, dir);
            return text;
        };
        box.Write("board.pad", kLayout);
        box.Write("sub/keep", "kept");
        if (c.make) c.make(box);
        if (!c.earlier.empty()) {
            box.WriteConfig(kConfig + c.earlier);
            ASSERT_EQ(box.RunBoard("board").exitStatus, 0);
            // Output 1, named first, is there to be kept.
            ASSERT_TRUE(box.Exists(c.earlier.substr(4, c.earlier.find('\r') - 4)));
        }
        box.WriteConfig(kConfig + placed(c.lines));
        const auto before = FilesBesideTheJob(box);
        RunResult run = box.RunBoard("board");
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_EQ(ExpectErrorReport(box.Read("board_.pas"), c.step), placed(c.description));
        EXPECT_EQ(FilesBesideTheJob(box), before);
        EXPECT_EQ(LockFilesIn(box), std::set<std::string>{});
    }
}

#ifndef _WIN32
TEST(Clashes, DotDotAfterALinkIsWhereTheLinkLeadsNotWhereItsTextLeads) {
    Sandbox box;
    box.Write("board.pad", kLayout);
    box.Write("sub/deep/keep", "");
    fs::create_directory_symlink(box.Dir() / "sub" / "deep", box.Dir() / "deeplink");
    // As text, deeplink/../x.gbr is x.gbr; the system walks to sub/x.gbr.
    box.WriteConfig(kConfig + ">F1 x.gbr\r\n>F7 deeplink/../x.gbr\r\n");
    RunResult run = box.RunBoard("board");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Each holds what it holds in a folder without links.
    const Outputs plain = Convert(kConfig, kLayoutLines);
    ASSERT_EQ(plain.result.exitStatus, 0);
    EXPECT_EQ(box.Read("x.gbr"), plain.p1);
    EXPECT_EQ(box.Read("sub/x.gbr"), plain.outline);
}
#endif

// The locks a job converting `layout` holds while it writes its message file
// and outputs (`written`), taken by the test as the job takes them.
class LocksOfAJob {
  public:
    LocksOfAJob(const std::string& layout, const std::vector<std::string>& written) {
        if (held_.emplace_back().TryLockFile(layout) != platform::ExclusiveLock::Outcome::Held)
            ADD_FAILURE() << "cannot lock " << layout;
        for (const std::string& path : written)
            if (held_.emplace_back().TryLock(platform::LockPathFor(path)) !=
                platform::ExclusiveLock::Outcome::Held)
                ADD_FAILURE() << "cannot lock " << path;
    }
    void Release() { held_.clear(); }

  private:
    std::list<platform::ExclusiveLock> held_;
};

TEST(OneJobPerSetOfFiles, ASecondJobOnFilesTheFirstWritesFailsAtOnceAndTouchesNothing) {
    struct Case {
        const char* name;
        void (*make)(const Sandbox& box);
        const char* second;  // the base of the one that must wait for "board"
        // What the second one writes that the first writes too, the first in
        // the order of the paths, and how its report names it; or "" when
        // the layout itself is shared.
        std::string shared;
        const char* what;
    };
    const Case cases[] = {
        {"two boards in one folder with one configuration",
         [](const Sandbox& box) { box.Write("other.pad", kLayout); }, "other", "d.gbr",
         "output file 6 (drill file as flashes)"},
        {"one layout by a hard link in another folder",
         [](const Sandbox& box) {
             box.Write("twin/keep", "");
             fs::create_hard_link(box.Dir() / "board.pad", box.Dir() / "twin" / "board.pad");
         },
         "twin/board", "", ""},
#ifndef _WIN32
        {"a second board in the folder, reached through a link",
         [](const Sandbox& box) {
             box.Write("other.pad", kLayout);
             fs::create_directory_symlink(".", box.Dir() / "here");
         },
         "here/other", "here/d.gbr", "output file 6 (drill file as flashes)"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        PrepareBoard(box);
        c.make(box);
        std::vector<std::string> written = {box.Path("board_.pas")};
        for (const char* output : kOutputs) written.push_back(box.Path(output));
        LocksOfAJob first(box.Path("board.pad"), written);
        const auto before = FilesBesideTheJob(box);
        RunResult second = box.RunBoard(c.second);
        EXPECT_EQ(second.exitStatus, 1);
        const std::string shared = box.Path(c.shared);
        const std::string description =
            std::string(c.shared).empty()
                ? "another Velmora job is converting " + box.Path(std::string(c.second) + ".pad") +
                      " (by this name or another)"
                : "another Velmora job is writing " + shared + ", " + c.what +
                      " of this job (it holds " + platform::LockPathFor(shared) + ")";
        EXPECT_EQ(second.err, "ERROR\n" + description +
                                  "; nothing was changed, run this job again when it has "
                                  "ended\nStartJob\n");
        EXPECT_EQ(FilesBesideTheJob(box), before);
        EXPECT_FALSE(box.Exists(std::string(c.second) + "_.pas"));
        // Once the first has ended, the second goes.
        first.Release();
        EXPECT_EQ(box.RunBoard(c.second).exitStatus, 0);
        EXPECT_EQ(LockFilesIn(box), std::set<std::string>{});
    }
}

TEST(LockFiles, WhateverIsNoRegularFileAtALockPathIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* name;
        const char* lockOf;  // the file whose lock path it stands at
        void (*make)(const fs::path& lock);
        bool (*stays)(const fs::path& lock);
    };
    const Case cases[] = {
        {"a folder at the message file's lock", "board_.pas",
         [](const fs::path& lock) { fs::create_directory(lock); },
         [](const fs::path& lock) { return fs::is_directory(lock); }},
#ifndef _WIN32
        {"a FIFO at the message file's lock", "board_.pas",
         [](const fs::path& lock) { ::mkfifo(lock.c_str(), 0644); },
         [](const fs::path& lock) { return fs::is_fifo(lock); }},
        {"a FIFO at the outline's lock", "o.gbr",
         [](const fs::path& lock) { ::mkfifo(lock.c_str(), 0644); },
         [](const fs::path& lock) { return fs::is_fifo(lock); }},
        {"a link to a file at the message file's lock", "board_.pas",
         [](const fs::path& lock) { fs::create_symlink("victim", lock); },
         [](const fs::path& lock) {
             return fs::is_symlink(lock) && ReadFile(lock.parent_path() / "victim") == "kept";
         }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        PrepareBoard(box);
        box.Write("victim", "kept");
        const std::string lock = platform::LockPathFor(box.Path(c.lockOf));
        c.make(fs::u8path(lock));
        const auto before = FilesBesideTheJob(box);
        RunResult run = box.RunBoard("board");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "ERROR\ncannot lock the board with " + lock +
                               ": it is not a regular file; nothing was changed\nStartJob\n");
        EXPECT_TRUE(c.stays(fs::u8path(lock)));
        EXPECT_EQ(FilesBesideTheJob(box), before);
        EXPECT_FALSE(box.Exists("board_.pas"));
    }
}

#ifndef _WIN32
// Windows keeps a whole path within 260 characters; the sandbox's folder
// alone leaves no room there for a name of the full length.
TEST(LockFiles, ABoardNameOfTheFullLengthIsConverted) {
    // 250 bytes: the message file's name, with "_.pas", is 255, the most a name may have.
    const std::string board(250, 'b');
    Sandbox box;
    box.WriteConfig(kConfig);
    box.Write(board + ".pad", kLayout);
    RunResult run = box.RunBoard(board);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(box.Read(board + "_.pas").starts_with("*** Message\r\n"));
    EXPECT_TRUE(box.Read("o.gbr").starts_with(kHeader));
    EXPECT_EQ(LockFilesIn(box), std::set<std::string>{});
}
#endif

}  // namespace
}  // namespace velmora::test
