// The operating-system layer. Everything above this folder is portable: it sees
// paths and texts as UTF-8 and asks this layer for whatever the system must do.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text_file.h"

namespace velmora::platform {

// Prepares the process for a batch job: a write beyond a file-size limit or
// to a pipe without reader must fail with an error the job can report, not
// end the process by a signal; a request to end (SIGTERM, SIGINT, SIGHUP)
// sets the job's end request, which the job answers with its error report.
// On Windows, where none of these signals comes, the standard streams are set up.
void PrepareProcess();

// The separator between a folder and a name in the paths Velmora builds.
char PathSeparator();

// The longest name (without its folder) the system takes for a file, and a
// name's length as it counts it: bytes on POSIX, UTF-16 code units on Windows.
inline constexpr std::size_t kNameLimit = 255;
std::size_t NameLength(std::string_view name);

// The command-line text after the program's name, as one text (not split into
// words). On POSIX, where the shell has already split it, the arguments are
// joined by blanks and enclosed in double quotes; no arguments give "".
std::string ArgumentText(int argc, char** argv);

// The full path of the running executable, links resolved.
std::string ExecutablePath();

// The threads a job may run, up to `wanted`, within the address space the
// process may take (a limit such as ulimit -v): each thread beyond the first
// takes its stack and, from the C library, a heap of its own, and
// `jobBytes`, what the job needs with one thread, stays free beside them.
// A job short of memory then runs with fewer threads instead of failing
// where one thread succeeds. Without a limit, `wanted`.
int ThreadsThatFit(int wanted, uint64_t jobBytes);

// True when a regular file (or a link to one) exists at the path; a folder does not count.
bool FileExists(const std::string& path);
// True when something stands at the path, links followed, that is neither a
// regular file nor a folder: a FIFO, a device, a socket.
bool IsSpecialFile(const std::string& path);
// True when a folder exists at the path.
bool FolderExists(const std::string& path);
// True when something exists at the path that a removal may take away: a
// regular file or a symbolic link, never a folder, device or other special file.
bool IsRemovableFile(const std::string& path);
// True when a symbolic link stands at the path, whatever it leads to.
bool IsSymbolicLink(const std::string& path);
// Removes the file or link at the path; false when the system refused.
bool RemoveFile(const std::string& path);
// Removes files as RemoveFile does, the name at once, but lets the system
// give a large file's storage back on a thread of its own: on a memory file
// system, taking back an earlier run's hundreds of megabytes costs as much as
// writing them. The storage is back a few milliseconds later, while the job
// has begun to write. Where the system cannot do this (Windows, which keeps
// an open file's name), it removes the file the usual way, on the calling thread.
class FileRemover {
  public:
    // Every file goes on the calling thread until
    // ReleaseConcurrently(true).
    FileRemover() = default;
    // Waits until all storage handed over is given back.
    ~FileRemover();
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;

    // False when the system refused, as RemoveFile.
    bool Remove(const std::string& path);
    // Whether the storage of the files removed from now on is given back on
    // a thread of its own: only when the job may run more than one.
    void ReleaseConcurrently(bool concurrently) { concurrent_ = concurrently; }

  private:
    void Release();

    bool concurrent_ = false;
    std::thread releaser_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> handed_;  // open descriptors of removed files
    bool ending_ = false;
};

// The path as the system reaches it: absolute, every folder on the way that
// exists resolved (symbolic links, "." and ".." as the system walks them), the
// name at its end kept as it is. On Windows, where the file system compares
// names without case, it is in upper case. Two paths that resolve alike name
// one file whether it exists or not; a folder that does not exist yet cannot
// be told from its name alone.
std::string ResolvedPath(const std::string& path);

// What two names of files are compared by: the resolved path, and the file
// that stands there when it is found, links followed.
struct FileIdentity {
    std::string resolved;
    bool exists = false;
    uint64_t volume = 0;
    uint64_t file = 0;
};
FileIdentity IdentityOf(const std::string& path);

// True when both name the same file: the same resolved path, or two existing
// names of one file, links followed (a hard link counts).
bool SameFile(const FileIdentity& a, const FileIdentity& b);
bool SameFile(const std::string& a, const std::string& b);

// The lock file that keeps a second job off the file at the path: in the
// file's own folder, named from the hash of its resolved path, so that every
// name of the file leads to one lock file, and of a fixed length, so that a
// name of the system's full length still has its lock.
std::string LockPathFor(const std::string& path);

// Creates the folder at the path (its parent must exist); nothing when a
// folder is there already, and what went wrong otherwise.
std::error_code CreateFolder(const std::string& path);

// The size of the file at the path in bytes, or -1 when it cannot be told.
int64_t FileSize(const std::string& path);
// When the file at the path was last written, in seconds since 1970-01-01
// UTC; false when it cannot be told.
bool ModificationTime(const std::string& path, int64_t& seconds);
// Cuts the file at the path to `size` bytes; false when the system refused.
bool TruncateFile(const std::string& path, int64_t size);

// Opens a file in binary mode; mode is "rb", "wb" or "ab". Null on failure
// (errno tells why). A path holding a NUL character is never opened. A file
// is read only when it is a regular file, and opening it never waits (a FIFO
// without writer): anything else fails with EINVAL, a folder with EISDIR.
std::FILE* OpenFile(const std::string& path, const char* mode);

// An exclusive lock, which keeps a second job away from what the first is
// reading or writing. The system releases it when the process ends in any way.
class ExclusiveLock {
  public:
    enum class Outcome { Held, Busy, NotAFile, Failed };
    ExclusiveLock() = default;
    ~ExclusiveLock() { Release(); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    // A lock file: created when missing and locked, without waiting; Release
    // removes it. Busy when another holder has it, NotAFile when something
    // other than a regular file stands at the path (a link, a FIFO, a
    // folder), which is left as it is; Failed (errno tells why) when the file
    // cannot be created or locked.
    Outcome TryLock(const std::string& path);
    // The regular file at the path itself, which is never created, changed
    // or removed: the lock is the file's, whatever name reaches it. The
    // outcomes as TryLock's; a missing file is Failed.
    Outcome TryLockFile(const std::string& path);
    bool Held() const { return handle_ != kNone; }
    // Lets the lock go, after removing the file TryLock took; nothing when
    // it is not held.
    void Release();

  private:
    static constexpr intptr_t kNone = -1;
    std::string path_;  // the lock file to remove; empty for a file's own lock
    intptr_t handle_ = kNone;  // a descriptor on POSIX, a handle on Windows
};

// Shows the modal error box: the text, the title, the error icon and one OK button.
// The text is also written to standard error, so a batch caller sees it.
void ShowMessageBox(const std::string& text, const std::string& title);

// Code page 932 (Windows-31J) conversion. Decoding never fails: a byte that
// starts no valid character becomes U+FFFD. Encoding fails (false) when a
// character has no code in the code page; `out` then holds what came before it.
void DecodeCp932(std::string_view bytes, std::string& utf8);
bool EncodeCp932(std::string_view utf8, std::string& bytes);

// Reads a file that OpenFile opened for reading at an offset, from any
// thread, as FileSystem::readAt describes; null where the system reads in
// order only (Windows serialises the reads of one handle; the memory files).
using ReadAtFunction = int64_t (*)(std::FILE* file, char* into, std::size_t size, uint64_t offset);
ReadAtFunction ReadAt();

// The file access of text files: OpenFile, the code page 932 conversion and ReadAt above.
const FileSystem& Files();

}  // namespace velmora::platform
