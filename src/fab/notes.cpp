#include "fab/notes.h"

#include <algorithm>
#include <cmath>

#include "base/version.h"
#include "fab/excellon.h"
#include "fab/file_names.h"
#include "fab/format_text.h"
#include "fab/geometry.h"
#include "fab/writers.h"

namespace velmora::fab {

namespace {

void Keep(std::optional<int64_t>& smallest, int64_t value) {
    if (!smallest || value < *smallest) smallest = value;
}

bool Stroke(const Shape& s) {
    return s.kind == ShapeKind::Track || s.kind == ShapeKind::Fill ||
           s.kind == ShapeKind::AuxiliaryLand;
}

// The copper pairs of two nets that the contacts found nearer than the limit.
NearestCopper NearestOf(const BoardAndNets& in) {
    NearestCopper out;
    const std::vector<Shape>& shapes = in.shapes.shapes;
    for (const auto& [a, b] : in.contacts.nearCopper) {
        const Shape& sa = shapes[a];
        const Shape& sb = shapes[b];
        if (in.nets.ofDraw[sa.side][sa.index] == in.nets.ofDraw[sb.side][sb.index]) continue;
        const int pads = (sa.kind == ShapeKind::Land) + (sb.kind == ShapeKind::Land);
        Keep(pads == 2   ? out.padToPad
             : pads == 1 ? out.padToTrack
                         : out.trackToTrack,
             EdgeGap(sa.AsRound(), sb.AsRound()));
    }
    return out;
}

std::string PlainReason(const HoleRecord& r, const Settings& settings) {
    if (r.Jumper() && !settings.jumpersPlated)
        return "a jumper hole: J0 keeps jumper holes non-plated, a wire soldered on each side";
    if (r.part) return "a part's pad without a through-hole line";
    return "a hole with lands but no through-hole line";
}

// Nanometres as millimetres, at least three decimals and no trailing zeros past them.
std::string NanometreText(int64_t nm) {
    std::string text = Millimetres(nm / 1000);
    const int64_t rest = (nm < 0 ? -nm : nm) % 1000;
    if (rest == 0) return text;
    const std::string more = std::to_string(1000 + rest).substr(1);
    text += more;
    while (text.back() == '0') text.pop_back();
    return text;
}

// Held within +-2^50 nm (some 10^6 m): beyond any board, and far inside 64 bits.
int64_t Nanometres(double value, double perUnit) {
    constexpr double kMost = 1125899906842624.0;
    return std::llround(std::clamp(value * perUnit, -kMost, kMost));
}

}  // namespace

std::optional<int64_t> NearestCopper::Smallest() const {
    std::optional<int64_t> out;
    for (const std::optional<int64_t>& v : {padToPad, padToTrack, trackToTrack})
        if (v) Keep(out, *v);
    return out;
}

BoardFacts BoardFactsOf(const BoardAndNets& in) {
    BoardFacts facts;
    const BoardShapes& b = in.shapes;
    for (std::size_t n = 0; n < b.shapes.size(); ++n) {
        const Shape& s = b.shapes[n];
        if (s.Copper() && Stroke(s)) Keep(facts.track, s.width);
        if (s.kind == ShapeKind::PlatedHole || s.kind == ShapeKind::PlainHole)
            Keep(facts.drill, s.width);
    }
    // A ring is what is left of a record's smaller land around its hole.
    for (const BoardShapes::OfRecord& r : b.ofRecord) {
        if (r.hole == SIZE_MAX) continue;
        std::optional<int64_t> land;
        for (std::size_t l : r.land)
            if (l != SIZE_MAX) Keep(land, b.shapes[l].width);
        if (land) Keep(facts.ringTwice, *land - b.shapes[r.hole].width);
    }
    facts.nearest = NearestOf(in);
    for (std::size_t f = 0; f < in.t.drills.size(); ++f) {
        const DrillFile& d = in.t.drills[f];
        if (d.plated) {
            facts.plated += d.holes.size();
            continue;
        }
        for (std::size_t n = 0; n < d.holes.size(); ++n) {
            const Hole& h = d.holes[n];
            PlainHole p{h.x, h.y, d.tools[h.tool].size, false, {}};
            const int32_t record = n < b.recordOf[1].size() ? b.recordOf[1][n] : 0;
            if (record > 0 && static_cast<std::size_t>(record) < b.ofRecord.size()) {
                const auto& lands = b.ofRecord[static_cast<std::size_t>(record)].land;
                p.copper = lands[0] != SIZE_MAX || lands[1] != SIZE_MAX;
                if (p.copper) p.reason = PlainReason(in.from.board.Hole(record), in.from.settings);
            }
            facts.plainHoles.push_back(std::move(p));
        }
    }
    facts.nets = in.nets.nets.size();
    return facts;
}

void AddBuildTo(JobFileInfo& info, const Settings& settings, const BoardFacts& facts,
                std::vector<Finding>& problems) {
    const BuildSettings& k = settings.build;
    const int64_t board = Nanometres(k.thickness, 1e6), copper = Nanometres(k.copperWeight, 1e3);
    JobBuild& build = info.build;
    build.thickness = NanometreText(board);
    build.copper = NanometreText(copper);
    if (board - 2 * copper > 0)
        build.dielectric = NanometreText(board - 2 * copper);
    else
        problems.push_back({"the board's thickness (K1, " + build.thickness +
                                " mm) leaves no room for a dielectric between two copper "
                                "layers of " +
                                build.copper +
                                " mm (K2); the job file gives it "
                                "no thickness",
                            {}});
    build.finish = kFinishes[k.finish].jobName;
    build.maskColour = kColours[k.maskColour].jobName;
    build.legendColour = kColours[k.legendColour].jobName;
    // The clearances the board keeps: the smallest found below the limit,
    // or else the limit, which no copper of two nets comes nearer than.
    const std::string limit = Millimetres(ContactLimitsOf(settings).copper);
    auto rule = [&](const std::optional<int64_t>& v) { return v ? Millimetres(*v) : limit; };
    info.rules.padToPad = rule(facts.nearest.padToPad);
    info.rules.padToTrack = rule(facts.nearest.padToTrack);
    info.rules.trackToTrack = rule(facts.nearest.trackToTrack);
    if (facts.track) info.rules.minLineWidth = Millimetres(*facts.track);
}

namespace {

// The notes file, section by section.
class NotesWriter {
  public:
    NotesWriter(const Settings& settings, const JobFileInfo& info, const BoardFacts& facts,
                const std::string& base)
        : settings_(settings), info_(info), facts_(facts), base_(base) {}

    std::string Text() {
        Line("Fab notes for " + base_ + " (Velmora " + std::string(kVersion) + ")");
        Line("");
        Board();
        Build();
        Plating();
        Smallest();
        Files();
        return out_;
    }

  private:
    // Every line passes here: ASCII, whatever the board's name holds.
    void Line(const std::string& text) { out_ += AsciiLine(text) + "\r\n"; }
    static std::string Default(bool is) { return is ? " (default)" : ""; }

    void Board() {
        Line("Board");
        Line("  Size:    " + Millimetres(info_.sizeX) + " x " + Millimetres(info_.sizeY) +
             " mm (the outline's extent)");
        Line("  Layers:  " + std::to_string(info_.layers) + " copper layers, top and bottom");
        Line("  Nets:    " + std::to_string(facts_.nets));
        Line("");
    }

    void Build() {
        const BuildSettings& k = settings_.build;
        const BuildSettings d;
        const JobBuild& b = info_.build;
        Line("Build (K lines; \"default\" where the configuration gives the usual value)");
        Line("  Thickness:      " + b.thickness + " mm finished" +
             Default(k.thickness == d.thickness));
        Line("  Copper weight:  " + b.copper + " mm on each side, finished" +
             Default(k.copperWeight == d.copperWeight));
        Line("  Finish:         " + std::string(kFinishes[k.finish].word) + " (" + b.finish + ")" +
             Default(k.finish == d.finish));
        Line("  Solder mask:    " + b.maskColour + ", both sides" +
             Default(k.maskColour == d.maskColour));
        Line("  Legend colour:  " + b.legendColour + Default(k.legendColour == d.legendColour) +
             "; the files hold no legend");
        Line("");
    }

    void Plating() {
        Line("Plating");
        Line("  Plated:      " + std::to_string(facts_.plated) +
             " holes, the layout's through holes" +
             (settings_.jumpersPlated ? " and its jumper holes (J1)" : ""));
        Line("  Non-plated:  " + std::to_string(facts_.plainHoles.size()) + " holes, all others" +
             (settings_.jumpersPlated ? "" : ", jumper holes too (J0)"));
        for (const PlainHole& h : facts_.plainHoles)
            Line("    " + Padded(At(h.x, h.y), 22) + "drill " + ExactSizeText(h.drill) + " mm, " +
                 (h.copper ? "copper on it, not plated: " + h.reason : "no copper"));
        if (std::any_of(facts_.plainHoles.begin(), facts_.plainHoles.end(),
                        [](const PlainHole& h) { return h.copper; }))
            Line("  Please keep the copper around these holes as drawn and leave them unplated.");
        Line("");
    }

    void Smallest() {
        auto size = [](const std::optional<int64_t>& v) {
            return v ? Millimetres(*v) + " mm" : std::string("none");
        };
        Line("Smallest sizes found");
        Line("  Track:         " + size(facts_.track) + " (any copper stroke, fills too)");
        const std::optional<int64_t> nearest = facts_.nearest.Smallest();
        Line("  Clearance:     " + (nearest
                                        ? Millimetres(*nearest) + " mm between copper of two nets"
                                        : "no copper of two nets nearer than " +
                                              ExactSizeText(settings_.fabCopperClearance) + " mm"));
        Line("  Drill:         " + size(facts_.drill));
        std::string ring = "none";
        if (facts_.ringTwice) {
            const int64_t twice = *facts_.ringTwice;
            const int64_t magnitude = twice < 0 ? -twice : twice;
            ring = (twice < 0 ? "-" : "") + Millimetres(magnitude / 2) +
                   (magnitude % 2 ? "5" : "") + " mm (land minus drill, halved)";
        }
        Line("  Annular ring:  " + ring);
        Line("");
    }

    void Files() {
        Line("Files");
        for (const JobFileEntry& f : info_.files) Line("  " + Padded(f.path, 24) + f.what);
        Line("  " + Padded(ZipEntryName(base_ + kJobFileSuffix), 24) +
             "Gerber job file: each file's function, the board's build and sizes");
    }

    const Settings& settings_;
    const JobFileInfo& info_;
    const BoardFacts& facts_;
    const std::string& base_;
    std::string out_;
};

}  // namespace

std::string NotesText(const Settings& settings, const JobFileInfo& info, const BoardFacts& facts,
                      const std::string& base) {
    return NotesWriter(settings, info, facts, base).Text();
}

}  // namespace velmora::fab
