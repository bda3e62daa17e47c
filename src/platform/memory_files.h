// The in-memory file system that the fuzz build links in place of the real
// file functions (platform_memory.cpp), so that a whole job runs without
// touching the disk. It holds folders and regular files only: no links, no
// devices, no FIFOs, so the platform's tests for those always say no. Paths
// resolve as the system resolves them where no link is involved: relative to
// a working folder of its own, every folder on the way must exist, "." and
// ".." step inside it, and a name longer than the system's limits is refused.
// The product itself never links it: it has no switch and no hook.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform::memory {

// The modification time of every file it holds, in seconds since 1970-01-01
// UTC (2023-11-14 22:13:20): one fixed time, so that a job's bytes do not
// depend on when it ran.
inline constexpr int64_t kFileTime = 1700000000;

// Empties it: only the root folder "/" is left, the working folder is "/",
// and no lock is held.
void Reset();
// Creates the folder and every missing folder above it; false when a file
// stands in the way.
bool MakeFolders(const std::string& path);
// Writes the file whole, replacing one that is there; false when its folder is missing.
bool PutFile(const std::string& path, std::string_view bytes);
// The bytes of the regular file at the path, if there is one.
std::optional<std::string> Contents(const std::string& path);
// The working folder, which relative paths start from; it must exist.
void SetWorkingFolder(const std::string& absolute);
// What ExecutablePath answers.
void SetExecutablePath(const std::string& path);

// Everything it holds: the absolute path of each folder, with "/" at its end,
// mapped to "", and of each file, mapped to its bytes.
std::map<std::string, std::string> Snapshot();

}  // namespace velmora::platform::memory
