// The operating-system layer keeps one contract on every platform: the same
// code page 932 conversion, binary files, and the same answers about paths.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/failure.h"
#include "base/text_file.h"
#include "base/workers.h"
#include "platform/platform.h"
#include "support/sandbox.h"

namespace velmora::test {
namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(Cp932, DecodesWindows31JAndReplacesWhatStartsNoCharacter) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"0x5C is the backslash, not a yen sign", "A\x5C", "A\\"},
        {"half-width katakana", "\xB1\xDF", "ｱﾟ"},
        {"kanji", "\x93\xFA\x96\x7B", "日本"},
        {"0x8160 is the full-width tilde", "\x81\x60", "\xEF\xBD\x9E"},
        {"NEC special characters", "\x87\x40", "①"},
        {"IBM extensions", "\xFA\x40", "ⅰ"},
        {"a lead byte at the end", "A\x82", "A" + kBad},
        {"a lead byte before a blank", "\x82 A", kBad + " A"},
        {"a pair in an unassigned row", "\x85\x40", kBad + "@"},
        {"a trail byte out of range",
         "\x81\x7F"
         "B",
         kBad + "\x7F"
                "B"},
        // The published table leaves these single bytes undefined.
        {"0x80, 0xA0 and 0xFD to 0xFF", "\x80\xA0\xFD\xFE\xFF", kBad + kBad + kBad + kBad + kBad},
        {"0x80 as a trail byte", "\x81\x80", "÷"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string utf8 = "stale";
        platform::DecodeCp932(c.bytes, utf8);
        EXPECT_EQ(utf8, c.utf8);
    }
}

TEST(Cp932, EncodesWhatTheCodePageHolds) {
    struct Case {
        std::string utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"C:\\基板\\board", "C:\\\x8A\xEE\x94\xC2\\board"},
        {"ｱﾟ", "\xB1\xDF"},
        {"出力フォルダ", "\x8F\x6F\x97\xCD\x83\x74\x83\x48\x83\x8B\x83\x5F"},
        {"①ⅰ～", "\x87\x40\xFA\x40\x81\x60"},
        {"φ　", "\x83\xD3\x81\x40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string bytes;
        EXPECT_TRUE(platform::EncodeCp932(c.utf8, bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(Cp932, EncodingStopsAtTheFirstCharacterOutsideTheCodePage) {
    struct Case {
        std::string utf8;
        std::string before;
    };
    const Case cases[] = {
        {"日\xC3\xA9本", "\x93\xFA"},        // é
        {"\xEF\xBF\xBD", ""},                // the replacement character itself
        {"基\xF0\x9F\x98\x80", "\x8A\xEE"},  // a character beyond the first plane
        {"板\xE5", "\x94\xC2"},              // a cut UTF-8 sequence
        {"A\xC2\x80", "A"},                  // U+0080
        {"B\xEF\xA3\xB0", "B"},              // U+F8F0
        // Look-alikes that Windows-31J has no code for, the yen sign first.
        {"C\xC2\xA5", "C"},      // U+00A5
        {"D\xE2\x88\x92", "D"},  // U+2212
        {"E\xE3\x80\x9C", "E"},  // U+301C
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string bytes;
        EXPECT_FALSE(platform::EncodeCp932(c.utf8, bytes));
        EXPECT_EQ(bytes, c.before);
    }
}

TEST(Files, AreOpenedInBinaryModeWithUtf8Names) {
    Sandbox box;
    const std::string path = box.Path("基板データ.pad");
    std::FILE* out = platform::OpenFile(path, "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("a\r\nb\n", out);
    std::fclose(out);
    out = platform::OpenFile(path, "ab");
    ASSERT_NE(out, nullptr);
    std::fputs("c\r\n", out);
    std::fclose(out);
    // No CR added before LF, none taken away, and the name is the one asked for.
    EXPECT_EQ(box.Read("基板データ.pad"), "a\r\nb\nc\r\n");
    std::FILE* in = platform::OpenFile(path, "rb");
    ASSERT_NE(in, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 8u);
    std::fclose(in);
    EXPECT_EQ(std::string(buffer, 8), "a\r\nb\nc\r\n");

    errno = 0;
    EXPECT_EQ(platform::OpenFile(box.Path("absent/x.pad"), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform::OpenFile(path + std::string(1, '\0') + "x", "wb"), nullptr);
}

TEST(Files, KindsAndRemoval) {
    Sandbox box;
    box.Write("folder/file.gbr", "x");
    const std::string file = box.Path("folder/file.gbr");
    const std::string folder = box.Path("folder");
    EXPECT_TRUE(platform::FileExists(file));
    EXPECT_FALSE(platform::FolderExists(file));
    EXPECT_TRUE(platform::IsRemovableFile(file));
    EXPECT_FALSE(platform::FileExists(folder));
    EXPECT_TRUE(platform::FolderExists(folder));
    EXPECT_FALSE(platform::IsRemovableFile(folder));
    for (const std::string& nothing : {std::string(), box.Path("folder/absent.gbr")}) {
        EXPECT_FALSE(platform::FileExists(nothing));
        EXPECT_FALSE(platform::FolderExists(nothing));
        EXPECT_FALSE(platform::IsRemovableFile(nothing));
    }
    EXPECT_TRUE(platform::RemoveFile(file));
    EXPECT_FALSE(box.Exists("folder/file.gbr"));
    EXPECT_FALSE(platform::RemoveFile(file));
    EXPECT_FALSE(platform::RemoveFile(folder));
    EXPECT_TRUE(box.Exists("folder"));
}

#ifdef __linux__
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}
#endif

// A removal takes the name at once, whichever thread gives the storage back,
// so a file written at the name next is the new file alone; once the remover
// is gone, no descriptor of a removed file is left open.
TEST(Files, RemoverTakesTheNameAtOnce) {
    const std::string large(3u << 20, 'L');
    for (bool concurrently : {false, true}) {
        SCOPED_TRACE(concurrently ? "storage given back on a thread" : "removal on the calling thread");
        Sandbox box;
        box.Write("large.gbr", large);
        box.Write("small.gbr", "s");
        box.Write("folder/keep", "");
#ifdef __linux__
        const std::size_t descriptors = OpenDescriptors();
#endif
        {
            platform::FileRemover remover;
            remover.ReleaseConcurrently(concurrently);
            for (const char* name : {"large.gbr", "small.gbr"}) {
                EXPECT_TRUE(remover.Remove(box.Path(name))) << name;
                EXPECT_FALSE(box.Exists(name)) << name;
            }
            box.Write("large.gbr", "new");
            EXPECT_FALSE(remover.Remove(box.Path("absent.gbr")));
            EXPECT_FALSE(remover.Remove(box.Path("folder")));
            EXPECT_TRUE(box.Exists("folder/keep"));
#ifndef _WIN32
            // A link goes, never what it leads to.
            box.Write("target.gbr", large);
            fs::create_symlink(box.Path("target.gbr"), box.Path("link.gbr"));
            EXPECT_TRUE(remover.Remove(box.Path("link.gbr")));
            EXPECT_FALSE(fs::is_symlink(box.Path("link.gbr")));
            EXPECT_EQ(box.Read("target.gbr"), large);
#endif
        }
        EXPECT_EQ(box.Read("large.gbr"), "new");
#ifdef __linux__
        EXPECT_EQ(OpenDescriptors(), descriptors);
#endif
    }
}

// A large file read in parts, concurrently. What the system's read at an
// offset answers past `cut` is set by the case: the end (the file shrank
// there) or a failure.
uint64_t cutAt = UINT64_MAX;
bool cutFails = false;
uint64_t failAt = UINT64_MAX;  // a failure past the cut, too
std::string growing;           // a file that grows by "tail" at the first read
std::atomic<bool> grow{false};
int64_t ReadCut(std::FILE* file, char* into, std::size_t size, uint64_t offset) {
    if (grow.exchange(false)) std::ofstream(growing, std::ios::binary | std::ios::app) << "tail";
    if (offset >= failAt || (offset >= cutAt && cutFails)) {
        errno = EIO;
        return -1;
    }
    if (offset >= cutAt) return 0;
    return platform::ReadAt()(file, into, std::min<uint64_t>(size, cutAt - offset), offset);
}

TEST(ReadWholeFile, LargeFileInPartsIsTheFileInOrder) {
    if (!platform::ReadAt()) GTEST_SKIP() << "this system reads a file in order only";
    Sandbox box;
    std::string bytes((5u << 20) + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    box.Write("board.pad", bytes);
    const std::string path = box.Path("board.pad");
    const std::size_t quarter = bytes.size() / 4;
    FileSystem cut = platform::Files();
    cut.readAt = ReadCut;
    struct Case {
        const char* name;
        uint64_t cut;
        bool fails;
        std::size_t bytesRead;  // or 0 for a failure
        uint64_t failAt = UINT64_MAX;
    };
    const Case cases[] = {
        {"the whole file", UINT64_MAX, false, bytes.size()},
        {"ends inside the second part", quarter + 100, false, quarter + 100},
        {"ends where the third part begins", 2 * quarter, false, 2 * quarter},
        {"fails inside the last part", 3 * quarter + 1, true, 0},
        {"ends in the first part, then the last fails", 100, false, 100, 3 * quarter + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cutAt = c.cut;
        cutFails = c.fails;
        failAt = c.failAt;
        for (int threads : {1, 4}) {
            Workers workers(threads);
            if (c.fails && threads > 1) {
                try {
                    ReadWholeFile(path, cut, workers);
                    ADD_FAILURE() << "the failed read was taken for the file";
                } catch (const JobFailure& failure) {
                    EXPECT_EQ(failure.Description().rfind("cannot read " + path + ": ", 0), 0u)
                        << failure.Description();
                }
                continue;
            }
            // One thread reads in order, past any cut.
            const std::size_t expected = threads == 1 ? bytes.size() : c.bytesRead;
            if (threads == 1 && c.failAt != UINT64_MAX) continue;
            const FileBytes read = ReadWholeFile(path, cut, workers);
            ASSERT_EQ(read.size, expected) << threads << " threads";
            EXPECT_TRUE(read.View() == std::string_view(bytes).substr(0, expected))
                << threads << " threads";
        }
    }
    cutAt = UINT64_MAX;
    failAt = UINT64_MAX;
    cutFails = false;

    // A file that grows while its parts are read: what follows them is read
    // on in order.
    growing = path;
    grow = true;
    Workers four(4);
    const FileBytes grown = ReadWholeFile(path, cut, four);
    EXPECT_EQ(grown.size, bytes.size() + 4);
    EXPECT_TRUE(grown.View() == bytes + "tail");
}

TEST(Files, SizeAndTruncation) {
    Sandbox box;
    box.Write("o.gbr", "G01X0Y0*M00*\r\n");
    const std::string path = box.Path("o.gbr");
    EXPECT_EQ(platform::FileSize(path), 14);
    EXPECT_TRUE(platform::TruncateFile(path, 4));
    EXPECT_EQ(box.Read("o.gbr"), "G01X");
    EXPECT_EQ(platform::FileSize(path), 4);
    for (const std::string& nothing : {std::string(), box.Path("absent.gbr")}) {
        EXPECT_EQ(platform::FileSize(nothing), -1);
        EXPECT_FALSE(platform::TruncateFile(nothing, 0));
    }
    EXPECT_FALSE(box.Exists("absent.gbr"));
}

TEST(Files, SameFileByPathOrByIdentity) {
    Sandbox box;
    box.Write("pcb/board.pad", "x");
    box.Write("pcb/other.pad", "y");
    const char sep = platform::PathSeparator();
    const std::string pcb = box.Path("pcb");
    const std::string board = pcb + sep + "board.pad";
    fs::create_hard_link(box.Dir() / "pcb" / "board.pad", box.Dir() / "pcb" / "linked.pad");
    EXPECT_TRUE(platform::SameFile(board, pcb + sep + "." + sep + "board.pad"));
    EXPECT_TRUE(platform::SameFile(board, pcb + sep + "linked.pad"));
    EXPECT_FALSE(platform::SameFile(board, pcb + sep + "other.pad"));
    // Neither exists: only the paths can tell.
    EXPECT_TRUE(platform::SameFile(pcb + sep + "new.gbr",
                                   pcb + sep + "sub" + sep + ".." + sep + "new.gbr"));
    EXPECT_FALSE(platform::SameFile(pcb + sep + "new.gbr", pcb + sep + "new2.gbr"));
}

TEST(Process, TheExecutablePathNamesThisProgram) {
    const std::string exe = platform::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(platform::FileExists(exe));
    EXPECT_NE(exe.find(std::string(1, platform::PathSeparator()) + "velmora_tests"),
              std::string::npos)
        << exe;
}

}  // namespace
}  // namespace velmora::test
