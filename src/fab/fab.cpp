#include "fab/fab.h"

#include <utility>

#include "fab/checks_and_previews.h"
#include "fab/contacts.h"
#include "fab/copies.h"
#include "fab/drill_drawing.h"
#include "fab/fab_file.h"
#include "fab/file_names.h"
#include "fab/net_products.h"
#include "fab/nets.h"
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
    // The board as shapes, what touches what, and the nets; from them the
    // netlist, the net attributes, the notes and the job file's build, and
    // the checks' findings, which join the problems before any copy is
    // written: the previews show them all. The shapes and what touches
    // what, the most memory the fab copies take, go before the copies are
    // made.
    fab::BoardNets nets;
    fab::NetProducts made;
    {
        const fab::BoardShapes shapes = fab::ShapesOf(from, t, workers);
        const fab::Contacts contacts =
            fab::FindContacts(shapes, fab::ContactLimitsOf(settings), workers);
        nets = fab::FindNets(board, shapes, contacts);
        made = fab::MakeNetProducts({from, t, shapes, contacts, nets}, info, base, steps,
                                    workers);
    }
    for (fab::Finding& finding : made.problems) t.problems.push_back(std::move(finding));

    // The folder is made in the copies' own step.
    const StepGuard folder(steps, Step::WriteFabCopies);
    fab::MakeFolder(fab::FolderPath(settings));
    // Should anything below fail, every file of this run goes.
    fab::WrittenFiles written;
    {
        const fab::NetCopies netCopies{made.attributes, made.netlistText};
        fab::CopiesAndZip copiesAndZip(settings, t, netCopies, info, made.notes, base, steps,
                                       written);
        fab::ChecksAndPreviews checksAndPreviews(from, t, &made.pictureNets, base, size, steps,
                                                 written);
        fab::FabWorks works;
        copiesAndZip.Plan(works);
        checksAndPreviews.Plan(workers, works);
        fab::RunFabWorks(workers, works);
    }
    const std::string reportPath = fab::InFolder(settings, base + fab::kReportSuffix);
    {
        const StepGuard report(steps, Step::WriteFabReport);
        fab::WriteFabFile(reportPath, written, [&](fab::TextOut& out) {
            out.Write(fab::ReportText(settings, t, {nets, made.netlist, made.attributes}, base));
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
