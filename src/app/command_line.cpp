#include "app/command_line.h"

#include "app/driver.h"
#include "base/chars.h"
#include "config/output_files.h"
#include "platform/platform.h"
#include "report/message.h"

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

void CommandLineSet(JobState& job, std::string_view argumentText) {
    job.StepName = "CommandLineSet";
    Locations where =
        DeriveLocations(argumentText, platform::PathSeparator(), platform::FileExists);
    if (where.messageBox != 0) {
        platform::ShowMessageBox(
            std::string(kBoxMessages[where.messageBox]) + "\r\n\r\n" + kUsageLine, "ERROR");
        throw JobEnded{2};
    }
    job.DataFilePath = std::move(where.dataFilePath);
    job.MessageFilePath = std::move(where.messageFilePath);
    job.OutputFolder = std::move(where.outputFolder);
}

namespace {

// No output and no list may overwrite what the job reads or reports into.
void CheckNoClash(const JobState& job) {
    struct Named {
        std::string what;
        std::string path;
    };
    const Named inputs[] = {
        {"the layout data file", job.DataFilePath},
        {"the message file", job.MessageFilePath},
        {"the configuration file", job.ConfigFilePath},
    };
    std::vector<Named> outputs;
    for (std::size_t n = 1; n <= 7; ++n)
        if (!job.FileNames[n].empty())
            outputs.push_back(
                {"output file " + std::to_string(n) + " (" + OutputRole(static_cast<int>(n)) + ")",
                 OutputPath(job, job.FileNames[n])});
    std::vector<Named> lists;
    for (std::size_t n = 1; n <= 2; ++n)
        if (!job.OutListNames[n].empty())
            lists.push_back(
                {"list file " + std::to_string(n), OutputPath(job, job.OutListNames[n])});

    auto check = [](const Named& written, const Named& kept) {
        if (!kept.path.empty() && platform::SameFile(written.path, kept.path))
            Fail(written.what + " " + written.path + " would overwrite " + kept.what + " " +
                 kept.path);
    };
    for (const Named& output : outputs)
        for (const Named& input : inputs) check(output, input);
    for (const Named& list : lists) {
        for (const Named& input : inputs) check(list, input);
        for (const Named& output : outputs) check(list, output);
    }
}

}  // namespace

void DeleteFile(JobState& job) {
    job.StepName = "DeleteFile";
    if (!platform::FolderExists(job.OutputFolder)) {
        WriteMessage(job, "<ERROR>");
        WriteMessage(job, "出力先のフォルダが存在しません");
        FinishJob(job, 1);
    }
    CheckNoClash(job);
    for (std::size_t n = 1; n <= 7; ++n) {
        if (job.FileNames[n].empty()) continue;
        std::string path = OutputPath(job, job.FileNames[n]);
        if (platform::IsRemovableFile(path) && !platform::RemoveFile(path))
            Fail("cannot remove the earlier output file " + path);
    }
}

}  // namespace velmora
