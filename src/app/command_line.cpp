#include "app/command_line.h"

#include <iostream>

#include "base/chars.h"
#include "base/failure.h"
#include "platform/platform.h"

namespace velmora {

const char* const kUsageLine = "velmora <フルパス>\\<主ファイル名> の形式で起動してください。";

namespace {

const char* const kBoxMessages[] = {
    "",
    "データファイルの指定がありません",
    "データファイルがありません",
    "データファイルの指定があやまっています",
};

}  // namespace

Locations DeriveLocations(std::string_view argumentText, char separator,
                          const std::function<bool(const std::string&)>& dataFileExists) {
    Locations result;
    if (argumentText.empty()) {
        result.messageBox = 1;
        return result;
    }
    // Drop the first and the last character, whole characters, not bytes.
    std::size_t first = CharOffset(argumentText, 2);
    std::size_t last = argumentText.size();
    if (first >= last) {
        // One character cannot lose two: there is no path to speak of.
        result.messageBox = 3;
        return result;
    }
    do --last;
    while (last > first && IsContinuationByte(argumentText[last]));
    std::string base(argumentText.substr(first, last - first));

    result.dataFilePath = base + ".pad";
    if (!dataFileExists(result.dataFilePath)) {
        result.messageBox = 2;
        return result;
    }
    result.messageFilePath = base + "_.pas";
    std::size_t cut = base.rfind(separator);
    if (cut == std::string::npos) {
        result.messageBox = 3;
        return result;
    }
    result.outputFolder = base.substr(0, cut);
    if (separator == '\\') {
        if (!result.outputFolder.empty() && result.outputFolder.back() == ':')
            result.outputFolder += '\\';
    } else if (result.outputFolder.empty()) {
        result.outputFolder = std::string(1, separator);
    }
    return result;
}

std::string ConfigPathFor(std::string_view executablePath, char separator) {
    std::size_t cut = executablePath.rfind(separator);
    std::string_view folder =
        cut == std::string_view::npos ? std::string_view() : executablePath.substr(0, cut);
    std::string_view name =
        cut == std::string_view::npos ? executablePath : executablePath.substr(cut + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(folder) + separator + std::string(name) + ".cfg";
}

#if !defined(_WIN32)
namespace {

// What a rejected argument made Velmora try, in English.
std::string TriedLine(const Locations& where, std::string_view argumentText) {
    switch (where.messageBox) {
        case 1:
            return "velmora: no layout was given; start it as velmora \"<folder>/<board>\" for "
                   "<folder>/<board>.pad (velmora --help tells more)";
        case 2:
            return "velmora: tried the layout " + Excerpt(where.dataFilePath) +
                   ": there is no such file";
        default: {
            // The argument text comes quoted, as a command line shows it; a
            // long one is shortened inside its quotes.
            std::string_view inner = argumentText;
            if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"')
                inner = inner.substr(1, inner.size() - 2);
            return "velmora: the argument \"" + Excerpt(inner) +
                   "\" names no layout in a folder; give it as \"<folder>/<board>\"";
        }
    }
}

}  // namespace
#endif

void ReadCommandLine(Settings& settings, StepTrace& steps, std::string_view argumentText) {
    const StepGuard step(steps, Step::ReadCommandLine);
    Locations where =
        DeriveLocations(argumentText, platform::PathSeparator(), platform::FileExists);
    if (where.messageBox != 0) {
        platform::ShowMessageBox(
            std::string(kBoxMessages[where.messageBox]) + "\r\n\r\n" + kUsageLine, "ERROR");
#if !defined(_WIN32)
        // A shell user reads standard error: after the box text, which stays
        // as the layout editor's users know it, one English line says what
        // was tried. Windows shows the box itself.
        std::cerr << TriedLine(where, argumentText) << '\n' << std::flush;
#endif
        throw JobEnded{2};
    }
    settings.layoutPath = std::move(where.dataFilePath);
    settings.messagePath = std::move(where.messageFilePath);
    settings.outputFolder = std::move(where.outputFolder);
}

}  // namespace velmora
