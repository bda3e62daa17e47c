/*
 * Gives a test its own copy of the program and runs it as a separate process whose output is
 * captured in files. The constructor places the copy, WriteConfig puts a configuration next to it,
 * and a run starts it with the sandbox as its working folder, waits for its end and reads the two
 * capture files. Windows builds one command line for this, while POSIX splits the run into Start
 * and Wait so that several can overlap.
 */
#include "support/sandbox.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/platform_windows.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"

namespace velmora::test {

Sandbox::Sandbox(const std::string& exeName) {
    fs::create_directory(Dir() / "bin");
    std::string name = exeName;
#ifdef _WIN32
    if (!name.ends_with(".exe")) name += ".exe";
#endif
    exe_ = Dir() / "bin" / fs::u8path(name);
    fs::copy_file(VELMORA_EXE, exe_, fs::copy_options::overwrite_existing);
    // The copy needs the right to execute, whatever rights came with the source file.
    fs::permissions(exe_, fs::perms::owner_all, fs::perm_options::add);
}

void Sandbox::WriteConfig(const std::string& bytes) const {
    fs::path cfg = exe_;
    // Replaces what follows the last dot: velmora.exe and velmora both give velmora.cfg.
    cfg.replace_extension(".cfg");
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before a run can start.
    std::ofstream(cfg, std::ios::binary) << bytes;
}

#ifdef _WIN32

namespace {

// A handle the started process inherits as a standard stream.
HANDLE Inheritable(const fs::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE h = CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + Utf8(path));
    return h;
}

}  // namespace

std::string Sandbox::QuotedExe() const { return "\"" + Utf8(exe_) + "\""; }

RunResult Sandbox::RunCommandLine(const std::string& commandLine) const {
    fs::path outPath = Dir() / ".stdout", errPath = Dir() / ".stderr";
    HANDLE in = Inheritable(L"NUL", false);
    HANDLE out = Inheritable(outPath, true);
    HANDLE err = Inheritable(errPath, true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it is given, so it gets a buffer of its own
    // that can be changed.
    std::wstring line = platform::Widen(commandLine);
    BOOL started = CreateProcessW(exe_.c_str(), line.data(), nullptr, nullptr, TRUE,
                                  CREATE_NO_WINDOW, nullptr, Dir().c_str(), &startup, &process);
    // Taken before the handles are closed, since CloseHandle can replace the last error.
    DWORD why = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw std::runtime_error("CreateProcessW failed: " + std::to_string(why));
    // The capture files are complete only once the process has ended, so the wait comes before
    // reading them.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    RunResult result;
    result.exitStatus = static_cast<int>(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

RunResult Sandbox::Run(const std::vector<std::string>& args) const {
    std::string line = QuotedExe();
    // One pair of quotes goes round all the arguments: a and b become "a b" after the program's
    // name.
    for (std::size_t i = 0; i < args.size(); ++i) line += (i == 0 ? " \"" : " ") + args[i];
    if (!args.empty()) line += '"';
    return RunCommandLine(line);
}

#else

Sandbox::Started Sandbox::Start(const std::vector<std::string>& args,
                                const std::string& tag) const {
    // Runs that overlap need different tags; with the same tag they would truncate and write the
    // same two files.
    fs::path outPath = Dir() / (".stdout" + tag), errPath = Dir() / (".stderr" + tag);
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // _exit leaves the child without running the exit handlers or flushing the stdio buffers
        // it inherited from the test process.
        if (::chdir(Dir().c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        std::string exe = exe_.string();
        argv.push_back(exe.data());
        // argv holds pointers into exe and this copy, so both must live until execv takes over.
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return {child, tag};
}

// Call it once for each started run: waitpid collects the child, and its number may be used again
// afterwards.
RunResult Sandbox::Wait(const Started& run) const {
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    RunResult result;
    // Signal 9 gives 137. A status of 127 can also come from Start, when the folder change or
    // execv failed in the child.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(Dir() / (".stdout" + run.tag));
    result.err = ReadFile(Dir() / (".stderr" + run.tag));
    return result;
}

RunResult Sandbox::Run(const std::vector<std::string>& args) const { return Wait(Start(args, "")); }

#endif

// Path makes the base absolute and native, so the program gets a full path.
RunResult Sandbox::RunBoard(const std::string& relativeBase) const {
    return Run({Path(relativeBase)});
}

std::string Cp932(const std::string& utf8) {
    std::string bytes;
    if (!platform::EncodeCp932(utf8, bytes)) throw std::runtime_error("not code page 932: " + utf8);
    return bytes;
}

std::string Cp932Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += Cp932(line) + "\r\n";
    return bytes;
}

std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::vector<std::string> Banner() {
    return {"",
            "=============================",
            "Ｖｅｌｍｏｒａ  Version 1.21",
            "Velmora - Gerber and NC drill converter (C) The Velmora developers",
            "=============================",
            "https://velmora.example.com/"};
}

// Changes the environment of the test process, which children inherit when they start, so it
// affects later runs and stays set until changed again.
void SetThreads(const char* count) {
#ifdef _WIN32
    _putenv_s("VELMORA_THREADS", count);
#else
    setenv("VELMORA_THREADS", count, 1);
#endif
}

}  // namespace velmora::test
