/*
 * Sends each message line to the message file and to the mirror list that ListSelector picks, if
 * that list has a name and is open. The state lives in JobState: OutListFileOpen creates the
 * writers and sets OutListsShared, List reads that flag at each write, and OutListFileClose drops
 * the writers. MessageFile must exist before the first WriteMessage, which uses it unchecked.
 */
#include "report/message.h"

#include "config/output_files.h"
#include "platform/platform.h"

namespace velmora {

namespace {

// When the lists share a file, number 2 yields the writer of list 1, because OutListFileOpen
// creates no OutList2 then.
TextWriter* List(JobState& job, int number) {
    if (number == 1) return job.OutList1.get();
    return job.OutListsShared ? job.OutList1.get() : job.OutList2.get();
}

}  // namespace

void WriteMessage(JobState& job, std::string_view text) {
    job.MessageFile->WriteLine(text);
    for (int n = 1; n <= 2; ++n) {
        if (job.ListSelector != n || job.OutListNames[static_cast<std::size_t>(n)].empty())
            continue;
        if (TextWriter* list = List(job, n)) list->WriteLine(text);
    }
}

void OutListFileOpen(JobState& job) {
    job.StepName = "OutListFileOpen";
    const std::string& name1 = job.OutListNames[1];
    const std::string& name2 = job.OutListNames[2];
    if (!name1.empty()) {
        job.OutList1 = std::make_unique<TextWriter>(OutputPath(job, name1),
                                                    TextWriter::Mode::Create, platform::Files());
        job.OutList1->FlushEachLine();
        job.OutList1->ReplaceUnencodable();
    }
    // Two lists of one name are one file, which receives both parts in order.
    job.OutListsShared = !name1.empty() && !name2.empty() &&
                         platform::SameFile(OutputPath(job, name1), OutputPath(job, name2));
    if (!name2.empty() && !job.OutListsShared) {
        job.OutList2 = std::make_unique<TextWriter>(OutputPath(job, name2),
                                                    TextWriter::Mode::Create, platform::Files());
        job.OutList2->FlushEachLine();
        job.OutList2->ReplaceUnencodable();
    }
}

void OutListFileClose(JobState& job) {
    job.StepName = "OutListFileClose";
    if (!job.OutListNames[1].empty() && job.OutList1) {
        job.OutList1->Close();
        job.OutList1.reset();
    }
    // OutList2 is null for a shared file, which is thus closed just once, through OutList1.
    if (!job.OutListNames[2].empty() && job.OutList2) {
        job.OutList2->Close();
        job.OutList2.reset();
    }
}

}  // namespace velmora
