// How every message file ends: the error report of a failed job, and the banner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/report_files.h"

namespace velmora {

// A description as one line of the report. It quotes layout lines and names,
// which may hold anything: line ends become blanks; other control characters
// but the tab (a NUL, say) and characters that code page 932 cannot write
// (bytes that were not valid code page 932 when read) become "?", so that the
// report itself can always be written and read. A description quotes no
// text whole that may be long, and the line is cut after kReportLineChars
// characters besides, with "...", whatever built it.
inline constexpr std::size_t kReportLineChars = 1000;
std::string ReportLine(std::string_view text);

// "<ERROR>", "==SYSTEM ERROR==", the description, the step, an empty line.
void WriteErrorReport(ReportFiles& report, std::string_view descriptionLine, std::string_view step);

// The six lines that end every message file.
std::vector<std::string> BannerLines();
void WriteBanner(ReportFiles& report);

}  // namespace velmora
