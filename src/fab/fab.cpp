#include "fab/fab.h"

#include <utility>

#include "fab/checks_and_previews.h"
#include "fab/contacts.h"
#include "fab/copies.h"
#include "fab/drill_drawing.h"
#include "fab/fab_file.h"
#include "fab/file_names.h"
#include "fab/nets.h"
#include "fab/notes.h"
#include "fab/report.h"
#include "fab/shapes.h"
#include "fab/translation.h"

namespace velmora {

std::string FabProblemNotice(const FabOutcome& outcome) {
    if (outcome.problems.empty()) return {};
    std::string out;
    for (const std::string& p : outcome.problems) out += "velmora: fab: " + p + "\n";
    const std::size_t n = outcome.finds;
    return out + "velmora: fab: " + std::to_string(n) + (n == 1 ? " problem" : " problems") +
           ", listed in " + outcome.reportPath + "\n";
}

// Translate, check, write the copies and the zip, draw the previews, report.
FabOutcome WriteFabCopies(const Settings& settings, const Board& board, const CodeTables& codes,
                          const CodeUsage& used, const DrawnFiles& drawn, StepTrace& steps,
                          Workers& workers, FabCopies& copies) {
    if (!settings.fabCopies) return {};
    const StepGuard step(steps, Step::WriteFabCopies);
    const fab::Sources from{settings, board, codes, used, drawn};
    const std::string base = fab::BaseName(settings);

    fab::Translation t = fab::Translate(from, base, workers);
    fab::DrawDrillDrawing(t, workers);
    const fab::BoardSize size = fab::BoardSizeOf(from, t.layers);
    fab::CheckGerberRanges(t.layers, steps);
    fab::JobFileInfo info = fab::JobFileInfoOf(settings, t, size, base, steps);
    // The board as shapes, what touches what, and the nets: the copies, the
    // checks and the previews read them.
    const fab::BoardShapes shapes = fab::ShapesOf(from, t, workers);
    const fab::Contacts contacts =
        fab::FindContacts(shapes, fab::ContactLimitsOf(settings), workers);
    const fab::BoardNets nets = fab::FindNets(board, shapes, contacts);
    // The checks on the workers while the netlist and the notes are made here.
    fab::CheckRun checks(from, t, {shapes, contacts, nets}, workers);
    // The netlist and the copper copies' attributes name the same pads.
    const std::vector<fab::RecordCopper> records = fab::RecordCoppers(from, t);
    const fab::Netlist netlist = fab::NetlistOf(records, nets, base + fab::kNetlistSuffix);
    for (const fab::Finding& p : netlist.problems) t.problems.push_back(p);
    const fab::CopperAttributes attributes = fab::CopperAttributesOf(records, nets);
    const std::string netlistText = fab::NetlistText(netlist, base);
    const fab::PictureNets pictureNets = fab::PictureNetsOf(t, records, nets);
    // The notes and the job file say how the board is built and what it holds.
    const fab::BoardFacts facts = fab::BoardFactsOf({from, t, shapes, contacts, nets});
    fab::AddBuildTo(info, settings, facts, t.problems);
    const std::string notes = fab::NotesText(settings, info, facts, base);
    for (fab::Finding& finding : checks.Findings()) t.problems.push_back(std::move(finding));

    // The folder is made in the copies' own step.
    const StepGuard folder(steps, Step::WriteFabCopies);
    fab::MakeFolder(fab::FolderPath(settings));
    // Should anything below fail, every file of this run goes.
    fab::WrittenFiles written;
    {
        const fab::NetCopies netCopies{attributes, netlistText};
        fab::CopiesAndZip copiesAndZip(settings, t, netCopies, info, notes, base, steps, written);
        fab::ChecksAndPreviews checksAndPreviews(from, t, {shapes, contacts, nets, &pictureNets},
                                                 base, size, steps, written);
        fab::FabWorks works;
        copiesAndZip.Plan(works);
        checksAndPreviews.Plan(workers, works);
        fab::RunFabWorks(workers, works);
    }
    const std::string reportPath = fab::InFolder(settings, base + fab::kReportSuffix);
    {
        const StepGuard report(steps, Step::WriteFabReport);
        fab::WriteFabFile(reportPath, written, [&](fab::TextOut& out) {
            out.Write(fab::ReportText(settings, t, {nets, netlist, attributes}, base));
        });
    }
    written.HandOver(copies);

    FabOutcome outcome{{}, 0, reportPath};
    for (const fab::Finding& p : t.problems) {
        outcome.problems.push_back(p.text);
        outcome.finds += p.count;
    }
    return outcome;
}

}  // namespace velmora
