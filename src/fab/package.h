// The board house's package: the Gerber job file that says what each fab file
// is, and the upload zip that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fab/writers.h"

namespace velmora {
class Workers;
}

namespace velmora::fab {

// A moment in UTC, as the calendar gives it.
struct Moment {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

struct JobFileEntry {
    std::string path;  // inside the fab folder
    std::string fileFunction;
    std::string polarity;
};

struct JobFileInfo {
    std::string version;
    Moment created;
    int64_t sizeX = 0, sizeY = 0;  // board size, micrometres
    int layers = 2;
    std::vector<JobFileEntry> files;
};

// The Gerber job file, JSON, with LF line ends.
std::string JobFileText(const JobFileInfo& info);

// ISO 8601 with the zone: 2024-03-05T07:08:09Z.
std::string IsoTime(const Moment& m);

// The upload zip, each entry deflated (zlib, raw deflate) as its text comes
// in, with its CRC-32, all stamped with the same moment, so that the same
// files give the same bytes, whatever the number of threads that compress
// them. An entry holds its compressed bytes until the archive is written,
// so that the archive is written whole, in its own step. An archive beyond
// the classic zip format (4 GiB, 65,535 entries) is a job failure.
class ZipPacker {
  public:
    ZipPacker(const Moment& stamp, Workers& workers);
    ~ZipPacker();
    ZipPacker(const ZipPacker&) = delete;
    ZipPacker& operator=(const ZipPacker&) = delete;
    void Begin(const std::string& name);
    void Add(std::string_view bytes);
    void End();
    void Write(TextOut& out) const;

  private:
    struct Entry {
        std::string name;  // UTF-8
        uint32_t crc = 0;
        uint64_t size = 0;
        std::string data;  // deflated
        bool failed = false;  // zlib failed on a piece
    };
    // A round of pieces being compressed on the workers.
    struct Flight {
        std::string input;
        std::size_t pieces = 0;
        std::size_t room = 0;  // output room of each piece
        std::vector<char> output;
        std::vector<std::size_t> packed;
        std::vector<unsigned long> crcs;
        bool active = false;
    };
    void Launch(bool last);
    void Harvest();

    Workers& workers_;
    const std::size_t round_;  // pieces compressed at once
    uint32_t time_ = 0, date_ = 0;
    std::vector<Entry> entries_;
    std::string pending_;  // the current entry's bytes not yet compressed
    Flight flight_;
};

struct ZipEntry {
    std::string name;  // UTF-8
    const std::string* bytes = nullptr;
};

// The archive of whole texts at hand.
std::string ZipArchive(const std::vector<ZipEntry>& entries, const Moment& stamp,
                       Workers& workers);

}  // namespace velmora::fab
