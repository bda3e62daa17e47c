#include "output/earlier_outputs.h"

#include <utility>

#include "base/chars.h"
#include "base/failure.h"
#include "platform/platform.h"

namespace velmora {

namespace {

NamedPath Named(std::string what, std::string path) {
    platform::FileIdentity identity = platform::IdentityOf(path);
    return {std::move(what), std::move(path), std::move(identity)};
}

platform::FileIdentity IdentityOf(const NamedPath& file) {
    return file.identity ? *file.identity : platform::IdentityOf(file.path);
}

}  // namespace

std::vector<NamedPath> JobInputs(const Settings& settings) {
    std::vector<NamedPath> inputs;
    inputs.push_back(Named("the layout data file", settings.layoutPath));
    inputs.push_back(Named("the message file", settings.messagePath));
    inputs.push_back(Named("the configuration file", settings.configPath));
    inputs.push_back(Named("the executable", settings.executablePath));
    for (const NamedPath& written : WrittenFiles(settings))
        inputs.push_back(
            Named("the lock file of " + written.what, platform::LockPathFor(written.path)));
    return inputs;
}

std::vector<NamedPath> NamedOutputs(const Settings& settings, bool withRole) {
    std::vector<NamedPath> outputs;
    for (OutputFile file : kOutputFiles) {
        if (settings.FileName(file).empty()) continue;
        std::string what = "output file " + std::to_string(FileNumber(file));
        if (withRole) what += std::string(" (") + OutputRole(file) + ")";
        outputs.push_back(Named(std::move(what), settings.PathOf(file)));
    }
    return outputs;
}

std::vector<NamedPath> NamedLists(const Settings& settings) {
    std::vector<NamedPath> lists;
    for (MirrorList list : {MirrorList::First, MirrorList::Second})
        if (!settings.ListName(list).empty())
            lists.push_back(Named("list file " + std::to_string(static_cast<int>(list)),
                                  settings.InOutputFolder(settings.ListName(list))));
    return lists;
}

std::vector<NamedPath> WrittenFiles(const Settings& settings) {
    std::vector<NamedPath> written;
    written.push_back(Named("the message file", settings.messagePath));
    for (NamedPath& output : NamedOutputs(settings, true)) written.push_back(std::move(output));
    for (NamedPath& list : NamedLists(settings)) written.push_back(std::move(list));
    return written;
}

void RefuseOverwrite(const NamedPath& written, const std::vector<NamedPath>& kept) {
    const platform::FileIdentity identity = IdentityOf(written);
    for (const NamedPath& other : kept)
        if (!other.path.empty() && platform::SameFile(identity, IdentityOf(other)))
            Fail(written.what + " " + Excerpt(written.path) + " would overwrite " + other.what +
                 " " + Excerpt(other.path));
}

void RemoveEarlierOutputs(const Settings& settings, platform::FileRemover& remover) {
    const std::vector<NamedPath> inputs = JobInputs(settings);
    const std::vector<NamedPath> outputs = NamedOutputs(settings, true);
    for (auto output = outputs.begin(); output != outputs.end(); ++output) {
        RefuseOverwrite(*output, inputs);
        // One file cannot hold two outputs: the later writer would replace the earlier one.
        RefuseOverwrite(*output, {outputs.begin(), output});
    }
    const std::vector<NamedPath> lists = NamedLists(settings);
    for (const NamedPath& list : lists) {
        RefuseOverwrite(list, inputs);
        RefuseOverwrite(list, outputs);
    }
    for (const NamedPath& output : outputs)
        if (platform::IsRemovableFile(output.path) && !remover.Remove(output.path))
            Fail("cannot remove the earlier output file " + Excerpt(output.path));
    // The lists go too: a job that fails before its summary must not leave the
    // summary of an earlier run beside its outputs. Two lists of one name are
    // one file, gone with the first.
    for (const NamedPath& list : lists)
        if (platform::IsRemovableFile(list.path) && !remover.Remove(list.path))
            Fail("cannot remove the earlier list file " + Excerpt(list.path));
}

}  // namespace velmora
