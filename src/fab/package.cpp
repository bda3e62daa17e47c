#include "fab/package.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/failure.h"
#include "base/workers.h"
#include "fab/writers.h"

namespace velmora::fab {

namespace {

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// A file is deflated in pieces of 1 MiB, each by a compressor of its own, so
// that the pieces compress side by side; every piece but the last ends on a
// byte with an empty stored block and no final bit, so that the pieces joined
// are one stream. The pieces do not depend on the number of threads, nor do
// the bytes. The fastest level: most of a large board is fill strokes, and
// the archive is for sending, not for keeping.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Deflates one piece into `out`, which has room for deflateBound of it; gives
// the packed size, or 0 when zlib fails (a piece always packs to 2 bytes or more).
std::size_t DeflatePiece(const char* bytes, std::size_t size, bool last, char* out,
                         std::size_t room) {
    z_stream z{};
    // Raw deflate (negative window bits): the zip headers carry the CRC.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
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

std::string Deflated(const std::string& bytes, const std::string& name, Workers& workers) {
    const std::size_t pieces = bytes.empty() ? 1 : (bytes.size() + kPiece - 1) / kPiece;
    const std::size_t room = deflateBound(nullptr, kPiece) + 16;
    // A few pieces per thread at a time, so that the buffers stay small.
    const std::size_t round = 4 * static_cast<std::size_t>(workers.Threads());
    std::vector<char> buffer(std::min(round, pieces) * room);
    std::vector<std::size_t> packed(std::min(round, pieces));
    std::string out;
    for (std::size_t first = 0; first < pieces; first += round) {
        const std::size_t count = std::min(round, pieces - first);
        workers.ForEach(count, [&](std::size_t k) {
            const std::size_t n = first + k;
            const std::size_t from = n * kPiece;
            const std::size_t size = std::min(kPiece, bytes.size() - from);
            packed[k] = DeflatePiece(bytes.data() + from, size, n + 1 == pieces,
                                     buffer.data() + k * room, room);
        });
        for (std::size_t k = 0; k < count; ++k) {
            if (packed[k] == 0) Fail("cannot compress " + name + " for the fab zip");
            out.append(buffer.data() + k * room, packed[k]);
        }
    }
    return out;
}

uint32_t Crc(const std::string& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* next = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const uInt take = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
        crc = crc32(crc, next, take);
        next += take;
        left -= take;
    }
    return static_cast<uint32_t>(crc);
}

bool Ascii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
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
    out += "      \"Version\": " + Json(info.version) + "\n";
    out += "    },\n";
    out += "    \"CreationDate\": " + Json(IsoTime(info.created)) + "\n";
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
        out += "      \"Path\": " + Json(f.path) + ",\n";
        out += "      \"FileFunction\": " + Json(f.fileFunction) + ",\n";
        out += "      \"FilePolarity\": " + Json(f.polarity) + "\n";
        out += "    }";
    }
    out += "\n  ]\n}\n";
    return out;
}

std::string ZipArchive(const std::vector<ZipEntry>& entries, const Moment& stamp,
                       Workers& workers) {
    if (entries.size() > 0xffff) Fail("the fab zip would hold more than 65,535 files");
    // MS-DOS time and date; the format begins in 1980.
    const Moment m = stamp.year < 1980 ? Moment{} : stamp;
    const auto time = static_cast<uint32_t>((m.hour << 11) | (m.minute << 5) | (m.second / 2));
    const auto date = static_cast<uint32_t>(((m.year - 1980) << 9) | (m.month << 5) | m.day);
    std::string out, central;
    for (const ZipEntry& e : entries) {
        const std::string packed = Deflated(*e.bytes, e.name, workers);
        const uint64_t offset = out.size();
        if (e.bytes->size() > 0xffffffffu || packed.size() > 0xffffffffu || offset > 0xffffffffu ||
            e.name.size() > 0xffff)
            Fail("the fab zip would exceed 4 GiB at " + e.name);
        const uint32_t crc = Crc(*e.bytes);
        // Bit 11: the name is UTF-8.
        const uint32_t flags = Ascii(e.name) ? 0 : 0x0800;
        auto common = [&](std::string& to) {
            Put16(to, 20);  // version needed: deflate
            Put16(to, flags);
            Put16(to, 8);  // deflated
            Put16(to, time);
            Put16(to, date);
            Put32(to, crc);
            Put32(to, static_cast<uint32_t>(packed.size()));
            Put32(to, static_cast<uint32_t>(e.bytes->size()));
            Put16(to, static_cast<uint32_t>(e.name.size()));
            Put16(to, 0);  // no extra field
        };
        Put32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += packed;

        Put32(central, 0x02014b50);
        Put16(central, 20);  // made by: MS-DOS attributes, version 2.0
        common(central);
        Put16(central, 0);  // no comment
        Put16(central, 0);  // disk 0
        Put16(central, 0);  // internal attributes
        Put32(central, 0);  // external attributes
        Put32(central, static_cast<uint32_t>(offset));
        central += e.name;
    }
    const uint64_t start = out.size();
    if (start > 0xffffffffu || central.size() > 0xffffffffu)
        Fail("the fab zip would exceed 4 GiB");
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, static_cast<uint32_t>(start));
    Put16(out, 0);  // no comment
    return out;
}

}  // namespace velmora::fab
