#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace velmora::platform {

const FileSystem& Files() {
    static const FileSystem kFiles{OpenFile, DecodeCp932, EncodeCp932, ReadAt()};
    return kFiles;
}

namespace {

// FNV-1a, 64 bits: two different resolved paths in one folder share a lock
// file by chance only once in 2^64, and then a job waits its turn needlessly.
uint64_t PathHash(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.resolved == b.resolved ||
           (a.exists && b.exists && a.volume == b.volume && a.file == b.file);
}

bool SameFile(const std::string& a, const std::string& b) {
    // A path holding a NUL character names no file.
    if (a.find('\0') != std::string::npos || b.find('\0') != std::string::npos) return false;
    return SameFile(IdentityOf(a), IdentityOf(b));
}

std::string LockPathFor(const std::string& path) {
    // The folder as the path spells it: whatever name reaches it, it is the
    // folder the file lies in. Windows takes "/" as a separator too.
    const std::string_view separators = PathSeparator() == '\\' ? "\\/" : "/";
    const std::size_t cut = path.find_last_of(separators);
    std::string lock = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    static constexpr char kDigits[] = "0123456789abcdef";
    const uint64_t hash = PathHash(ResolvedPath(path));
    lock += ".velmora-";
    for (int shift = 60; shift >= 0; shift -= 4) lock += kDigits[(hash >> shift) & 0xF];
    return lock + ".lock";
}

}  // namespace velmora::platform
