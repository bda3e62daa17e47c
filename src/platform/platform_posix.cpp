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
    if (!concurrent_ || HasNul(path) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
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
            concurrent_ = false;  // no thread to be had: the storage goes back here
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

std::string ResolvedPath(const std::string& path) {
    if (path.empty() || HasNul(path)) return path;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return path;
    // The name at the end stays: a link standing there is what the job
    // removes and writes anew, not the file it leads to.
    const fs::path name = absolute.filename();
    const bool folderOnly = name.empty() || name == "." || name == "..";
    fs::path resolved = fs::weakly_canonical(folderOnly ? absolute : absolute.parent_path(), ec);
    if (ec) return absolute.lexically_normal().string();
    if (!folderOnly) resolved /= name;
    return resolved.string();
}

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity identity{ResolvedPath(path)};
    struct stat st {};
    if (!path.empty() && !HasNul(path) && ::stat(path.c_str(), &st) == 0) {
        identity.exists = true;
        identity.volume = static_cast<uint64_t>(st.st_dev);
        identity.file = static_cast<uint64_t>(st.st_ino);
    }
    return identity;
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

namespace {

// Locks the open file without waiting; Held, or Busy or Failed with the
// descriptor closed.
ExclusiveLock::Outcome LockOpened(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return ExclusiveLock::Outcome::Held;
    const int why = errno;
    ::close(fd);
    errno = why;
    return why == EWOULDBLOCK ? ExclusiveLock::Outcome::Busy : ExclusiveLock::Outcome::Failed;
}

// Whether the open file is a regular one; closes it when it is not.
bool RegularOpened(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
    ::close(fd);
    return false;
}

}  // namespace

ExclusiveLock::Outcome ExclusiveLock::TryLock(const std::string& path) {
    Release();
    if (HasNul(path)) {
        errno = EINVAL;
        return Outcome::Failed;
    }
    // A holder removes the file before it lets the lock go, so a lock taken on
    // a file that no longer stands at the path was taken too late: try again
    // on the file that stands there now. Opened without following a link and
    // without waiting for a FIFO's other end; whatever is no regular file is
    // left alone, never locked nor removed.
    for (int attempt = 0; attempt < 16; ++attempt) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
            return Outcome::NotAFile;
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) return errno == ELOOP || errno == EISDIR ? Outcome::NotAFile : Outcome::Failed;
        if (!RegularOpened(fd)) return Outcome::NotAFile;
        const Outcome outcome = LockOpened(fd);
        if (outcome != Outcome::Held) return outcome;
        struct stat held {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            path_ = path;
            handle_ = fd;
            return Outcome::Held;
        }
        ::close(fd);
    }
    return Outcome::Busy;
}

ExclusiveLock::Outcome ExclusiveLock::TryLockFile(const std::string& path) {
    Release();
    if (HasNul(path)) {
        errno = EINVAL;
        return Outcome::Failed;
    }
    // flock asks for no write permission: a layout that may only be read locks as well.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Outcome::Failed;
    if (!RegularOpened(fd)) return Outcome::NotAFile;
    const Outcome outcome = LockOpened(fd);
    if (outcome == Outcome::Held) handle_ = fd;
    return outcome;
}

void ExclusiveLock::Release() {
    if (handle_ == kNone) return;
    if (!path_.empty()) ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
    path_.clear();
    handle_ = kNone;
}

}  // namespace velmora::platform
