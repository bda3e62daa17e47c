// The drill translation: the NC drill file read back into the plated and the
// non-plated drill file (fab/translation.h).
#include <cerrno>
#include <cstdio>
#include <optional>

#include "base/failure.h"
#include "base/numeric.h"
#include "fab/file_names.h"
#include "fab/plot_reader.h"
#include "fab/translation.h"
#include "output/gerber.h"
#include "platform/platform.h"

namespace velmora::fab {

namespace {

std::string ReadRaw(const std::string& path) {
    errno = 0;
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file) Fail("cannot open " + path + " for reading: " + SystemReason());
    std::string bytes;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) Fail("cannot read " + path + ": " + SystemReason());
    return bytes;
}

}  // namespace

std::vector<DrillFile> TranslateDrill(const Sources& from, const std::string& base,
                                      std::vector<Finding>& problems) {
    const Settings& settings = from.settings;
    std::vector<DrillFile> files(2);
    files[0].plated = true;
    files[0].fabName = base + kPlatedSuffix;
    files[1].fabName = base + kNonPlatedSuffix;
    files[0].sourceName = files[1].sourceName = settings.FileName(OutputFile::NcDrill);
    std::string path = settings.PathOf(OutputFile::NcDrill);
    std::string text = ReadRaw(path), decoded;
    platform::DecodeCp932(text, decoded);
    std::vector<DrillLine> lines =
        ReadDrillText(decoded, settings.drillHeadText, settings.drillHeadOwnLine, path);
    if (lines.size() != static_cast<std::size_t>(from.board.holeCount))
        Fail(path + " holds " + std::to_string(lines.size()) + " holes, the hole table " +
             std::to_string(from.board.holeCount));
    const CodeTable& tools = from.codes.drillTools;
    EntryTexts toolTexts(true);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const HoleRecord& record = from.board.Hole(static_cast<int32_t>(n + 1));
        const DrillLine& line = lines[n];
        PlotPoint at = ToPlot(settings, from.board, record.x, record.y);
        if (at.x != line.x || at.y != line.y) Mismatch(path, n + 1, "hole lies elsewhere");
        const DrillNeed need = DrillNeedOf(settings, from.board, record);
        const int16_t fit = FitEntry(tools, need.size);
        const CodeEntry* entry = fit ? &tools.Entry(fit) : nullptr;
        std::optional<int16_t> tool = RoundToInt16(entry ? entry->code : 0.0f);
        if (!tool || *tool != line.tool) Mismatch(path, n + 1, "hole has another tool");
        DrillFile& file = files[from.Plated(record, need) ? 0 : 1];
        if (!entry || !(entry->size > 0)) {
            problems.push_back({file.fabName + ": hole at " + At(line.x, line.y) + ": " +
                                    (entry ? "T" + CodeText(entry->code) + " has the size " +
                                                 CodeText(entry->size) + " mm"
                                           : std::string("no drill tool fits it (T0)")) +
                                    "; left out",
                                {{true, line.x, line.y, 0, 0}},
                                true});
            continue;
        }
        Hole hole;
        hole.tool = ApertureIndex(file.tools, "T" + toolTexts.Of(tools, fit), entry->size);
        hole.x = line.x;
        hole.y = line.y;
        file.holes.push_back(hole);
    }
    for (DrillFile& file : files) Number(file.tools, 1, 99, "");
    return files;
}

}  // namespace velmora::fab
