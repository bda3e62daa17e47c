// The fab copies against the files the job wrote: what the plot reader reads
// back from each photoplot file and from the NC drill file must be what the
// copies draw, every flash, stroke and hole at its place, with an aperture
// or tool of the code it was written with and that code's size, or else be
// listed among the copies' problems as left out. The job itself never reads
// its files back; the tests and the fuzz targets check it this way.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/driver.h"

namespace velmora::test {

// The bytes of a written file by its path; nullopt when there is no such file.
using FileBytes = std::function<std::optional<std::string>(const std::string& path)>;

// The first difference between the fab copies of a job that ended well and
// its written files, in words; empty when there is none.
std::string FabCopiesAgainstWrittenFiles(const Job& job, const FileBytes& read);

}  // namespace velmora::test
