#include "report/report_files.h"

#include "base/chars.h"
#include "base/failure.h"
#include "platform/platform.h"

namespace velmora {

namespace {

// A report file is created anew: a symbolic link at its path is removed, not
// written through, so the report never lands in whatever the link names.
std::unique_ptr<TextWriter> CreateReportFile(const std::string& path) {
    if (platform::IsSymbolicLink(path) && !platform::RemoveFile(path))
        Fail("cannot replace the symbolic link " + Excerpt(path) + " by a new file");
    auto file = std::make_unique<TextWriter>(path, TextWriter::Mode::Create, platform::Files());
    file->FlushEachLine();
    file->ReplaceUnencodable();
    return file;
}

}  // namespace

void ReportFiles::OpenMessageFile(const std::string& path) { message_ = CreateReportFile(path); }

TextWriter* ReportFiles::List(MirrorList list) const {
    switch (list) {
        case MirrorList::First:
            return first_.get();
        case MirrorList::Second:
            return listsShared_ ? first_.get() : second_.get();
        case MirrorList::None:
            break;
    }
    return nullptr;
}

void ReportFiles::Write(std::string_view line) {
    message_->WriteLine(line);
    TextWriter* list = List(selected_);
    if (!list) return;
    try {
        list->WriteLine(line);
    } catch (const JobFailure&) {
        // The list keeps what it holds and is mirrored no more, so that the
        // error report and the banner still reach the message file.
        DropList(selected_);
        throw;
    }
}

void ReportFiles::DropList(MirrorList list) {
    if (list == MirrorList::First || (list == MirrorList::Second && listsShared_))
        first_.reset();
    else if (list == MirrorList::Second)
        second_.reset();
}

void ReportFiles::OpenLists(const Settings& settings, StepTrace& steps) {
    const StepGuard step(steps, Step::OpenMirrorLists);
    const std::string& first = settings.ListName(MirrorList::First);
    const std::string& second = settings.ListName(MirrorList::Second);
    if (!first.empty()) first_ = CreateReportFile(settings.InOutputFolder(first));
    listsShared_ =
        !first.empty() && !second.empty() &&
        platform::SameFile(settings.InOutputFolder(first), settings.InOutputFolder(second));
    if (!second.empty() && !listsShared_)
        second_ = CreateReportFile(settings.InOutputFolder(second));
}

// Only a list with a name is ever open.
void ReportFiles::CloseOpenLists() {
    for (auto* list : {&first_, &second_}) {
        if (*list) (*list)->Close();
        list->reset();
    }
}

void ReportFiles::CloseLists(StepTrace& steps) {
    const StepGuard step(steps, Step::CloseMirrorLists);
    CloseOpenLists();
}

void ReportFiles::CloseAll() {
    message_->Close();
    message_.reset();
    CloseOpenLists();
}

}  // namespace velmora
