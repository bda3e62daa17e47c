/*
 * Reduces a failure's description to one bounded line and writes the closing blocks of a report.
 * ReportLine only builds a string; WriteErrorReport passes its arguments on unchanged and relies
 * on the caller for a description that is already one line. Both writers go through
 * ReportFiles::Write, so a selected open mirror list receives these lines too.
 */
#include "report/job_end.h"

#include "base/version.h"
#include "platform/platform.h"

namespace velmora {

std::string ReportLine(std::string_view text) {
    std::string line;
    std::string bytes;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        // Tested before the next character is taken: a text of exactly 1000 characters stays
        // whole, one of 1001 keeps 1000 and gains the dots.
        if (characters == kReportLineChars) {
            line += "...";
            break;
        }
        unsigned char first = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        // Continuation bytes (10xxxxxx) join their lead byte, so E5 87 BA counts as one character.
        while (first >= 0x80 && i + length < text.size() &&
               (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        std::string_view character = text.substr(i, length);
        if (first == '\r' || first == '\n')
            line += ' ';
        else if ((first < 0x20 && first != '\t') || first == 0x7F)
            line += '?';
        else if (first < 0x80 || platform::EncodeCp932(character, bytes))
            line += character;
        else
            line += '?';
        i += length;
    }
    return line;
}

void WriteErrorReport(ReportFiles& report, std::string_view descriptionLine,
                      std::string_view step) {
    report.Write("<ERROR>");
    report.Write("==SYSTEM ERROR==");
    report.Write(descriptionLine);
    report.Write(step);
    report.Write("");
}

std::vector<std::string> BannerLines() {
    const std::string rule(29, '=');
    return {
        "",
        rule,
        "Ｖｅｌｍｏｒａ  Version " + std::string(kVersion),
        "Velmora - Gerber and NC drill converter (C) The Velmora developers",
        rule,
        "https://velmora.example.com/",
    };
}

void WriteBanner(ReportFiles& report) {
    for (const std::string& line : BannerLines()) report.Write(line);
}

}  // namespace velmora
