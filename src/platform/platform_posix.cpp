// POSIX implementation of the operating-system layer (Linux and macOS): the
// executable's path and the files. The rest is in posix_common.cpp.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "platform/platform.h"

namespace velmora::platform {

namespace fs = std::filesystem;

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

namespace {

// No retry on EINTR: a signal is an end request, which the reader answers.
int64_t ReadFileAt(std::FILE* file, char* into, std::size_t size, uint64_t offset) {
    return ::pread(::fileno(file), into, size, static_cast<off_t>(offset));
}

}  // namespace

ReadAtFunction ReadAt() { return ReadFileAt; }

// The storage of an unlinked file is given back when its last descriptor
// closes: a descriptor opened before the unlink moves that work to the
// releaser. Small files are not worth the trip.
bool FileRemover::Remove(const std::string& path) {
    constexpr off_t kWorthIt = off_t{1} << 20;
    struct stat st {};
    if (!beside_ || HasNul(path) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < kWorthIt)
        return RemoveFile(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return RemoveFile(path);  // unreadable, yet perhaps removable
    if (::unlink(path.c_str()) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!releaser_.joinable()) {
        try {
            releaser_ = std::thread([this] { Release(); });
        } catch (const std::system_error&) {
            beside_ = false;  // no thread to be had: the storage goes back here
            lock.unlock();
            ::close(fd);
            return true;
        }
    }
    handed_.push_back(fd);
    wake_.notify_one();
    return true;
}

void FileRemover::Release() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !handed_.empty(); });
        if (handed_.empty()) return;
        const int fd = handed_.back();
        handed_.pop_back();
        lock.unlock();
        ::close(fd);
        lock.lock();
    }
}

FileRemover::~FileRemover() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    if (releaser_.joinable()) releaser_.join();
}

bool SameFile(const std::string& a, const std::string& b) {
    if (HasNul(a) || HasNul(b)) return false;
    std::error_code ec;
    fs::path pa = fs::absolute(a, ec).lexically_normal();
    fs::path pb = fs::absolute(b, ec).lexically_normal();
    if (pa == pb) return true;
    return fs::exists(pa, ec) && fs::exists(pb, ec) && fs::equivalent(pa, pb, ec);
}

std::error_code CreateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directory(fs::path(std::u8string(path.begin(), path.end())), ec);
    return ec;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (HasNul(path) || ::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool ModificationTime(const std::string& path, int64_t& seconds) {
    struct stat st {};
    if (HasNul(path) || ::stat(path.c_str(), &st) != 0) return false;
    seconds = static_cast<int64_t>(st.st_mtime);
    return true;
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

}  // namespace velmora::platform
