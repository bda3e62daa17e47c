#include "fab/copies.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/failure.h"
#include "base/version.h"
#include "fab/excellon.h"
#include "fab/file_names.h"
#include "fab/format_text.h"
#include "fab/writers.h"
#include "platform/platform.h"

namespace velmora::fab {

namespace {

int64_t ModifiedAt(const std::string& path) {
    int64_t seconds = 0;
    errno = 0;
    if (!platform::ModificationTime(path, seconds))
        Fail("cannot read the modification time of " + Excerpt(path) + ": " + SystemReason());
    return seconds;
}

// The later of the layout's and the configuration's modification times:
// what the job file dates itself by, so that the same inputs give the same
// bytes and a changed configuration a new date.
Moment InputsTime(const Settings& settings) {
    const int64_t seconds =
        std::max(ModifiedAt(settings.layoutPath), ModifiedAt(settings.configPath));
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
                          const std::string& base, StepTrace& steps) {
    JobFileInfo info;
    info.version = std::string(kVersion);
    {
        // The inputs' times are read in the job file's step.
        const StepGuard job(steps, Step::WriteFabJobFile);
        info.created = InputsTime(settings);
    }
    info.sizeX = size.x;
    info.sizeY = size.y;
    for (const Layer& layer : t.layers)
        if (layer.present && layer.role != LayerRole::DrillMap)
            info.files.push_back({ZipEntryName(layer.fabName), layer.fileFunction, layer.polarity,
                                  "Gerber, " + layer.title});
    for (const ExcellonFile& f : ExcellonFiles(t.drills))
        info.files.push_back(
            {ZipEntryName(f.name), f.fileFunction, "Positive", "Excellon, " + WhatItHolds(f)});
    // Not images: the job format's catch-all function, saying what each is,
    // and no polarity.
    info.files.push_back({ZipEntryName(base + kNetlistSuffix), "Other,IPC-D-356A netlist", "",
                          "IPC-D-356A netlist for the bare-board test"});
    info.files.push_back({ZipEntryName(base + kNotesSuffix), "Other,Fab notes", "",
                          "these notes: the build, the plating, the smallest sizes"});
    return info;
}

CopiesAndZip::CopiesAndZip(const Settings& settings, const Translation& t, const NetCopies& nets,
                           const JobFileInfo& info, const std::string& notes,
                           const std::string& base, StepTrace& steps, WrittenFiles& written)
    : settings_(settings),
      t_(t),
      nets_(nets),
      info_(info),
      notes_(notes),
      base_(base),
      steps_(steps),
      written_(written),
      zip_(info.created, *this) {}

void CopiesAndZip::Append(std::string_view bytes) {
    const StepGuard step(steps_, Step::WriteFabZip);
    zipFile_->Put(bytes);
}

void CopiesAndZip::Patch(uint64_t offset, std::string_view bytes) {
    const StepGuard step(steps_, Step::WriteFabZip);
    zipFile_->Patch(offset, bytes);
}

FabWork CopiesAndZip::Enter(StepTrace& steps, Step step) {
    return {{}, [&steps, step](Made&&) { const StepGuard entered(steps, step); }};
}

void CopiesAndZip::Plan(FabWorks& works) {
    works.push_back({{}, [this](Made&&) {
                         const StepGuard packing(steps_, Step::WriteFabZip);
                         zipFile_.emplace(InFolder(settings_, base_ + kZipSuffix), written_);
                     }});
    // The drill map is written as it comes, and not packed.
    works.push_back(Enter(steps_, Step::WriteFabGerber));
    for (const Layer& layer : t_.layers)
        if (layer.present) PlanGerber(layer, layer.role != LayerRole::DrillMap, works);
    works.push_back(Enter(steps_, Step::WriteFabExcellon));
    for (const ExcellonFile& f : ExcellonFiles(t_.drills)) PlanText(f.name, ExcellonText(f), works);
    works.push_back(Enter(steps_, Step::WriteFabNetlist));
    PlanText(base_ + kNetlistSuffix, nets_.netlist, works);
    works.push_back(Enter(steps_, Step::WriteFabJobFile));
    PlanText(base_ + kNotesSuffix, notes_, works);
    PlanText(base_ + kJobFileSuffix, JobFileText(info_), works);
    works.push_back({{}, [this](Made&&) {
                         const StepGuard packed(steps_, Step::WriteFabZip);
                         zip_.Finish();
                         zipFile_->Close();
                     }});
}

// A Gerber copy in the parts of its draws; with `packed`, into the zip too,
// each part compressed on the worker that made it.
void CopiesAndZip::PlanGerber(const Layer& layer, bool packed, FabWorks& works) {
    std::optional<FabFile>& file = files_.emplace_back();
    works.push_back({{}, [this, &file, &layer, packed](Made&&) {
                         file.emplace(InFolder(settings_, layer.fabName), written_);
                         if (!packed) return;
                         const StepGuard packing(steps_, Step::WriteFabZip);
                         zip_.Begin(layer.fabName);
                     }});
    const ObjectNets* const nets = nets_.attributes.Of(layer);
    for (std::size_t part = 0; part < GerberParts(layer); ++part)
        works.push_back({[&layer, part, packed, nets] {
                             Made made;
                             WriteGerberPart(layer, part, made.text, nets);
                             if (packed) {
                                 made.crc = CrcOf(made.text);
                                 made.packed = DeflatePiece(made.text, false);
                             }
                             return made;
                         },
                         [this, &file, packed](Made&& made) {
                             file->Put(made.text);
                             if (packed)
                                 zip_.AddPiece(made.text.size(), made.crc, made.packed, false);
                         }});
    works.push_back({{}, [this, &file, packed](Made&&) {
                         file->Close();
                         if (!packed) return;
                         const StepGuard packing(steps_, Step::WriteFabZip);
                         zip_.End();
                     }});
}

// A copy made at once: written and closed, then packed in pieces compressed
// on the workers.
void CopiesAndZip::PlanText(const std::string& name, std::string text, FabWorks& works) {
    std::optional<FabFile>& file = files_.emplace_back();
    const std::string& whole = texts_.emplace_back(std::move(text));
    works.push_back({{}, [this, &file, &whole, name](Made&&) {
                         file.emplace(InFolder(settings_, name), written_);
                         {
                             const StepGuard packing(steps_, Step::WriteFabZip);
                             zip_.Begin(name);
                         }
                         file->Put(whole);
                         file->Close();
                     }});
    const std::size_t pieces = std::max<std::size_t>(1, (whole.size() + kZipPiece - 1) / kZipPiece);
    for (std::size_t k = 0; k < pieces; ++k) {
        const bool last = k + 1 == pieces;
        const std::string_view piece = std::string_view(whole).substr(k * kZipPiece, kZipPiece);
        works.push_back({[piece, last] {
                             return Made{{}, CrcOf(piece), DeflatePiece(piece, last)};
                         },
                         [this, piece, last](Made&& made) {
                             zip_.AddPiece(piece.size(), made.crc, made.packed, last);
                         }});
    }
    works.push_back({{}, [this](Made&&) {
                         const StepGuard packing(steps_, Step::WriteFabZip);
                         zip_.End();
                     }});
}

}  // namespace velmora::fab
