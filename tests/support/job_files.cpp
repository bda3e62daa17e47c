/*
 * Puts a board job through a run, in a process of its own or in this one, and hands back what it
 * left as plain values that a test can compare. Convert writes the input files, runs the sandbox's
 * executable and then reads the outputs. RunBoardInProcess calls the job directly and fills the
 * caller's job and error text. The two folder walks look at what stands below the sandbox at the
 * moment of the call, and ExpectErrorReport takes the text of a message file apart from its end.
 */
#include "support/job_files.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace velmora::test {

namespace {

// The lines of a text whose lines end with CR LF; a lone CR or LF stays in its line.
Lines SplitCrLf(const std::string& text) {
    Lines lines;
    // "a\r\n\r\n" gives "a" and "": the final line end adds no empty line after it. Text after the
    // last CR LF still counts as a line.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

int RunBoardInProcess(const Sandbox& box, Job& job, std::string& err) {
    std::ostringstream caught;
    std::streambuf* const old = std::cerr.rdbuf(caught.rdbuf());
    const int status = RunJob(job, "\"" + box.Path("board") + "\"", box.Exe().string());
    // `caught` dies with this function, so std::cerr must have its own buffer back before the
    // return.
    std::cerr.rdbuf(old);
    err = caught.str();
    return status;
}

Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string BoxOnStderr(const std::string& message) {
    return "ERROR\n" + message +
           "\n\nvelmora <フルパス>\\<主ファイル名> の形式で起動してください。\n";
}

Lines SummaryHead(const std::string& folder) {
    return {"出力フォルダ", "------------", folder, "", ""};
}

Outputs Convert(const Sandbox& box, const std::string& config, const Lines& layout) {
    box.WriteConfig(config);
    box.Write("board.pad", CrLf(layout));
    Outputs run;
    run.result = box.RunBoard("board");
    run.p1 = box.Read("p1.gbr");
    run.p2 = box.Read("p2.gbr");
    run.r1 = box.Read("r1.gbr");
    run.r2 = box.Read("r2.gbr");
    run.nc = box.Read("d.nc");
    run.drill = box.Read("d.gbr");
    run.outline = box.Read("o.gbr");
    run.message = box.Read("board_.pas");
    return run;
}

Outputs Convert(const std::string& config, const Lines& layout) {
    Sandbox box;
    // The outputs are strings read before the return, so they outlive the folder, which goes with
    // `box`.
    return Convert(box, config, layout);
}

std::map<std::string, std::string> FilesBesideTheJob(const Sandbox& box) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(box.Dir());
         it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        const std::string name = it->path().lexically_relative(box.Dir()).generic_string();
        // The name is relative to the sandbox, so only files directly in it match "board_.pas";
        // one of that name in a subfolder is kept.
        if (name == "board_.pas" || name.starts_with(".std")) continue;
        // Up to 65536 bytes stay as they are. std::hash promises equal values only within one
        // program run, so compare such maps inside one test process and don't store the digest.
        std::string bytes = ReadFile(it->path());
        // The executable stands for itself by its size and a digest, so that a
        // difference stays readable.
        if (bytes.size() > 65536)
            bytes = "<" + std::to_string(bytes.size()) + " bytes, digest " +
                    std::to_string(std::hash<std::string>{}(bytes)) + ">";
        files[name] = std::move(bytes);
    }
    return files;
}

std::set<std::string> LockFilesIn(const Sandbox& box) {
    std::set<std::string> locks;
    for (auto it = fs::recursive_directory_iterator(box.Dir());
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // The test looks at the last part of the path, so a lock is found at any depth.
        if (name.starts_with(".velmora-") && name.ends_with(".lock"))
            locks.insert(it->path().lexically_relative(box.Dir()).generic_string());
    }
    return locks;
}

std::string ExpectErrorReport(const std::string& text, const std::string& step,
                              const std::optional<Lines>& before) {
    const Lines lines = SplitCrLf(text);
    const Lines banner = Banner();
    // The opening line, five report lines and the banner are the least a report can have;
    // returning here keeps the indexes below in range.
    if (lines.size() < 1 + 5 + banner.size()) {
        ADD_FAILURE() << "too short for a report and the banner:\n" << text;
        return "";
    }
    EXPECT_EQ(lines.front(), "*** Message") << text;
    const std::size_t end = lines.size() - banner.size();
    EXPECT_TRUE(text.ends_with(Cp932Lines(banner))) << text;
    EXPECT_EQ(lines[end - 5], "<ERROR>") << text;
    EXPECT_EQ(lines[end - 4], "==SYSTEM ERROR==") << text;
    EXPECT_EQ(lines[end - 2], step) << text;
    EXPECT_EQ(lines[end - 1], "") << text;
    if (before) {
        const Lines written(lines.begin() + 1,
                            lines.begin() + static_cast<std::ptrdiff_t>(end - 5));
        // Both sides are compared as code page 932 bytes, split by the same rule.
        EXPECT_EQ(written, SplitCrLf(Cp932Lines(*before))) << text;
    }
    EXPECT_EQ(text.find(Cp932("出力フォルダ")), std::string::npos) << "a summary after a failure:\n"
                                                                   << text;
    const std::string& description = lines[end - 3];
    EXPECT_FALSE(description.empty()) << text;
    // The split leaves a lone CR or LF inside its line, so it would show up here.
    EXPECT_EQ(description.find_first_of("\r\n"), std::string::npos) << description;
    return description;
}

}  // namespace velmora::test
