#include "fab/fab_file.h"

#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include "base/end_request.h"
#include "base/failure.h"
#include "fab/fab.h"
#include "fab/file_names.h"
#include "output/earlier_outputs.h"
#include "platform/platform.h"

namespace velmora {

namespace fab {

namespace {

void RemoveWritten(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (platform::IsRemovableFile(path)) platform::RemoveFile(path);
}

}  // namespace

WrittenFiles::~WrittenFiles() {
    if (!kept_) RemoveWritten(paths_);
}

void WrittenFiles::HandOver(FabCopies& copies) {
    for (std::string& path : paths_) copies.Hold(std::move(path));
    kept_ = true;
}

FabFile::FabFile(std::string path, WrittenFiles& written) : path_(std::move(path)) {
    written.Note(path_);
    errno = 0;
    file_ = platform::OpenFile(path_, "wb");
    if (!file_) Fail("cannot open " + path_ + " for writing: " + SystemReason());
}

FabFile::~FabFile() {
    if (file_) std::fclose(file_);
}

void FabFile::Put(std::string_view bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        Fail("cannot write " + path_ + ": " + SystemReason());
    // Each piece handed to the system is a point where the job answers an end request.
    if (EndRequestPending()) [[unlikely]]
        AnswerEndRequest(path_);
}

void FabFile::Patch(uint64_t offset, std::string_view bytes) {
    errno = 0;
    if (offset > static_cast<uint64_t>(LONG_MAX) ||
        std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fseek(file_, 0, SEEK_END) != 0)
        Fail("cannot write " + path_ + ": " + SystemReason());
}

void FabFile::Close() {
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    const bool flushed = std::fflush(file) == 0;
    if (std::fclose(file) != 0 || !flushed) Fail("cannot write " + path_ + ": " + SystemReason());
}

void WriteFabFile(const std::string& path, WrittenFiles& written,
                  const std::function<void(TextOut&)>& make) {
    FabFile file(path, written);
    TextOut out([&](std::string_view piece) { file.Put(piece); });
    make(out);
    out.Flush();
    file.Close();
}

void MakeFolder(const std::string& path) {
    if (platform::FolderExists(path)) return;
    const std::error_code ec = platform::CreateFolder(path);
    if (ec || !platform::FolderExists(path))
        Fail("cannot create the fab folder " + path + ": " +
             (ec ? ec.message() : std::string("something else stands there")));
}

}  // namespace fab

bool FabCopies::Remove() {
    fab::RemoveWritten(paths_);
    const bool any = !paths_.empty();
    paths_.clear();
    return any;
}

namespace {

// No fab copy may overwrite what the job reads, reports into or writes.
void RefuseFabOverwrite(const Settings& settings, const std::vector<std::string>& paths) {
    std::vector<NamedPath> kept = JobInputs(settings);
    for (NamedPath& output : NamedOutputs(settings, false)) kept.push_back(std::move(output));
    for (NamedPath& list : NamedLists(settings)) kept.push_back(std::move(list));
    for (const std::string& path : paths) RefuseOverwrite({"the fab copy", path}, kept);
}

// The fab folder and the path of every copy in it.
std::vector<std::string> FabPaths(const Settings& settings) {
    std::vector<std::string> paths = {fab::FolderPath(settings)};
    for (const std::string& name : FabFileNames(settings))
        paths.push_back(fab::InFolder(settings, name));
    return paths;
}

// A layout name short enough for the longest copy's name fits them all.
void RefuseLongFabNames(const Settings& settings) {
    const std::size_t base = fab::BaseName(settings).size();
    std::string longest;
    std::size_t length = 0;
    for (const std::string& name : FabFileNames(settings))
        if (platform::NameLength(name) > length) {
            longest = name;
            length = platform::NameLength(name);
        }
    if (length > platform::kNameLimit)
        Fail("the fab copy named after the layout with \"" + longest.substr(base) +
             "\" would have a name of " + std::to_string(length) + ", more than the " +
             std::to_string(platform::kNameLimit) +
             " a file name may have (bytes; UTF-16 units on Windows); with fab copies the "
             "layout's name must be " +
             std::to_string(length - platform::kNameLimit) + " shorter");
}

}  // namespace

void CheckFabCopies(const Settings& settings, StepTrace& steps) {
    if (!settings.fabCopies) return;
    const StepGuard step(steps, Step::RemoveEarlierFabCopies);
    RefuseLongFabNames(settings);
    RefuseFabOverwrite(settings, FabPaths(settings));
}

void RemoveEarlierFabCopies(const Settings& settings, StepTrace& steps,
                            platform::FileRemover& remover) {
    if (!settings.fabCopies) return;
    const StepGuard step(steps, Step::RemoveEarlierFabCopies);
    if (!platform::FolderExists(fab::FolderPath(settings))) return;
    const std::vector<std::string> paths = FabPaths(settings);
    for (std::size_t n = 1; n < paths.size(); ++n)
        if (platform::IsRemovableFile(paths[n]) && !remover.Remove(paths[n]))
            Fail("cannot remove the earlier fab copy " + paths[n]);
}

}  // namespace velmora
