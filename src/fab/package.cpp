#include "fab/package.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "base/failure.h"
#include "base/text_file.h"
#include "base/workers.h"
#include "fab/format_text.h"
#include "fab/writers.h"

namespace velmora::fab {

namespace {

void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// Each entry is deflated in pieces of 1 MiB, each by a compressor of its own,
// so that the pieces compress side by side; every piece but the last ends on
// a byte with an empty stored block and no final bit, so that the pieces
// joined are one stream. The pieces do not depend on the number of threads,
// nor do the bytes. The fastest level: most of a large board is fill
// strokes, and the archive is for sending, not for keeping.
constexpr std::size_t kPiece = std::size_t{1} << 20;
// A round holds three buffers of a piece each, per piece: more threads do not
// make it larger than this many.
constexpr std::size_t kMostRound = 4;

// The CRC-32 of a text of at most a part's or a piece's size.
unsigned long CrcOf(std::string_view text) {
    return crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
}

// Piece k of a round's bytes.
std::string_view PieceOf(const std::string& input, std::size_t k) {
    return std::string_view(input).substr(k * kPiece, kPiece);
}

// Deflates one piece into `out`, which has room for deflateBound of it; gives
// the packed size, or 0 when zlib fails (a piece always packs to 2 bytes or more).
std::size_t DeflatePiece(const char* bytes, std::size_t size, bool last, char* out,
                         std::size_t room) {
    z_stream z{};
    // A window no larger than the piece, and a hash to match: a short file
    // then needs kilobytes of state instead of a quarter of a megabyte. The
    // sizes follow from the piece alone, like its bytes.
    int windowBits = 9;
    while (windowBits < 15 && (std::size_t{1} << windowBits) < size) ++windowBits;
    const int memLevel = std::clamp(windowBits - 6, 1, 8);
    // Raw deflate (negative window bits): the zip headers carry the CRC.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -windowBits, memLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = static_cast<uInt>(room);
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0;
    const std::size_t packed = room - z.avail_out;
    deflateEnd(&z);
    return done ? packed : 0;
}

}  // namespace

std::string IsoTime(const Moment& m) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", m.year, m.month, m.day,
                  m.hour, m.minute, m.second);
    return text;
}

std::string JobFileText(const JobFileInfo& info) {
    std::string out = "{\n";
    out += "  \"Header\": {\n";
    out += "    \"GenerationSoftware\": {\n";
    out += "      \"Vendor\": \"Velmora\",\n";
    out += "      \"Application\": \"Velmora\",\n";
    out += "      \"Version\": " + JsonString(info.version) + "\n";
    out += "    },\n";
    out += "    \"CreationDate\": " + JsonString(IsoTime(info.created)) + "\n";
    out += "  },\n";
    out += "  \"GeneralSpecs\": {\n";
    out += "    \"Size\": {\n";
    out += "      \"X\": " + Millimetres(info.sizeX) + ",\n";
    out += "      \"Y\": " + Millimetres(info.sizeY) + "\n";
    out += "    },\n";
    out += "    \"LayerNumber\": " + std::to_string(info.layers) + "\n";
    out += "  },\n";
    out += "  \"FilesAttributes\": [";
    for (std::size_t n = 0; n < info.files.size(); ++n) {
        const JobFileEntry& f = info.files[n];
        out += n == 0 ? "\n" : ",\n";
        out += "    {\n";
        out += "      \"Path\": " + JsonString(f.path) + ",\n";
        out += "      \"FileFunction\": " + JsonString(f.fileFunction) + ",\n";
        out += "      \"FilePolarity\": " + JsonString(f.polarity) + "\n";
        out += "    }";
    }
    out += "\n  ]\n}\n";
    return out;
}

ZipPacker::ZipPacker(const Moment& stamp, Workers& workers, ZipOut& out)
    : workers_(workers),
      out_(out),
      round_(std::min<std::size_t>(kMostRound, static_cast<std::size_t>(workers.Threads()))) {
    // MS-DOS time and date; the format begins in 1980.
    const Moment m = stamp.year < 1980 ? Moment{} : stamp;
    time_ = static_cast<uint32_t>((m.hour << 11) | (m.minute << 5) | (m.second / 2));
    date_ = static_cast<uint32_t>(((m.year - 1980) << 9) | (m.month << 5) | m.day);
}

ZipPacker::~ZipPacker() {
    // A failure elsewhere may leave a round in flight: it reads this packer's buffers.
    workers_.Wait();
}

std::string ZipPacker::Common(const Entry& e) const {
    std::string out;
    // Bit 11: the name is UTF-8. An ASCII name reads the same in every code
    // page, and goes without it.
    const uint32_t flags = IsAsciiText(e.name) ? 0 : 0x0800;
    Put16(out, 20);  // version needed: deflate
    Put16(out, flags);
    Put16(out, 8);  // deflated
    Put16(out, time_);
    Put16(out, date_);
    Put32(out, e.crc);
    Put32(out, static_cast<uint32_t>(e.packed));
    Put32(out, static_cast<uint32_t>(e.size));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);  // no extra field
    return out;
}

void ZipPacker::Begin(const std::string& file) {
    if (entries_.size() >= 0xffff) Fail("the fab zip would hold more than 65,535 files");
    const std::string name = ZipEntryName(file);
    if (name.size() > 0xffff || written_ > 0xffffffffu)
        Fail("the fab zip would exceed 4 GiB at " + name);
    entries_.push_back({name, written_});
    pending_.clear();
    // The CRC and the sizes are zero until the entry ends.
    std::string header;
    Put32(header, 0x04034b50);
    header += Common(entries_.back());
    header += name;
    out_.Append(header);
    written_ += header.size();
}

void ZipPacker::Add(std::string_view bytes) {
    pending_ += bytes;
    // A round goes once more follows it, so that the last piece is known at
    // End; it is compressed while the caller makes the next one.
    const std::size_t whole = round_ * kPiece;
    while (pending_.size() > whole) {
        Harvest();
        flight_.input.swap(pending_);
        pending_.assign(flight_.input, whole);
        flight_.input.resize(whole);
        Launch(false);
    }
}

void ZipPacker::AddParts(std::size_t parts,
                         const std::function<void(std::size_t, std::string&)>& make,
                         const std::function<void(std::string_view)>& each) {
    // What was added before goes first, as pieces of its own.
    CompressPending(false);
    // Two rounds of parts: one is made on the workers while the one before
    // it is handed on by the caller's thread.
    struct Round {
        std::size_t first = 0, count = 0;
        std::vector<std::string> texts, packed;
        std::vector<unsigned long> crcs;
        std::vector<std::exception_ptr> failures;  // a part that could not be made
    };
    Round rounds[2];
    struct Waited {  // a failure handing a part on leaves no task running on this frame
        Workers& workers;
        ~Waited() { workers.Wait(); }
    } waited{workers_};
    auto handOn = [&](Round& r) {
        for (std::size_t k = 0; k < r.count; ++k) {
            if (r.failures[k]) std::rethrow_exception(r.failures[k]);
            each(r.texts[k]);
            AddPiece(r.texts[k], r.crcs[k], r.packed[k], r.packed[k].empty());
        }
        r.count = 0;
    };
    for (std::size_t next = 0, now = 0; next < parts; next += rounds[now].count, now = 1 - now) {
        Round& r = rounds[now];
        r.first = next;
        r.count = std::min(round_, parts - next);
        r.texts.resize(r.count);
        r.packed.resize(r.count);
        r.crcs.resize(r.count);
        r.failures.assign(r.count, nullptr);
        workers_.Start(r.count, [&r, &make](std::size_t k) {
            std::string& text = r.texts[k];
            std::string& packed = r.packed[k];
            try {
                text.clear();
                make(r.first + k, text);
                r.crcs[k] = CrcOf(text);
                packed.resize(deflateBound(nullptr, static_cast<uLong>(text.size())) + 16);
                packed.resize(
                    DeflatePiece(text.data(), text.size(), false, packed.data(), packed.size()));
            } catch (...) {
                r.failures[k] = std::current_exception();
            }
        });
        handOn(rounds[1 - now]);
        workers_.Wait();
    }
    handOn(rounds[0]);
    handOn(rounds[1]);
}

void ZipPacker::End() {
    CompressPending(true);
    flight_.input.clear();
    flight_.input.shrink_to_fit();
    const Entry& e = entries_.back();
    if (e.size > 0xffffffffu || e.packed > 0xffffffffu)
        Fail("the fab zip would exceed 4 GiB at " + e.name);
    // The local header's CRC and sizes, 14 bytes into it.
    out_.Patch(e.offset + 14, Common(e).substr(10, 12));
}

// Compresses what is pending and adds it to the entry, after the round in
// flight; with `last` the stream ends there.
void ZipPacker::CompressPending(bool last) {
    Harvest();
    flight_.input.swap(pending_);
    pending_.clear();
    Launch(last);
    Harvest();
}

// Begins deflating the bytes in flight, a piece per task; with `last` the
// final piece closes the stream (an empty entry still has one).
void ZipPacker::Launch(bool last) {
    Flight& f = flight_;
    const std::size_t size = f.input.size();
    f.pieces = size == 0 ? (last ? 1 : 0) : (size + kPiece - 1) / kPiece;
    // Room for the largest piece, which a small entry does not fill.
    f.room = deflateBound(nullptr, static_cast<uLong>(std::min(kPiece, size))) + 16;
    f.output.resize(f.pieces * f.room);
    f.packed.assign(f.pieces, 0);
    f.crcs.assign(f.pieces, 0);
    f.active = true;
    workers_.Start(f.pieces, [this, last](std::size_t k) {
        Flight& g = flight_;
        const std::string_view piece = PieceOf(g.input, k);
        g.crcs[k] = CrcOf(piece);
        g.packed[k] = DeflatePiece(piece.data(), piece.size(), last && k + 1 == g.pieces,
                                   g.output.data() + k * g.room, g.room);
    });
}

// Waits for the round in flight and adds it to the current entry, in order.
void ZipPacker::Harvest() {
    Flight& f = flight_;
    if (!f.active) return;
    workers_.Wait();
    f.active = false;
    for (std::size_t k = 0; k < f.pieces; ++k)
        AddPiece(PieceOf(f.input, k), f.crcs[k],
                 std::string_view(f.output.data() + k * f.room, f.packed[k]), f.packed[k] == 0);
}

// Adds a compressed piece to the current entry.
void ZipPacker::AddPiece(std::string_view text, unsigned long crc, std::string_view packed,
                         bool failed) {
    Entry& e = entries_.back();
    // The archive's own failures are reported when it is written, in its own step.
    if (failed) e.failed = true;
    e.crc = static_cast<uint32_t>(crc32_combine(e.crc, crc, static_cast<z_off_t>(text.size())));
    e.size += text.size();
    e.packed += packed.size();
    out_.Append(packed);
    written_ += packed.size();
}

void ZipPacker::Finish() {
    std::string central;
    for (const Entry& e : entries_) {
        if (e.failed) Fail("cannot compress " + e.name + " for the fab zip");
        Put32(central, 0x02014b50);
        Put16(central, 20);  // made by: MS-DOS attributes, version 2.0
        central += Common(e);
        Put16(central, 0);  // no comment
        Put16(central, 0);  // disk 0
        Put16(central, 0);  // internal attributes
        Put32(central, 0);  // external attributes
        Put32(central, static_cast<uint32_t>(e.offset));
        central += e.name;
    }
    if (written_ > 0xffffffffu || central.size() > 0xffffffffu)
        Fail("the fab zip would exceed 4 GiB");
    std::string end = central;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<uint32_t>(entries_.size()));
    Put16(end, static_cast<uint32_t>(entries_.size()));
    Put32(end, static_cast<uint32_t>(central.size()));
    Put32(end, static_cast<uint32_t>(written_));
    Put16(end, 0);  // no comment
    out_.Append(end);
    written_ += end.size();
}

}  // namespace velmora::fab
