// The configuration reader on any file: it may fail, under the step name of
// the setter that failed or of ConfigFileRead, but never crash, and what it
// reads stays inside the bounds of every table.
#include <cstdint>
#include <string>

#include "base/job_state.h"
#include "config/config_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    using namespace velmora::fuzz;
    static const fs::path path = TempRoot() / "velmora.cfg";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteFile(path, bytes);

    // Key lines, counted the way the reader sees them: decoded, split at LF.
    int keyLines[128] = {};
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t lf = bytes.find('\n', start);
        std::string raw =
            bytes.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        start = lf == std::string::npos ? bytes.size() : lf + 1;
        if (raw.size() >= 2 && raw[0] == '>' && static_cast<unsigned char>(raw[1]) < 0x80)
            ++keyLines[static_cast<unsigned char>(raw[1])];
    }

    auto job = std::make_unique<JobState>();
    job->ConfigFilePath = path.string();
    job->OutputFolder = "folder";
    bool failed = false;
    try {
        ConfigFileRead(*job);
    } catch (const JobFailure&) {
        failed = true;
    }
    // ConfigFileRead itself, or the setter of the line that failed (all of
    // whose names end in "Set").
    const std::string_view step = job->StepName;
    FUZZ_CHECK(
        step == "ConfigFileRead" || (step.size() > 3 && step.substr(step.size() - 3) == "Set"),
        "step name after reading the configuration: " + std::string(step));
    for (const CodeTable* table : {&job->DCodeTable, &job->LCodeTable, &job->TCodeTable})
        FUZZ_CHECK(table->count >= 0 && table->count <= kCodeTableRoom, "code table count");
    if (!failed) {
        // Every D, L and T line up to the 50th of its key adds one entry.
        FUZZ_CHECK(job->DCodeTable.count == std::min(keyLines[int{'D'}], kCodeTableRoom),
                   "D entries");
        FUZZ_CHECK(job->LCodeTable.count == std::min(keyLines[int{'L'}], kCodeTableRoom),
                   "L entries");
        FUZZ_CHECK(job->TCodeTable.count == std::min(keyLines[int{'T'}], kCodeTableRoom),
                   "T entries");
        FUZZ_CHECK(job->flgAuto == 0 || job->flgAuto == -1, "flgAuto");
        FUZZ_CHECK(job->flgHojo == 0 || job->flgHojo == -1, "flgHojo");
        FUZZ_CHECK(job->IncludeMode == 0 || (job->IncludeMode >= 2 && job->IncludeMode <= 9),
                   "IncludeMode");
        if (keyLines[int{'P'}] == 0)
            FUZZ_CHECK(job->OutputFolder == "folder", "output folder untouched");
    }
    return 0;
}
