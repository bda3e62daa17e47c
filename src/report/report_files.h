// The message file and its two mirror lists: the files a job reports into,
// open from the start of the job (the message file) or of the summary (the
// lists) to the banner at its end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/step.h"
#include "base/text_file.h"
#include "config/settings.h"

namespace velmora {

class ReportFiles {
  public:
    // Creates the message file; every line reaches the system when it is written.
    void OpenMessageFile(const std::string& path);
    bool HasMessageFile() const { return message_ != nullptr; }

    // One line to the message file and, when one is selected and open, to a
    // mirror list. A list that cannot take the line is closed with what it
    // holds, and the failure goes on: the report after it is the message file's alone.
    void Write(std::string_view line);
    void Select(MirrorList list) { selected_ = list; }

    // Creates the mirror lists that have a name. Two lists of one name are one
    // file, which receives both parts in order.
    void OpenLists(const Settings& settings, StepTrace& steps);
    void CloseLists(StepTrace& steps);

    // Closes the message file, then whatever list is still open with what it holds.
    void CloseAll();

  private:
    TextWriter* List(MirrorList list) const;
    void DropList(MirrorList list);
    void CloseOpenLists();

    std::unique_ptr<TextWriter> message_;
    std::unique_ptr<TextWriter> first_;
    std::unique_ptr<TextWriter> second_;
    bool listsShared_ = false;
    MirrorList selected_ = MirrorList::None;
};

}  // namespace velmora
