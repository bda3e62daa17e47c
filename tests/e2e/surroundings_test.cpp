// The job among what happens around it, through the real executable: a second
// job on the same board, signals, a reader that goes away, and a configuration
// that is no regular file.
//
// A job is held at a known point without any timing: output file 7 is a FIFO
// that the test reads. The outline of the board below is far larger than a
// pipe holds, so once the test has read the first byte the job is writing the
// outline, and it cannot end before the test reads on.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#endif

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/job_files.h"

namespace velmora::test {
namespace {

const std::string kConfig = kNames + ">Z0.25\r\n>D0.1 10\r\n>L0 20\r\n>T0.1 3\r\n";

// 10,000 outline segments: about 430 KB of outline, over 64 KiB of pipe.
std::string BigOutlineLayout() {
    Lines layout = {"*** Hole", "100,50,10", "*** Area"};
    for (int i = 0; i < 10000; ++i)
        layout.push_back(std::to_string(i % 300) + "," + std::to_string(i % 200) + "," +
                         std::to_string((i + 1) % 300) + "," + std::to_string((i + 7) % 200));
    return CrLf(layout);
}

void PrepareBoard(const Sandbox& box) {
    box.WriteConfig(kConfig);
    box.Write("board.pad", BigOutlineLayout());
}

TEST(OneJobPerBoard, AJobFindingTheBoardLockedFailsAtOnceAndTouchesNothing) {
    Sandbox box;
    PrepareBoard(box);
    ASSERT_EQ(box.RunBoard("board").exitStatus, 0);
    const std::string message = box.Read("board_.pas");
    // The test holds the layout's lock the way a running job holds it.
    platform::ExclusiveLock held;
    ASSERT_EQ(held.TryLockFile(box.Path("board.pad")), platform::ExclusiveLock::Outcome::Held);
    const auto before = FilesBesideTheJob(box);
    RunResult run = box.RunBoard("board");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.err.starts_with("ERROR\nanother Velmora job is converting " +
                                    box.Path("board.pad")))
        << run.err;
    EXPECT_TRUE(run.err.ends_with("\nStartJob\n")) << run.err;
    EXPECT_EQ(FilesBesideTheJob(box), before);
    EXPECT_EQ(box.Read("board_.pas"), message);
    held.Release();
    EXPECT_EQ(box.RunBoard("board").exitStatus, 0);
    EXPECT_EQ(LockFilesIn(box), std::set<std::string>{});
}

#ifndef _WIN32
// FIFOs, signals and pipes are POSIX; the Windows build leaves these out.

// The reading end of a FIFO standing where output file 7 goes.
class OutlineFifo {
  public:
    explicit OutlineFifo(const Sandbox& box) {
        const std::string path = box.Path("o.gbr");
        if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
        // Opened before the job starts, so that the job's open does not wait;
        // the reads below wait for data. The job must not inherit it: a reader
        // that goes away would not go.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot open the FIFO");
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    ~OutlineFifo() { Close(); }

    // Waits until the job has written the first byte of the outline; false
    // when the job ended before.
    bool AwaitWriting(const Sandbox::Started& job) {
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN)) return ReadSome();
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(job.pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                    0 &&
                info.si_pid == job.pid)
                return false;
        }
    }
    // Reads to the end: everything the job wrote to the outline.
    std::string Drain() {
        while (ReadSome()) {
        }
        return got_;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    bool ReadSome() {
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, got_.empty() ? 1 : sizeof buffer);
        if (n <= 0) return false;
        got_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    std::string got_;
};

// A job started on the board in the folder, with the FIFO at its outline;
// Held() waits until it writes there.
struct HeldJob {
    HeldJob(const Sandbox& box, const std::string& tag)
        : outline(box), started(box.Start({box.Path("board")}, tag)) {}
    bool Held() { return outline.AwaitWriting(started); }
    OutlineFifo outline;
    Sandbox::Started started;
};

TEST(OneJobPerBoard, ASecondJobWhileTheFirstRunsFailsAndTheFirstEndsAsALoneRun) {
    struct Case {
        const char* name;
        void (*make)(const Sandbox& box);
        const char* second;   // the base of the job that must wait
        std::string refusal;  // how its description begins; {dir}: the sandbox
    };
    const Case cases[] = {
        {"the same board", [](const Sandbox&) {}, "board",
         "another Velmora job is converting {dir}/board.pad"},
        {"a second board in the folder, with the one configuration",
         [](const Sandbox& box) { box.Write("other.pad", CrLf({"*** Hole", "10,10,10"})); },
         "other",
         "another Velmora job is writing {dir}/d.gbr, output file 6 (drill file as flashes) of "
         "this job"},
        {"the board by a hard link in another folder",
         [](const Sandbox& box) {
             box.Write("twin/keep", "");
             fs::create_hard_link(box.Dir() / "board.pad", box.Dir() / "twin" / "board.pad");
         },
         "twin/board",
         "another Velmora job is converting {dir}/twin/board.pad (by this name or another)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        PrepareBoard(box);
        c.make(box);
        ASSERT_EQ(box.RunBoard("board").exitStatus, 0);
        const std::string loneOutline = box.Read("o.gbr");
        auto lone = FilesBesideTheJob(box);
        lone.erase("o.gbr");
        const std::string loneMessage = box.Read("board_.pas");

        fs::remove(box.Dir() / "o.gbr");
        HeldJob first(box, "-first");
        ASSERT_TRUE(first.Held());
        RunResult second = box.RunBoard(c.second);
        EXPECT_EQ(second.exitStatus, 1);
        std::string refusal = c.refusal;
        refusal.replace(refusal.find("{dir}"), 5, box.Path());
        EXPECT_TRUE(second.err.starts_with("ERROR\n" + refusal)) << second.err;
        EXPECT_TRUE(second.err.ends_with("\nStartJob\n")) << second.err;
        // Had the second job touched the first one's message file or outputs,
        // the first job's files would differ from the lone run's.
        EXPECT_EQ(first.outline.Drain(), loneOutline);
        RunResult firstRun = box.Wait(first.started);
        EXPECT_EQ(firstRun.exitStatus, 0) << firstRun.err;
        EXPECT_EQ(FilesBesideTheJob(box), lone);
        EXPECT_EQ(box.Read("board_.pas"), loneMessage);
        EXPECT_EQ(LockFilesIn(box), std::set<std::string>{});
    }
}

TEST(OneJobPerBoard, AJobThatWasKilledLeavesTheBoardFree) {
    Sandbox box;
    PrepareBoard(box);
    {
        HeldJob killed(box, "-killed");
        ASSERT_TRUE(killed.Held());
        ::kill(killed.started.pid, SIGKILL);
        EXPECT_EQ(box.Wait(killed.started).exitStatus, 128 + SIGKILL);
    }
    // Its lock files stay behind, unlocked: the message file's and the seven
    // outputs'. The next job takes them and removes them at its end.
    EXPECT_EQ(LockFilesIn(box).size(), 8u);
    fs::remove(box.Dir() / "o.gbr");
    RunResult next = box.RunBoard("board");
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    EXPECT_EQ(LockFilesIn(box), std::set<std::string>{});
}

TEST(Signals, TermIntAndHupEndTheJobWithTheReportAndTheBanner) {
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        PrepareBoard(box);
        HeldJob job(box, "");
        ASSERT_TRUE(job.Held());
        ::kill(job.started.pid, c.signal);
        job.outline.Drain();
        RunResult run = box.Wait(job.started);
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        // The outline writer waits in a write, after the lookup of its aperture.
        const std::string description = ExpectErrorReport(box.Read("board_.pas"), "LineCode");
        EXPECT_EQ(description,
                  std::string("the job was ended by ") + c.name + " while writing " +
                      box.Path("o.gbr"));
        EXPECT_EQ(LockFilesIn(box), std::set<std::string>{});
    }
}

TEST(Signals, AReaderThatGoesAwayIsAWriteFailureLikeAnyOther) {
    Sandbox box;
    PrepareBoard(box);
    HeldJob job(box, "");
    ASSERT_TRUE(job.Held());
    job.outline.Close();
    RunResult run = box.Wait(job.started);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const std::string description = ExpectErrorReport(box.Read("board_.pas"), "LineCode");
    EXPECT_EQ(description, "cannot write " + box.Path("o.gbr") + ": " + std::strerror(EPIPE));
}

TEST(Signals, StandardErrorOnAPipeWithoutReaderLeavesTheExitStatus) {
    Sandbox box;
    box.Write("board.pad", "");  // no configuration: the report goes to standard error
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(ends[1], 2);
        const std::string exe = box.Exe().string(), base = box.Path("board");
        ::execl(exe.c_str(), exe.c_str(), base.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(ConfigurationFile, AnythingButARegularFileFailsUnderConfigFileReadWithoutWaiting) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& config);
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& config) { ::mkfifo(config.c_str(), 0644); }},
        {"a link to a FIFO",
         [](const fs::path& config) {
             ::mkfifo((config.string() + ".fifo").c_str(), 0644);
             fs::create_symlink(config.string() + ".fifo", config);
         }},
        {"a link to /dev/zero", [](const fs::path& config) { fs::create_symlink("/dev/zero", config); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.Write("board.pad", CrLf({"*** Hole", "100,50,10"}));
        box.Write("r1.gbr", "earlier");
        const fs::path config = box.Dir() / "bin" / "velmora.cfg";
        c.make(config);
        // Under timeout: a job that waits on the configuration ends with 124.
        const std::string exe = box.Exe().string(), base = box.Path("board");
        const std::string command = "timeout 60 '" + exe + "' '" + base + "' 2>'" +
                                    box.Path("timeout.err") + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = box.Read("timeout.err");
        EXPECT_TRUE(err.starts_with("ERROR\nthe configuration file " + config.string() +
                                    " is not a regular file"))
            << err;
        EXPECT_TRUE(err.ends_with("\nConfigFileRead\n")) << err;
        EXPECT_FALSE(box.Exists("board_.pas"));
        EXPECT_EQ(box.Read("r1.gbr"), "earlier");
    }
}

#endif  // _WIN32

}  // namespace
}  // namespace velmora::test
