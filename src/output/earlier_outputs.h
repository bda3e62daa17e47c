// What a job must never overwrite, and the removal of an earlier run's outputs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"

namespace velmora {

// A file with what it is, for descriptions, and what it is compared by: the
// functions below find its identity once, when they name it; a path named
// without one has it found where it is compared.
struct NamedPath {
    std::string what;
    std::string path;
    std::optional<platform::FileIdentity> identity = std::nullopt;
};

// The files the job reads, reports into, holds or runs from: the layout, the
// message file, the configuration, the executable, and the lock file of each
// file it writes.
std::vector<NamedPath> JobInputs(const Settings& settings);
// The files the job writes before its fab copies: the message file, then the
// outputs (with what each holds) and the lists that have a name.
std::vector<NamedPath> WrittenFiles(const Settings& settings);
// The outputs that have a name, as "output file n", with what it holds when `withRole`.
std::vector<NamedPath> NamedOutputs(const Settings& settings, bool withRole);
// The mirror lists that have a name.
std::vector<NamedPath> NamedLists(const Settings& settings);

// A job failure when the written file is one of the kept ones: the same
// resolved path, or the same existing file (platform::SameFile).
void RefuseOverwrite(const NamedPath& written, const std::vector<NamedPath>& kept);

// Refuses an output or list that would overwrite what the job reads, reports
// into or runs from, and an output that would overwrite another output (a
// list, also an output; two lists of one name are one file); then removes the
// outputs and lists of an earlier run. Nothing is removed when anything is refused.
void RemoveEarlierOutputs(const Settings& settings, platform::FileRemover& remover);

}  // namespace velmora
