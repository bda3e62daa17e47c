// Resolved paths and the locks made from them: every name of one file leads
// to one identity and one lock, whether the file exists yet or not, and a
// lock never takes or removes what is not its own.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/sandbox.h"

namespace velmora::test {
namespace {

using Outcome = platform::ExclusiveLock::Outcome;

TEST(ResolvedPaths, EveryNameOfAFileResolvesAlikeWhetherItExistsOrNot) {
    Sandbox box;
    box.Write("sub/deep/keep", "");
    box.Write("sub/here.gbr", "here");
    struct Case {
        const char* a;
        const char* b;
        bool resolvedAlike;
        bool sameFile;
    };
    const Case cases[] = {
        {"sub/x.gbr", "sub/./x.gbr", true, true},
        {"sub/x.gbr", "sub/deep/../x.gbr", true, true},
        {"sub/x.gbr", "sub/y.gbr", false, false},
#ifdef _WIN32
        // Names compare without case, existing or not.
        {"sub/x.gbr", "SUB/X.GBR", true, true},
        {"sub/here.gbr", "Sub/HERE.gbr", true, true},
#else
        {"sub/x.gbr", "sublink/x.gbr", true, true},
        // ".." steps up from where the link leads, not from the link.
        {"sub/x.gbr", "deeplink/../x.gbr", true, true},
        {"x.gbr", "deeplink/../x.gbr", false, false},
        // A link at the end is a name of its own, which a job replaces; the
        // file it leads to is still the same file.
        {"sub/here.gbr", "alias.gbr", false, true},
        {"sub/x.gbr", "SUB/X.GBR", false, false},
#endif
    };
#ifndef _WIN32
    fs::create_directory_symlink("sub", box.Dir() / "sublink");
    fs::create_directory_symlink(box.Dir() / "sub" / "deep", box.Dir() / "deeplink");
    fs::create_symlink("sub/here.gbr", box.Dir() / "alias.gbr");
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        const std::string a = box.Path(c.a), b = box.Path(c.b);
        EXPECT_EQ(platform::ResolvedPath(a) == platform::ResolvedPath(b), c.resolvedAlike)
            << platform::ResolvedPath(a) << " / " << platform::ResolvedPath(b);
        EXPECT_EQ(platform::SameFile(a, b), c.sameFile);
        if (c.resolvedAlike) {
            // One lock file, by whichever name it is reached.
            const fs::path la = fs::u8path(platform::LockPathFor(a));
            const fs::path lb = fs::u8path(platform::LockPathFor(b));
            EXPECT_EQ(la.filename(), lb.filename());
            EXPECT_TRUE(fs::equivalent(la.parent_path(), lb.parent_path()));
        } else {
            EXPECT_NE(fs::u8path(platform::LockPathFor(a)).filename(),
                      fs::u8path(platform::LockPathFor(b)).filename());
        }
    }
}

TEST(Locks, ALockFileHasTheSameShortNameWhateverTheNameItLocks) {
    Sandbox box;
    for (const std::string& name : {std::string("a"), std::string(255, 'b')}) {
        SCOPED_TRACE(name.size());
        const std::string lock = platform::LockPathFor(box.Path(name));
        const std::string lockName = fs::u8path(lock).filename().string();
        EXPECT_EQ(lockName.size(), 30u) << lockName;
        EXPECT_TRUE(lockName.starts_with(".velmora-")) << lockName;
        EXPECT_EQ(fs::u8path(lock).parent_path(), box.Dir());
    }
}

TEST(Locks, AFilesOwnLockHoldsForEveryNameOfItAndLeavesItAsItIs) {
    Sandbox box;
    box.Write("board.pad", "layout");
    box.Write("twin/keep", "");
    fs::create_hard_link(box.Dir() / "board.pad", box.Dir() / "twin" / "board.pad");
    platform::ExclusiveLock first, second;
    ASSERT_EQ(first.TryLockFile(box.Path("board.pad")), Outcome::Held);
    EXPECT_EQ(second.TryLockFile(box.Path("twin/board.pad")), Outcome::Busy);
    EXPECT_EQ(second.TryLockFile(box.Path("board.pad")), Outcome::Busy);
    EXPECT_EQ(second.TryLockFile(box.Path("missing.pad")), Outcome::Failed);
    EXPECT_EQ(second.TryLockFile(box.Path("twin")), Outcome::NotAFile);
    first.Release();
    EXPECT_EQ(box.Read("board.pad"), "layout");
    EXPECT_EQ(second.TryLockFile(box.Path("twin/board.pad")), Outcome::Held);
}

TEST(Locks, ALockFileIsMadeAndRemovedAndWhatIsNoRegularFileIsLeftAlone) {
    Sandbox box;
    const std::string path = box.Path(".velmora-0000000000000000.lock");
    {
        platform::ExclusiveLock first, second;
        ASSERT_EQ(first.TryLock(path), Outcome::Held);
        EXPECT_TRUE(box.Exists(".velmora-0000000000000000.lock"));
        EXPECT_EQ(second.TryLock(path), Outcome::Busy);
        first.Release();
        EXPECT_FALSE(box.Exists(".velmora-0000000000000000.lock"));
        EXPECT_EQ(second.TryLock(path), Outcome::Held);
    }
    EXPECT_FALSE(box.Exists(".velmora-0000000000000000.lock"));

    struct Case {
        const char* name;
        void (*make)(const fs::path& at);
        bool (*stays)(const fs::path& at);
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& at) { fs::create_directory(at); },
         [](const fs::path& at) { return fs::is_directory(at); }},
#ifndef _WIN32
        // Opened without waiting for a writer.
        {"a FIFO", [](const fs::path& at) { ::mkfifo(at.c_str(), 0644); },
         [](const fs::path& at) { return fs::is_fifo(at); }},
        {"a link to a file",
         [](const fs::path& at) {
             std::ofstream(at.parent_path() / "target") << "kept";
             fs::create_symlink("target", at);
         },
         [](const fs::path& at) {
             return fs::is_symlink(at) && ReadFile(at.parent_path() / "target") == "kept";
         }},
        {"a link that leads nowhere", [](const fs::path& at) { fs::create_symlink("nothing", at); },
         [](const fs::path& at) {
             return fs::is_symlink(at) && !fs::exists(at.parent_path() / "nothing");
         }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox other;
        const fs::path at = other.Dir() / "lock";
        c.make(at);
        platform::ExclusiveLock lock;
        EXPECT_EQ(lock.TryLock(Utf8(at)), Outcome::NotAFile);
        EXPECT_FALSE(lock.Held());
        lock.Release();
        EXPECT_TRUE(c.stays(at));
    }
}

}  // namespace
}  // namespace velmora::test
