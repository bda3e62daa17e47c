// A temporary folder with its own copy of the velmora executable, for tests
// that run the real program the way the layout editor does.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::test {

struct RunResult {
    int exitStatus = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Dir, Path, Write, Read and Exists are the temporary folder's.
class Sandbox : public TempDir {
  public:
    // Creates the folder and copies the executable into bin/ under `exeName`
    // (UTF-8); on Windows ".exe" is added to a name that does not end with it.
    explicit Sandbox(const std::string& exeName = "velmora");

    fs::path Exe() const { return exe_; }
    // bin/<exe name>.cfg, written as raw bytes.
    void WriteConfig(const std::string& bytes) const;

    // Runs the executable with exactly these arguments (no shell), in the folder.
    // On Windows, where a program gets one command-line text, the arguments are
    // joined by blanks and enclosed in double quotes, the way the layout editor
    // passes its one argument; no arguments leave the text after the name empty.
    RunResult Run(const std::vector<std::string>& args) const;
    // Runs it the way the editor does: one argument, the base path below the folder.
    RunResult RunBoard(const std::string& relativeBase) const;
#ifndef _WIN32
    // A run that was started and not yet waited for; its standard output and
    // error go to files of its own, named by its tag.
    struct Started {
        int pid = -1;
        std::string tag;
    };
    // Starts the executable as Run does, without waiting for it.
    Started Start(const std::vector<std::string>& args, const std::string& tag) const;
    // Waits for a started run to end; a signal that ended it gives 128 + its number.
    RunResult Wait(const Started& run) const;
#endif
#ifdef _WIN32
    // Runs it with this whole command line (UTF-8), the program's name included.
    RunResult RunCommandLine(const std::string& commandLine) const;
    // The executable's path in double quotes, as a command line begins.
    std::string QuotedExe() const;
#endif

  private:
    fs::path exe_;
};

// UTF-8 text to code page 932 bytes, with CR LF after every line of `lines`.
std::string Cp932Lines(const std::vector<std::string>& lines);
// UTF-8 text to code page 932 bytes.
std::string Cp932(const std::string& utf8);
// Lines joined with CR LF after each (ASCII content).
std::string CrLf(const std::vector<std::string>& lines);

// The six banner lines of every message file.
std::vector<std::string> Banner();

// The threads of the runs that this test process starts (VELMORA_THREADS;
// "1" is the single-thread path).
void SetThreads(const char* count);

}  // namespace velmora::test
