#include "fab/net_products.h"

#include <utility>
#include <variant>

#include "base/pipeline.h"
#include "fab/check_input.h"
#include "fab/checks.h"
#include "fab/file_names.h"
#include "fab/notes.h"
#include "fab/shape_checks.h"

namespace velmora::fab {

namespace {

struct NetlistMade {
    Netlist netlist;
    std::string text;
};

struct NotesMade {
    JobFileInfo info;
    std::vector<Finding> problems;
    std::string notes;
};

using Product = std::variant<NetlistMade, CopperAttributes, PictureNets, NotesMade,
                          std::vector<Finding>>;

// The works in the order they are taken; the checks last, each shape check
// on its own and then those of sizes and holes.
enum Work : std::size_t { kNetlist, kAttributes, kPictureNets, kNotes, kFirstCheck };
constexpr std::size_t kWorks = kFirstCheck + kShapeChecks + 1;

}  // namespace

NetProducts MakeNetProducts(const BoardAndNets& board, JobFileInfo& info, const std::string& base,
                            StepTrace& steps, Workers& workers) {
    const Sources& from = board.from;
    const std::vector<RecordCopper> records = RecordCoppers(from, board.t, board.shapes);
    const JobFileInfo before = info;
    auto produce = [&](std::size_t work) -> Product {
        switch (work) {
            case kNetlist: {
                Netlist netlist = NetlistOf(records, board.nets, base + kNetlistSuffix);
                std::string text = NetlistText(netlist, base);
                return NetlistMade{std::move(netlist), std::move(text)};
            }
            case kAttributes: return CopperAttributesOf(records, board.nets);
            case kPictureNets: return PictureNetsOf(board.t, records, board.nets);
            case kNotes: {
                NotesMade made{before, {}, {}};
                const BoardFacts facts = BoardFactsOf(board);
                AddBuildTo(made.info, from.settings, facts, made.problems);
                made.notes = NotesText(from.settings, made.info, facts, base);
                return made;
            }
            default: {
                const std::size_t check = work - kFirstCheck;
                if (check < kShapeChecks)
                    return RunShapeCheck(board, check);
                return RunFabChecks(CheckInputOf(from, board.t));
            }
        }
    };
    NetProducts out;
    auto consume = [&](std::size_t work, Product&& made) {
        switch (work) {
            case kNetlist: {
                auto& netlist = std::get<NetlistMade>(made);
                out.problems = netlist.netlist.problems;
                out.netlist = std::move(netlist.netlist);
                out.netlistText = std::move(netlist.text);
                break;
            }
            case kAttributes: out.attributes = std::get<CopperAttributes>(std::move(made)); break;
            case kPictureNets: out.pictureNets = std::get<PictureNets>(std::move(made)); break;
            case kNotes: {
                auto& notes = std::get<NotesMade>(made);
                info = std::move(notes.info);
                for (Finding& f : notes.problems) out.problems.push_back(std::move(f));
                out.notes = std::move(notes.notes);
                const StepGuard check(steps, Step::CheckFab);
                break;
            }
            default:
                for (Finding& f : std::get<std::vector<Finding>>(made))
                    out.problems.push_back(std::move(f));
        }
    };
    RunPipeline(workers, kWorks, kWorks, produce, consume);
    return out;
}

}  // namespace velmora::fab
