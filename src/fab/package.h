// The board house's package: the Gerber job file that says what each fab file
// is, and the upload zip that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

struct ZipEntry {
    std::string name;  // UTF-8
    const std::string* bytes = nullptr;
};

// A zip archive of the entries, each deflated (zlib, raw deflate) with its
// CRC-32, all stamped with the same moment, so that the same files give the
// same bytes, whatever the number of threads that compress them. An archive
// beyond the classic zip format (4 GiB, 65,535 entries) is a job failure.
std::string ZipArchive(const std::vector<ZipEntry>& entries, const Moment& stamp,
                       Workers& workers);

}  // namespace velmora::fab
