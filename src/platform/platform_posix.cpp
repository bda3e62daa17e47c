// POSIX implementation of the operating-system layer (Linux and macOS).
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "base/end_request.h"
#include "platform/platform.h"

namespace velmora::platform {

namespace fs = std::filesystem;

namespace {

// Only the flag: the job answers it at its own checkpoints.
extern "C" void NoteEndRequest(int signal) {
    end_request::pending.store(static_cast<int>(signal == SIGHUP ? EndRequest::Hangup
                                                : signal == SIGINT ? EndRequest::Interrupt
                                                                   : EndRequest::Terminate),
                               std::memory_order_relaxed);
}

}  // namespace

void PrepareProcess() {
    std::signal(SIGXFSZ, SIG_IGN);
    // A write to a pipe whose reader is gone fails like any other write.
    std::signal(SIGPIPE, SIG_IGN);
    // No SA_RESTART: a write or open that waits (a FIFO, a full pipe) returns,
    // so that the job can answer.
    struct sigaction action {};
    action.sa_handler = NoteEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

char PathSeparator() { return '/'; }

std::string ArgumentText(int argc, char** argv) {
    if (argc < 2) return {};
    std::string text = "\"";
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    text += '"';
    return text;
}

std::string ExecutablePath() {
    std::error_code ec;
#if defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string raw(size, '\0');
    if (_NSGetExecutablePath(raw.data(), &size) != 0) return {};
    raw.resize(std::strlen(raw.c_str()));
    fs::path resolved = fs::canonical(raw, ec);
    return ec ? raw : resolved.string();
#else
    fs::path resolved = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : resolved.string();
#endif
}

static bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && !HasNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSpecialFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && !HasNul(path) && ::stat(path.c_str(), &st) == 0 &&
           !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && !HasNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRemovableFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || HasNul(path) || ::lstat(path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st {};
    return !path.empty() && !HasNul(path) && ::lstat(path.c_str(), &st) == 0 &&
           S_ISLNK(st.st_mode);
}

bool RemoveFile(const std::string& path) { return !HasNul(path) && ::unlink(path.c_str()) == 0; }

bool SameFile(const std::string& a, const std::string& b) {
    if (HasNul(a) || HasNul(b)) return false;
    std::error_code ec;
    fs::path pa = fs::absolute(a, ec).lexically_normal();
    fs::path pb = fs::absolute(b, ec).lexically_normal();
    if (pa == pb) return true;
    return fs::exists(pa, ec) && fs::exists(pb, ec) && fs::equivalent(pa, pb, ec);
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (HasNul(path) || ::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool TruncateFile(const std::string& path, int64_t size) {
    return !HasNul(path) && ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    if (HasNul(path)) {
        errno = EINVAL;
        return nullptr;
    }
    if (std::string_view(mode) != "rb") return std::fopen(path.c_str(), mode);
    // Opened without waiting, then told by the opened file itself what it is,
    // so that no rename between a test and the open can slip a FIFO in.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = why;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

ExclusiveLock::Outcome ExclusiveLock::TryLock(const std::string& path) {
    Release();
    if (HasNul(path)) {
        errno = EINVAL;
        return Outcome::Failed;
    }
    // A holder removes the file before it lets the lock go, so a lock taken on
    // a file that no longer stands at the path was taken too late: try again
    // on the file that stands there now.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return Outcome::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            errno = why;
            return why == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            path_ = path;
            handle_ = fd;
            return Outcome::Held;
        }
        ::close(fd);
    }
    return Outcome::Busy;
}

void ExclusiveLock::Release() {
    if (handle_ == kNone) return;
    ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
    handle_ = kNone;
}

void ShowMessageBox(const std::string& text, const std::string& title) {
    std::string shown = title + "\n";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        shown += text[i];
    }
    std::cerr << shown << '\n' << std::flush;
}

namespace {

// One converter per direction, opened on first use and kept for the process.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; on a bad sequence calls onBad(out) and skips one byte when
    // it returns true, or stops and returns false.
    template <typename OnBad>
    bool Run(std::string_view in, std::string& out, OnBad onBad) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[4096];
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (!onBad(out)) return false;
            ++src;
            --left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

  private:
    iconv_t cd_;
};

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

void DecodeCp932(std::string_view bytes, std::string& utf8) {
    utf8.clear();
    if (IsAscii(bytes)) {
        utf8.assign(bytes);
        return;
    }
    static Converter decoder("UTF-8", "CP932");
    decoder.Run(bytes, utf8, [](std::string& out) {
        out += "\xEF\xBF\xBD";
        return true;
    });
}

bool EncodeCp932(std::string_view utf8, std::string& bytes) {
    bytes.clear();
    if (IsAscii(utf8)) {
        bytes.assign(utf8);
        return true;
    }
    // iconv gives these characters look-alike codes that Windows-31J does not
    // have (the yen sign as 0x5C among them); they are not written, as on Windows.
    static constexpr std::string_view kNoCode[] = {
        "\u00A2", "\u00A3", "\u00A5", "\u00AC", "\u2014", "\u2016", "\u203E", "\u2212", "\u301C",
    };
    std::size_t stop = utf8.size();
    for (std::string_view character : kNoCode) stop = std::min(stop, utf8.find(character));
    static Converter encoder("CP932", "UTF-8");
    bool whole = encoder.Run(utf8.substr(0, stop), bytes, [](std::string&) { return false; });
    return whole && stop == utf8.size();
}

}  // namespace velmora::platform
