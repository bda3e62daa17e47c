// The board house's package: the Gerber job file that says what each fab file
// is, and the upload zip that holds them.
#pragma once

#include <cstdint>
#include <functional>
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
    std::string path;  // its name in the zip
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

// Where the archive goes: bytes at its end, and a few bytes again at a place
// already written.
class ZipOut {
  public:
    virtual ~ZipOut() = default;
    virtual void Append(std::string_view bytes) = 0;
    virtual void Patch(uint64_t offset, std::string_view bytes) = 0;
};

// The upload zip, each entry deflated (zlib, raw deflate) as its text comes
// in and written as it is compressed, with its CRC-32 and sizes put into its
// header once it ends; all stamped with the same moment, so that the same
// files give the same bytes, whatever the number of threads that compress
// them. Finish writes the central directory. An archive beyond the classic
// zip format (4 GiB, 65,535 entries) is a job failure.
class ZipPacker {
  public:
    ZipPacker(const Moment& stamp, Workers& workers, ZipOut& out);
    ZipPacker(const ZipPacker&) = delete;
    ZipPacker& operator=(const ZipPacker&) = delete;
    // An entry for the file of that name, under its zip entry name (ZipEntryName).
    void Begin(const std::string& file);
    void Add(std::string_view bytes);
    // The entry's text made in parts on the workers: make(k, text) appends
    // part k to an empty text, and each part, in order on the calling thread,
    // goes to `each` and then into the archive. Each part is compressed as a
    // piece of its own, so the archive's bytes follow from the parts, whatever
    // the number of threads; a part that cannot be made fails in its turn.
    void AddParts(std::size_t parts, const std::function<void(std::size_t, std::string&)>& make,
                  const std::function<void(std::string_view)>& each);
    void End();
    void Finish();

  private:
    struct Entry {
        std::string name;     // UTF-8
        uint64_t offset = 0;  // of its local header
        uint32_t crc = 0;
        uint64_t size = 0;
        uint64_t packed = 0;  // deflated
        bool failed = false;  // zlib failed on a piece
    };
    void Compress(std::string_view text, bool last);
    void AddPiece(std::size_t size, unsigned long crc, std::string_view packed);
    // The fields that the local header and the central directory share.
    std::string Common(const Entry& e) const;

    Workers& workers_;
    ZipOut& out_;
    const std::size_t window_;  // pieces or parts in flight
    uint32_t time_ = 0, date_ = 0;
    std::vector<Entry> entries_;
    uint64_t written_ = 0;  // bytes of the archive so far
    std::string pending_;   // the current entry's bytes not yet compressed
};

}  // namespace velmora::fab
