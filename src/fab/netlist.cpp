#include "fab/netlist.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "base/version.h"
#include "fab/writers.h"

namespace velmora::fab {

namespace {

// The netlist's lengths: micrometres (UNITS CUST 1), places with a sign and
// six digits, sizes in four.
constexpr int32_t kMostPlace = 999999;
constexpr int32_t kMostSize = 9999;
constexpr std::size_t kNetChars = 14, kReferenceChars = 6, kPinChars = 4;
constexpr std::size_t kColumns = 80;

bool Printable(char c) { return c > ' ' && c < 0x7F; }

// A name in a fixed field: printable ASCII, anything else as "_", cut to the
// field's width.
std::string FieldText(const std::string& name, std::size_t width) {
    std::string out = name.substr(0, width);
    for (char& c : out)
        if (!Printable(c)) c = '_';
    return out;
}

// Names and sizes into their fields, each mapping noted once.
class FieldMaker {
  public:
    explicit FieldMaker(Netlist& netlist) : netlist_(netlist) {}

    // The field of net `n`, made once a net.
    const std::string& Net(uint32_t n, const std::string& name) {
        if (n >= nets_.size()) nets_.resize(n + 1);
        std::optional<std::string>& known = nets_[n];
        if (known) return *known;
        const bool fits = name.size() <= kNetChars && FieldText(name, kNetChars) == name &&
                          name != "N/C" && !name.starts_with("NNAME");
        if (fits) return known.emplace(name);
        const std::string alias = "NNAME" + std::to_string(netlist_.aliases.size() + 1);
        // The alias record holds the name in printable ASCII, as much as the line takes.
        const std::size_t room = kColumns - 4 - alias.size();
        const std::string written = FieldText(name, room);
        netlist_.aliases.emplace_back(alias, written);
        Note("net", name, written == name ? alias : alias + " (" + written + ")");
        return known.emplace(alias);
    }

    std::string Name(const char* what, const std::string& name, std::size_t width) {
        const std::string field = FieldText(name, width);
        if (field != name && noted_.insert({what, name}).second) Note(what, name, field);
        return field;
    }

    int32_t Size(const char* what, float mm, std::string_view of) {
        const int64_t um = WholeMicrometres(mm);
        if (um <= kMostSize) return static_cast<int32_t>(um);
        Note(what, Millimetres(um) + " mm of " + std::string(of), Millimetres(kMostSize) + " mm");
        return kMostSize;
    }

  private:
    void Note(const char* what, const std::string& from, const std::string& to) {
        netlist_.mappings.push_back({"netlist", what, from, to});
    }

    Netlist& netlist_;
    std::vector<std::optional<std::string>> nets_;  // by net
    std::set<std::pair<std::string, std::string>> noted_;
};

}  // namespace

std::vector<RecordCopper> RecordCoppers(const Sources& from, const Translation& t,
                                        const BoardShapes& shapes) {
    const Board& board = from.board;
    std::vector<RecordCopper> records(static_cast<std::size_t>(board.holeCount) + 1);
    const CodeTable& tools = from.codes.drillTools;
    auto hole = from.drawn.Draws(OutputFile::NcDrill).begin();
    const auto holesEnd = from.drawn.Draws(OutputFile::NcDrill).end();
    for (std::size_t n = 1; n < records.size() && hole != holesEnd; ++n, ++hole) {
        const Recorded drilled = Recorded::Of(*hole);
        RecordCopper& r = records[n];
        r.at = {hole->x1, hole->y1};
        const float size = drilled.entry ? tools.Entry(drilled.entry).size : 0;
        r.drill = size > 0 ? size : 0;
        r.plated = drilled.what == Drawn::PlatedHole;
    }
    // Each record's land on each side as the board's shapes found it; its
    // size is its aperture's in the copy, whose draws are walked to it (the
    // lands come first, in the records' order).
    for (const Layer& layer : t.layers) {
        if (!layer.present ||
            (layer.role != LayerRole::CopperBottom && layer.role != LayerRole::CopperTop))
            continue;
        const bool top = layer.role == LayerRole::CopperTop;
        auto draw = layer.draws.begin();
        std::size_t at = 0;
        for (std::size_t n = 1; n < records.size() && n < shapes.ofRecord.size(); ++n) {
            const std::size_t land = shapes.ofRecord[n].land[top];
            if (land == SIZE_MAX) continue;
            const std::size_t index = shapes.shapes[land].index;
            for (; at < index; ++at) ++draw;
            records[n].landDraw[top] = index;
            records[n].land[top] = layer.apertures[draw->aperture].size;
        }
    }
    return records;
}

std::vector<std::size_t> FirstPins(const BoardNets& nets, std::size_t records) {
    std::vector<std::size_t> first(records, SIZE_MAX);
    for (std::size_t p = nets.pins.size(); p-- > 0;) {
        const auto record = static_cast<std::size_t>(nets.pins[p].record);
        if (record > 0 && record < records) first[record] = p;
    }
    return first;
}

namespace {

// The test records of one hole record, a record for each pin standing on it
// (or one without a pin): a plated hole is reached from either side; lands
// on a hole that is not plated, or without a hole, each from their own side;
// a hole without copper is a tooling hole.
class RecordMaker {
  public:
    RecordMaker(const BoardNets& nets, const std::string& fileName, Netlist& netlist)
        : nets_(nets), fileName_(fileName), netlist_(netlist), fields_(netlist) {}

    void Add(std::size_t n, const RecordCopper& r, const Pin* pin) {
        // What the record is, for a problem's text: its pin's name, or what it is.
        const std::string_view label = pin ? std::string_view(pin->name)
                                       : r.plated ? "the via"
                                                  : "the hole";
        TestRecord base;
        base.x = r.at.x;
        base.y = r.at.y;
        base.drill = r.drill > 0 ? fields_.Size("drill", r.drill, label) : 0;
        base.plated = r.plated;
        if (pin) {
            base.reference = fields_.Name("reference", pin->reference, kReferenceChars);
            base.pin = fields_.Name("pin", pin->number, kPinChars);
        } else if (r.plated) {
            base.reference = "VIA";
        }
        const bool lands[2] = {r.landDraw[0] != kNoDraw, r.landDraw[1] != kNoDraw};
        if (r.plated && base.drill > 0) {
            const int side = lands[1] ? 1 : 0;
            base.land = lands[side] ? fields_.Size("land", r.land[side], label) : 0;
            return Put(base, lands[side] ? NetOfLand(n, r, side) : NetOfRecord(n), label);
        }
        if (!lands[0] && !lands[1]) {
            if (base.drill == 0) return;
            base.code = 367;
            return Put(base, kNoNet, label);
        }
        for (int side : {1, 0}) {
            if (!lands[side]) continue;
            TestRecord onSide = base;
            onSide.code = base.drill > 0 ? 317 : 327;
            onSide.access = side == 1 ? 1 : 2;
            onSide.land = fields_.Size("land", r.land[side], label);
            Put(onSide, NetOfLand(n, r, side), label);
        }
    }

  private:
    uint32_t NetOfRecord(std::size_t n) const {
        return n < nets_.ofRecord.size() ? nets_.ofRecord[n] : kNoNet;
    }
    uint32_t NetOfLand(std::size_t n, const RecordCopper& r, int side) const {
        const std::vector<uint32_t>& of = nets_.ofDraw[static_cast<std::size_t>(side)];
        const std::size_t draw = r.landDraw[static_cast<std::size_t>(side)];
        return draw < of.size() ? of[draw] : NetOfRecord(n);
    }

    void Put(TestRecord record, uint32_t net, std::string_view label) {
        if (std::abs(int64_t{record.x}) > kMostPlace || std::abs(int64_t{record.y}) > kMostPlace) {
            netlist_.problems.push_back({fileName_ + ": " + std::string(label) + " at " +
                                             At(record.x, record.y) +
                                             " lies beyond the format's 999.999 mm; left out",
                                         {{true, record.x, record.y, 0, 0}},
                                         true});
            return;
        }
        const bool named = net < nets_.nets.size();
        record.netIndex = named ? net : kNoNet;
        record.net = named ? fields_.Net(net, nets_.nets[net].name) : "N/C";
        netlist_.records.push_back(std::move(record));
    }

    const BoardNets& nets_;
    const std::string& fileName_;
    Netlist& netlist_;
    FieldMaker fields_;
};

// Appends `value` as `width` digits, zeros first, its sign aside.
void PutDigits(std::string& out, int64_t value, std::size_t width) {
    char text[24];
    std::size_t n = 0;
    for (uint64_t v = static_cast<uint64_t>(value < 0 ? -value : value); v != 0 || n == 0; v /= 10)
        text[n++] = static_cast<char>('0' + v % 10);
    if (n < width) out.append(width - n, '0');
    while (n > 0) out += text[--n];
}

void PutPadded(std::string& out, const std::string& text, std::size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

void PutPlace(std::string& out, char axis, int32_t value) {
    out += axis;
    out += value < 0 ? '-' : '+';
    PutDigits(out, value, 6);
}

// A record's line, appended to `out`.
void PutRecord(std::string& out, const TestRecord& r) {
    PutDigits(out, r.code, 3);
    PutPadded(out, r.net, kNetChars);
    out += "   ";
    PutPadded(out, r.reference, kReferenceChars);
    out += r.pin.empty() ? ' ' : '-';
    PutPadded(out, r.pin, kPinChars);
    out += ' ';
    if (r.drill > 0) {
        out += 'D';
        PutDigits(out, r.drill, 4);
        out += r.plated ? 'P' : 'U';
    } else {
        out += "      ";
    }
    out += 'A';
    PutDigits(out, r.access, 2);
    PutPlace(out, 'X', r.x);
    PutPlace(out, 'Y', r.y);
    // A round land gives its diameter and a height of 0; the resist opens every land.
    if (r.land > 0) {
        out += 'X';
        PutDigits(out, r.land, 4);
        out += "Y0000R000 S0";
    }
    out += "\r\n";
}

// The records by net, those without a net after, the tooling holes last,
// each group in the order found: a tester reads a net's points together.
// A counting sort, as the nets are numbered.
std::vector<TestRecord> ByNet(std::vector<TestRecord>&& records, std::size_t nets) {
    auto key = [nets](const TestRecord& r) {
        return (r.code == 367 ? nets + 1 : 0) + (r.netIndex < nets ? r.netIndex : nets);
    };
    std::vector<std::size_t> starts(2 * (nets + 1) + 1, 0);
    for (const TestRecord& r : records) ++starts[key(r) + 1];
    for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    std::vector<TestRecord> sorted(records.size());
    for (TestRecord& r : records) sorted[starts[key(r)]++] = std::move(r);
    return sorted;
}

}  // namespace

Netlist NetlistOf(const std::vector<RecordCopper>& records, const BoardNets& nets,
                  const std::string& fileName) {
    Netlist netlist;
    // The pins of each record, in their order: counted, then laid out.
    auto recordOf = [&](std::size_t p) {
        const auto record = static_cast<std::size_t>(nets.pins[p].record);
        return record > 0 && record < records.size() ? record : 0;
    };
    std::vector<std::size_t> pinsFrom(records.size() + 1, 0);
    for (std::size_t p = 0; p < nets.pins.size(); ++p) ++pinsFrom[recordOf(p) + 1];
    for (std::size_t n = 1; n < pinsFrom.size(); ++n) pinsFrom[n] += pinsFrom[n - 1];
    std::vector<std::size_t> pins(nets.pins.size());
    std::vector<std::size_t> next(pinsFrom.begin(), pinsFrom.end() - 1);
    for (std::size_t p = 0; p < nets.pins.size(); ++p) pins[next[recordOf(p)]++] = p;
    // A test record for each side of each pin's or hole's record at most:
    // room made at once, where growing the list would copy it over and over.
    netlist.records.reserve(2 * (records.size() + nets.pins.size()));
    RecordMaker maker(nets, fileName, netlist);
    for (std::size_t n = 1; n < records.size(); ++n) {
        if (pinsFrom[n] == pinsFrom[n + 1]) maker.Add(n, records[n], nullptr);
        for (std::size_t k = pinsFrom[n]; k < pinsFrom[n + 1]; ++k)
            maker.Add(n, records[n], &nets.pins[pins[k]]);
    }
    netlist.records = ByNet(std::move(netlist.records), nets.nets.size());
    return netlist;
}

std::string NetlistText(const Netlist& netlist, const std::string& job) {
    std::string out = "C  Velmora " + std::string(kVersion) + " IPC-D-356A netlist\r\n";
    out += "P  JOB   " + FieldText(job, kColumns - 9) + "\r\n";
    out += "P  CODE  00\r\nP  UNITS CUST 1\r\nP  VER   IPC-D-356A\r\nP  IMAGE PRIMARY\r\n";
    for (const auto& [alias, name] : netlist.aliases) out += "P  " + alias + " " + name + "\r\n";
    out.reserve(out.size() + netlist.records.size() * (kColumns - 4));
    for (const TestRecord& r : netlist.records) PutRecord(out, r);
    return out + "999\r\n";
}

}  // namespace velmora::fab
