#include "fab/package.h"

#include <zlib.h>

#include <cstdio>

#include "base/failure.h"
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

std::string Deflated(const std::string& bytes, const std::string& name) {
    z_stream z{};
    // Raw deflate (negative window bits): the zip headers carry the CRC.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        Fail("cannot start compressing " + name + " for the fab zip");
    std::string out;
    const auto* next = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    char chunk[65536];
    int status = Z_OK;
    do {
        const uInt take = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
        z.next_in = const_cast<Bytef*>(next);
        z.avail_in = take;
        const int flush = take == left ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) break;
            out.append(chunk, sizeof chunk - z.avail_out);
        } while (z.avail_out == 0);
        next += take - z.avail_in;
        left -= take - z.avail_in;
    } while (status != Z_STREAM_END && status != Z_STREAM_ERROR);
    deflateEnd(&z);
    if (status != Z_STREAM_END) Fail("cannot compress " + name + " for the fab zip");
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

std::string ZipArchive(const std::vector<ZipEntry>& entries, const Moment& stamp) {
    if (entries.size() > 0xffff) Fail("the fab zip would hold more than 65,535 files");
    // MS-DOS time and date; the format begins in 1980.
    const Moment m = stamp.year < 1980 ? Moment{} : stamp;
    const auto time = static_cast<uint32_t>((m.hour << 11) | (m.minute << 5) | (m.second / 2));
    const auto date = static_cast<uint32_t>(((m.year - 1980) << 9) | (m.month << 5) | m.day);
    std::string out, central;
    for (const ZipEntry& e : entries) {
        const std::string packed = Deflated(*e.bytes, e.name);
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
