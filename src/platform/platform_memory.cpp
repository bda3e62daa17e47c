// The file functions of the operating-system layer over an in-memory file
// system (memory_files.h), for the fuzz build: the job's files are opened as
// real std::FILE streams (glibc's fopencookie) over bytes held in memory, so
// the job runs as it does on disk, only without the system calls. What is
// not about files is in posix_common.cpp, shared with the real build.
#include <fcntl.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/memory_files.h"
#include "platform/platform.h"

namespace velmora::platform {

namespace {

// The system's limits on a name and on a whole path (Linux's NAME_MAX, PATH_MAX).
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPathMax = 4096;

struct Node {
    bool folder = false;
    // Shared with the streams open on the file, so that a removed file stays
    // readable by whoever has it open, as on disk.
    std::shared_ptr<std::string> bytes;
};

struct State {
    std::map<std::string, Node> nodes{{"/", Node{true, nullptr}}};
    std::string workingFolder = "/";
    std::string executablePath = "/velmora";
    std::map<std::string, bool> locked;  // by key: whether the file goes with the lock
    intptr_t nextLock = 0;
};

// The job's worker threads may reach the files too.
std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

State& Memory() {
    static State state;
    return state;
}

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// A path resolved: its key in the map, or the errno the system would give.
struct Resolved {
    std::string key;
    int error = 0;
    bool trailingSlash = false;  // "name/": only a folder may stand there
};

const Node* Find(const State& state, const std::string& key) {
    auto it = state.nodes.find(key);
    return it == state.nodes.end() ? nullptr : &it->second;
}

// Calls `onName` with each name between the "/" of a path, empty ones too,
// until it returns false; gives false then.
template <typename OnName>
bool ForEachName(std::string_view path, OnName onName) {
    for (std::size_t start = 0; start < path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (!onName(path.substr(start, slash - start))) return false;
        start = slash + 1;
    }
    return true;
}

// A path made absolute from the working folder and walked name by name: "."
// stays, ".." goes up. With `checked`, as the system walks it: each name but
// the last must be an existing folder when the walk goes on from it, and no
// name or path is longer than the system takes. `trailingSlash` tells a path
// whose last name is "/", "." or "..", which names a folder only.
Resolved Walk(const State& state, const std::string& path, bool checked) {
    Resolved r;
    if (path.empty()) {
        r.error = ENOENT;
        return r;
    }
    if (HasNul(path)) {
        r.error = EINVAL;
        return r;
    }
    if (checked && path.size() >= kPathMax) {
        r.error = ENAMETOOLONG;
        return r;
    }
    r.key = path[0] == '/' ? "/" : state.workingFolder;
    const bool walked = ForEachName(path, [&](std::string_view name) {
        r.trailingSlash = true;
        if (name.empty()) return true;
        if (checked) {
            if (name.size() > kNameMax) {
                r.error = ENAMETOOLONG;
                return false;
            }
            const Node* at = Find(state, r.key);
            if (!at || !at->folder) {
                r.error = at ? ENOTDIR : ENOENT;
                return false;
            }
        }
        if (name == ".") return true;
        if (name == "..") {
            r.key.resize(std::max<std::size_t>(1, r.key.rfind('/')));
            return true;
        }
        if (r.key.size() > 1) r.key += '/';
        r.key += name;
        r.trailingSlash = false;
        return true;
    });
    if (!walked) return r;
    if (path.back() == '/') r.trailingSlash = true;
    if (r.key == "/") r.trailingSlash = false;
    if (checked && r.trailingSlash) {
        const Node* at = Find(state, r.key);
        if (at && !at->folder) r.error = ENOTDIR;
    }
    return r;
}

Resolved Resolve(const State& state, const std::string& path) { return Walk(state, path, true); }

// The folder a key lies in.
std::string ParentOf(const std::string& key) {
    const std::size_t slash = key.rfind('/');
    return slash == 0 ? "/" : key.substr(0, slash);
}

// The node a path names, as stat sees it; null (errno set) when there is none.
const Node* Stat(const State& state, const std::string& path) {
    const Resolved r = Resolve(state, path);
    if (r.error != 0) {
        errno = r.error;
        return nullptr;
    }
    const Node* node = Find(state, r.key);
    if (!node) errno = ENOENT;
    return node;
}

// An open stream on a file's bytes.
struct Stream {
    std::shared_ptr<std::string> bytes;
    std::size_t position = 0;
    bool append = false;
};

ssize_t ReadStream(void* cookie, char* buffer, std::size_t size) {
    const std::lock_guard<std::mutex> lock(Guard());
    Stream& s = *static_cast<Stream*>(cookie);
    if (s.position >= s.bytes->size()) return 0;
    const std::size_t n = std::min(size, s.bytes->size() - s.position);
    std::memcpy(buffer, s.bytes->data() + s.position, n);
    s.position += n;
    return static_cast<ssize_t>(n);
}

ssize_t WriteStream(void* cookie, const char* buffer, std::size_t size) {
    const std::lock_guard<std::mutex> lock(Guard());
    Stream& s = *static_cast<Stream*>(cookie);
    std::string& bytes = *s.bytes;
    if (s.append) s.position = bytes.size();
    if (bytes.size() < s.position + size) bytes.resize(s.position + size);
    std::memcpy(bytes.data() + s.position, buffer, size);
    s.position += size;
    return static_cast<ssize_t>(size);
}

int SeekStream(void* cookie, off64_t* offset, int whence) {
    const std::lock_guard<std::mutex> lock(Guard());
    Stream& s = *static_cast<Stream*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(s.position)
                                              : static_cast<off64_t>(s.bytes->size());
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        errno = EINVAL;
        return -1;
    }
    const off64_t to = base + *offset;
    if (to < 0) {
        errno = EINVAL;
        return -1;
    }
    s.position = static_cast<std::size_t>(to);
    *offset = to;
    return 0;
}

int CloseStream(void* cookie) {
    delete static_cast<Stream*>(cookie);
    return 0;
}

std::FILE* OpenStream(std::shared_ptr<std::string> bytes, bool write, bool append) {
    auto* stream = new Stream{std::move(bytes), 0, append};
    cookie_io_functions_t io{};
    io.read = write ? nullptr : ReadStream;
    io.write = write ? WriteStream : nullptr;
    io.seek = SeekStream;
    io.close = CloseStream;
    // The stream's own mode is "r" or "w": this file system does the
    // truncating and the appending itself.
    std::FILE* file = ::fopencookie(stream, write ? "w" : "r", io);
    if (!file) delete stream;
    return file;
}

}  // namespace

std::string ExecutablePath() {
    const std::lock_guard<std::mutex> lock(Guard());
    return Memory().executablePath;
}

bool FileExists(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Guard());
    const Node* node = Stat(Memory(), path);
    return node && !node->folder;
}

// Nothing but folders and regular files is ever made here.
bool IsSpecialFile(const std::string&) { return false; }

bool FolderExists(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Guard());
    const Node* node = Stat(Memory(), path);
    return node && node->folder;
}

bool IsRemovableFile(const std::string& path) { return FileExists(path); }

bool IsSymbolicLink(const std::string&) { return false; }

bool RemoveFile(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Guard());
    State& state = Memory();
    const Resolved r = Resolve(state, path);
    const Node* node = r.error == 0 ? Find(state, r.key) : nullptr;
    if (!node) {
        errno = r.error != 0 ? r.error : ENOENT;
        return false;
    }
    if (node->folder) {
        errno = EISDIR;
        return false;
    }
    state.nodes.erase(r.key);
    return true;
}

ReadAtFunction ReadAt() { return nullptr; }

// Nothing here gives storage back later than its removal.
bool FileRemover::Remove(const std::string& path) { return RemoveFile(path); }
FileRemover::~FileRemover() = default;

namespace {

// Without links a name leads where its lexically normal path does; "name/"
// names a folder only, the same one as "name" when it exists.
std::string ResolvedKey(const State& state, const std::string& path) {
    if (path.empty() || HasNul(path)) return path;
    const Resolved r = Walk(state, path, false);
    return r.trailingSlash ? r.key + "/" : r.key;
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Guard());
    return ResolvedKey(Memory(), path);
}

FileIdentity IdentityOf(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Guard());
    const State& state = Memory();
    FileIdentity identity{ResolvedKey(state, path)};
    const Resolved r = Resolve(state, path);
    // A node keeps its place in the map while it exists.
    if (const Node* node = r.error == 0 ? Find(state, r.key) : nullptr) {
        identity.exists = true;
        identity.file = reinterpret_cast<uintptr_t>(node);
    }
    return identity;
}

std::error_code CreateFolder(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Guard());
    State& state = Memory();
    const Resolved r = Resolve(state, path);
    if (r.error != 0) return {r.error, std::generic_category()};
    if (const Node* node = Find(state, r.key))
        return node->folder ? std::error_code() : std::error_code(EEXIST, std::generic_category());
    const Node* parent = Find(state, ParentOf(r.key));
    if (!parent) return {ENOENT, std::generic_category()};
    if (!parent->folder) return {ENOTDIR, std::generic_category()};
    state.nodes[r.key] = Node{true, nullptr};
    return {};
}

int64_t FileSize(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Guard());
    const Node* node = Stat(Memory(), path);
    if (!node) return -1;
    return node->folder ? 4096 : static_cast<int64_t>(node->bytes->size());
}

bool ModificationTime(const std::string& path, int64_t& seconds) {
    const std::lock_guard<std::mutex> lock(Guard());
    if (!Stat(Memory(), path)) return false;
    seconds = memory::kFileTime;
    return true;
}

bool TruncateFile(const std::string& path, int64_t size) {
    const std::lock_guard<std::mutex> lock(Guard());
    const Node* node = Stat(Memory(), path);
    if (!node) return false;
    if (node->folder || size < 0) {
        errno = node->folder ? EISDIR : EINVAL;
        return false;
    }
    node->bytes->resize(static_cast<std::size_t>(size));
    return true;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::string_view how(mode);
    std::shared_ptr<std::string> bytes;
    {
        const std::lock_guard<std::mutex> lock(Guard());
        State& state = Memory();
        const Resolved r = Resolve(state, path);
        if (r.error != 0) {
            errno = r.error;
            return nullptr;
        }
        auto it = state.nodes.find(r.key);
        if (how == "rb") {
            if (it == state.nodes.end()) {
                errno = ENOENT;
                return nullptr;
            }
            if (it->second.folder) {
                errno = EISDIR;
                return nullptr;
            }
            bytes = it->second.bytes;
        } else if (how == "wb" || how == "ab") {
            if (it != state.nodes.end() && it->second.folder) {
                errno = EISDIR;
                return nullptr;
            }
            if (it == state.nodes.end()) {
                if (r.trailingSlash) {
                    errno = EISDIR;
                    return nullptr;
                }
                const Node* parent = Find(state, ParentOf(r.key));
                if (!parent || !parent->folder) {
                    errno = parent ? ENOTDIR : ENOENT;
                    return nullptr;
                }
                it = state.nodes.emplace(r.key, Node{false, std::make_shared<std::string>()}).first;
            } else if (how == "wb") {
                it->second.bytes->clear();
            }
            bytes = it->second.bytes;
        } else {
            errno = EINVAL;
            return nullptr;
        }
    }
    return OpenStream(std::move(bytes), how != "rb", how == "ab");
}

namespace {

// A lock of one process on one file, as flock gives it to a second open.
ExclusiveLock::Outcome LockKey(State& state, const std::string& key, bool removeAtRelease) {
    if (!state.locked.emplace(key, removeAtRelease).second) {
        errno = EWOULDBLOCK;
        return ExclusiveLock::Outcome::Busy;
    }
    return ExclusiveLock::Outcome::Held;
}

}  // namespace

ExclusiveLock::Outcome ExclusiveLock::TryLock(const std::string& path) {
    Release();
    const std::lock_guard<std::mutex> lock(Guard());
    State& state = Memory();
    const Resolved r = Resolve(state, path);
    if (r.error != 0) {
        errno = r.error;
        return Outcome::Failed;
    }
    auto it = state.nodes.find(r.key);
    if (it != state.nodes.end() && it->second.folder) return Outcome::NotAFile;
    if (it == state.nodes.end()) {
        const Node* parent = Find(state, ParentOf(r.key));
        if (!parent || !parent->folder || r.trailingSlash) {
            errno = !parent ? ENOENT : parent->folder ? EISDIR : ENOTDIR;
            return Outcome::Failed;
        }
    }
    const Outcome outcome = LockKey(state, r.key, true);
    if (outcome != Outcome::Held) return outcome;
    if (it == state.nodes.end())
        state.nodes.emplace(r.key, Node{false, std::make_shared<std::string>()});
    path_ = r.key;
    handle_ = state.nextLock++;
    return Outcome::Held;
}

ExclusiveLock::Outcome ExclusiveLock::TryLockFile(const std::string& path) {
    Release();
    const std::lock_guard<std::mutex> lock(Guard());
    State& state = Memory();
    const Node* node = Stat(state, path);
    if (!node) return Outcome::Failed;
    if (node->folder) return Outcome::NotAFile;
    const std::string key = Resolve(state, path).key;
    const Outcome outcome = LockKey(state, key, false);
    if (outcome != Outcome::Held) return outcome;
    path_ = key;
    handle_ = state.nextLock++;
    return Outcome::Held;
}

void ExclusiveLock::Release() {
    if (handle_ == kNone) return;
    const std::lock_guard<std::mutex> lock(Guard());
    State& state = Memory();
    const auto held = state.locked.find(path_);
    if (held != state.locked.end()) {
        if (held->second) state.nodes.erase(path_);
        state.locked.erase(held);
    }
    path_.clear();
    handle_ = kNone;
}

namespace memory {

void Reset() {
    const std::lock_guard<std::mutex> lock(Guard());
    Memory() = State{};
}

bool MakeFolders(const std::string& path) {
    std::string prefix;
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        prefix = path.substr(0, slash);
        start = slash + 1;
        if (prefix.empty() || prefix.back() == '/') continue;
        if (FolderExists(prefix)) continue;
        if (CreateFolder(prefix)) return false;
    }
    return FolderExists(path);
}

bool PutFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = OpenFile(path, "wb");
    if (!file) return false;
    const bool put = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && put;
}

std::optional<std::string> Contents(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Guard());
    const Node* node = Stat(Memory(), path);
    if (!node || node->folder) return std::nullopt;
    return *node->bytes;
}

void SetWorkingFolder(const std::string& absolute) {
    const std::lock_guard<std::mutex> lock(Guard());
    Memory().workingFolder = absolute;
}

void SetExecutablePath(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Guard());
    Memory().executablePath = path;
}

std::map<std::string, std::string> Snapshot() {
    const std::lock_guard<std::mutex> lock(Guard());
    std::map<std::string, std::string> all;
    for (const auto& [key, node] : Memory().nodes)
        all.emplace(node.folder ? (key == "/" ? key : key + "/") : key,
                    node.folder ? std::string() : *node.bytes);
    return all;
}

}  // namespace memory

}  // namespace velmora::platform
