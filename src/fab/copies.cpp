#include "fab/copies.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/failure.h"
#include "base/version.h"
#include "fab/file_names.h"
#include "fab/format_text.h"
#include "fab/writers.h"
#include "platform/platform.h"

namespace velmora::fab {

namespace {

// The layout's modification time: what the job file dates itself by, so
// that the same layout file gives the same bytes.
Moment LayoutTime(const std::string& path) {
    int64_t seconds = 0;
    errno = 0;
    if (!platform::ModificationTime(path, seconds))
        Fail("cannot read the modification time of " + Excerpt(path) + ": " + SystemReason());
    const std::chrono::sys_seconds utc{std::chrono::seconds{seconds}};
    const auto day = std::chrono::floor<std::chrono::days>(utc);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(utc - day);
    Moment m;
    m.year = static_cast<int>(date.year());
    m.month = static_cast<int>(static_cast<unsigned>(date.month()));
    m.day = static_cast<int>(static_cast<unsigned>(date.day()));
    m.hour = static_cast<int>(time.hours().count());
    m.minute = static_cast<int>(time.minutes().count());
    m.second = static_cast<int>(time.seconds().count());
    return m;
}

// The zip's bytes go to its file in the zip's own step.
class ZipFile : public ZipOut {
  public:
    ZipFile(StepTrace& steps, FabFile& file) : steps_(steps), file_(file) {}
    void Append(std::string_view bytes) override {
        const StepGuard step(steps_, Step::WriteFabZip);
        file_.Put(bytes);
    }
    void Patch(uint64_t offset, std::string_view bytes) override {
        const StepGuard step(steps_, Step::WriteFabZip);
        file_.Patch(offset, bytes);
    }

  private:
    StepTrace& steps_;
    FabFile& file_;
};

// Writes copies into the fab folder and into the zip. The files the zip
// holds are compressed as they are written, and the zip takes each piece as
// it is compressed; an entry begins and ends in the zip's step.
class Packing {
  public:
    Packing(const Settings& settings, StepTrace& steps, WrittenFiles& written, ZipPacker& zip)
        : settings_(settings), steps_(steps), written_(written), zip_(zip) {}

    // A copy made a piece at a time.
    void Write(const std::string& name, const std::function<void(TextOut&)>& make) {
        FabFile file(InFolder(settings_, name), written_);
        Begin(name);
        TextOut out([&](std::string_view piece) {
            file.Put(piece);
            zip_.Add(piece);
        });
        make(out);
        out.Flush();
        file.Close();
        End();
    }

    // A Gerber copy is made in parts, each compressed beside the others as
    // it is made.
    void WriteGerber(const Layer& layer) {
        FabFile file(InFolder(settings_, layer.fabName), written_);
        Begin(layer.fabName);
        zip_.AddParts(
            GerberParts(layer),
            [&](std::size_t part, std::string& text) { WriteGerberPart(layer, part, text); },
            [&](std::string_view text) { file.Put(text); });
        file.Close();
        End();
    }

  private:
    void Begin(const std::string& name) {
        const StepGuard packing(steps_, Step::WriteFabZip);
        zip_.Begin(name);
    }
    void End() {
        const StepGuard packing(steps_, Step::WriteFabZip);
        zip_.End();
    }

    const Settings& settings_;
    StepTrace& steps_;
    WrittenFiles& written_;
    ZipPacker& zip_;
};

}  // namespace

void CheckGerberRanges(const std::vector<Layer>& layers, StepTrace& steps) {
    const StepGuard gerber(steps, Step::WriteFabGerber);
    for (const Layer& layer : layers)
        if (layer.present) CheckGerberRange(layer);
}

// What a board house takes: the Gerber layers but the drill map, a drawing,
// the drill files, and the job file that says what each is, by its name in
// the zip beside it.
JobFileInfo JobFileInfoOf(const Settings& settings, const Translation& t, const BoardSize& size,
                          StepTrace& steps) {
    JobFileInfo info;
    info.version = std::string(kVersion);
    {
        // The layout's time is read in the job file's step.
        const StepGuard job(steps, Step::WriteFabJobFile);
        info.created = LayoutTime(settings.layoutPath);
    }
    info.sizeX = size.x;
    info.sizeY = size.y;
    for (const Layer& layer : t.layers)
        if (layer.present && layer.role != LayerRole::DrillMap)
            info.files.push_back({ZipEntryName(layer.fabName), layer.fileFunction, layer.polarity});
    for (const DrillFile& d : t.drills)
        if (!d.holes.empty())
            info.files.push_back({ZipEntryName(d.fabName),
                                  d.plated ? "Plated,1,2,PTH" : "NonPlated,1,2,NPTH", "Positive"});
    return info;
}

void WriteCopiesAndZip(const Settings& settings, const Translation& t, const JobFileInfo& info,
                       const std::string& base, Workers& workers, StepTrace& steps,
                       WrittenFiles& written) {
    std::optional<FabFile> zipFile;
    {
        const StepGuard packing(steps, Step::WriteFabZip);
        zipFile.emplace(InFolder(settings, base + kZipSuffix), written);
    }
    ZipFile zipOut(steps, *zipFile);
    ZipPacker zip(info.created, workers, zipOut);
    Packing packing(settings, steps, written, zip);
    {
        // The drill map is written as it comes, and not packed.
        const StepGuard gerber(steps, Step::WriteFabGerber);
        for (const Layer& layer : t.layers) {
            if (!layer.present) continue;
            if (layer.role == LayerRole::DrillMap)
                WriteFabFile(InFolder(settings, layer.fabName), written,
                             [&](TextOut& out) { WriteGerber(layer, out); });
            else
                packing.WriteGerber(layer);
        }
    }
    {
        const StepGuard excellon(steps, Step::WriteFabExcellon);
        for (const DrillFile& d : t.drills)
            if (!d.holes.empty())
                packing.Write(d.fabName, [&](TextOut& out) { out.Write(ExcellonText(d)); });
    }
    {
        const StepGuard job(steps, Step::WriteFabJobFile);
        packing.Write(base + kJobFileSuffix, [&](TextOut& out) { out.Write(JobFileText(info)); });
    }
    const StepGuard packed(steps, Step::WriteFabZip);
    zip.Finish();
    zipFile->Close();
}

}  // namespace velmora::fab
