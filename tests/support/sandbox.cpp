#include "support/sandbox.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/platform_windows.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"

namespace velmora::test {

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

}  // namespace

std::string Utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

Sandbox::Sandbox(const std::string& exeName) {
    static std::atomic<int> serial{0};
    std::random_device seed;
    dir_ = fs::temp_directory_path() / ("velmora-test-" + std::to_string(ProcessId()) + "-" +
                                        std::to_string(serial++) + "-" + std::to_string(seed()));
    fs::create_directories(dir_ / "bin");
    std::string name = exeName;
#ifdef _WIN32
    if (!name.ends_with(".exe")) name += ".exe";
#endif
    exe_ = dir_ / "bin" / fs::u8path(name);
    fs::copy_file(VELMORA_EXE, exe_, fs::copy_options::overwrite_existing);
    fs::permissions(exe_, fs::perms::owner_all, fs::perm_options::add);
}

Sandbox::~Sandbox() {
    std::error_code ec;
    // Tests may take rights away; give them back so the folder can go.
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
}

std::string Sandbox::Path(const std::string& relative) const {
    fs::path path = relative.empty() ? dir_ : dir_ / fs::u8path(relative);
    return Utf8(path.make_preferred());
}

void Sandbox::WriteConfig(const std::string& bytes) const {
    fs::path cfg = exe_;
    cfg.replace_extension(".cfg");
    std::ofstream(cfg, std::ios::binary) << bytes;
}

fs::path Sandbox::Write(const std::string& relative, const std::string& bytes) const {
    fs::path path = dir_ / fs::u8path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string Sandbox::Read(const std::string& relative) const {
    fs::path path = dir_ / fs::u8path(relative);
    if (!fs::exists(path)) return "<missing>";
    return Slurp(path);
}

bool Sandbox::Exists(const std::string& relative) const {
    return fs::exists(fs::symlink_status(dir_ / fs::u8path(relative)));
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
    fs::path outPath = dir_ / ".stdout", errPath = dir_ / ".stderr";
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
    std::wstring line = platform::Widen(commandLine);
    BOOL started = CreateProcessW(exe_.c_str(), line.data(), nullptr, nullptr, TRUE,
                                  CREATE_NO_WINDOW, nullptr, dir_.c_str(), &startup, &process);
    DWORD why = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) throw std::runtime_error("CreateProcessW failed: " + std::to_string(why));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    RunResult result;
    result.exitStatus = static_cast<int>(status);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

RunResult Sandbox::Run(const std::vector<std::string>& args) const {
    std::string line = QuotedExe();
    for (std::size_t i = 0; i < args.size(); ++i) line += (i == 0 ? " \"" : " ") + args[i];
    if (!args.empty()) line += '"';
    return RunCommandLine(line);
}

#else

RunResult Sandbox::Run(const std::vector<std::string>& args) const {
    fs::path outPath = dir_ / ".stdout", errPath = dir_ / ".stderr";
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(dir_.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        std::string exe = exe_.string();
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

#endif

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

}  // namespace velmora::test
