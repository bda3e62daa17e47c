#include "config/config_reader.h"

#include <string>

#include "base/chars.h"
#include "base/numeric.h"
#include "platform/platform.h"

namespace velmora {

namespace {

// A setting's number, held as a 32-bit float.
float Number(std::string_view text, char key) {
    double value = NumericValue(text);
    std::optional<float> number = ToFloat32(value);
    if (!number)
        Fail(std::string("the number \"") + std::string(text) + "\" of a \"" + key +
             "\" line does not fit a 32-bit float");
    return *number;
}

int16_t Switch(std::string_view payload, char key) { return Number(payload, key) != 0 ? -1 : 0; }

void CheckIndex(int value, int limit, char key, const char* what) {
    if (value > limit)
        Fail(std::string("the ") + what + " " + std::to_string(value) + " of a \"" + key +
             "\" line lies outside 0 to " + std::to_string(limit));
}

void CodeSet(CodeTable& table, std::string_view payload, char key) {
    if (table.count >= kCodeTableRoom) return;
    std::size_t blank = payload.find(' ');
    ++table.count;
    if (blank == std::string_view::npos)
        Fail(std::string("the \"") + key + "\" line \"" + std::string(payload) +
             "\" has no blank between size and code");
    if (CharCount(payload, blank) + 1 > 32767)
        Fail(std::string("the first blank of a \"") + key +
             "\" line stands beyond character 32,767");
    CodeEntry& entry = table.entries[static_cast<std::size_t>(table.count)];
    entry.size = Number(payload.substr(0, blank), key);
    entry.code = Number(payload.substr(blank + 1), key);
}

}  // namespace

void swPlaceSet(JobState& job, std::string_view payload) {
    job.StepName = "swPlaceSet";
    if (DigitValue(CharAt(payload, 1)) >= 2) job.OutputFolder = TrimBlanks(FromChar(payload, 3));
}

void flgAutoSet(JobState& job, std::string_view payload) {
    job.StepName = "flgAutoSet";
    job.flgAuto = Switch(payload, 'A');
}

void flgHojoSet(JobState& job, std::string_view payload) {
    job.StepName = "flgHojoSet";
    job.flgHojo = Switch(payload, 'S');
}

void DrillSet(JobState& job, std::string_view payload) {
    job.StepName = "DrillSet";
    int pitch = DigitValue(CharAt(payload, 1));
    float size = Number(FromChar(payload, 3), 'H');
    CheckIndex(pitch, kPitchClasses - 1, 'H', "pitch class");
    job.DrillTable[static_cast<std::size_t>(pitch)] = size;
}

void ValueSet(JobState& job, std::string_view payload) {
    job.StepName = "ValueSet";
    int pitch = DigitValue(CharAt(payload, 1));
    int sizeClass = DigitValue(CharAt(payload, 2));
    int quantity = DigitValue(CharAt(payload, 3));
    float value = Number(FromChar(payload, 5), 'V');
    CheckIndex(pitch, kPitchClasses - 1, 'V', "pitch class");
    CheckIndex(sizeClass, kSizeClasses - 1, 'V', "size class");
    CheckIndex(quantity, kQuantities - 1, 'V', "quantity");
    job.ValueTable[quantity][sizeClass][pitch] = value;
}

void FileNameSet(JobState& job, std::string_view payload) {
    job.StepName = "FileNameSet";
    int number = DigitValue(CharAt(payload, 1));
    CheckIndex(number, 7, 'F', "file number");
    job.FileNames[static_cast<std::size_t>(number)] = TrimBlanks(FromChar(payload, 3));
}

void ZeroPlaceSet(JobState& job, std::string_view payload) {
    job.StepName = "ZeroPlaceSet";
    job.ZeroPlace = Number(payload, 'Z');
}

void DCodeSet(JobState& job, std::string_view payload) {
    job.StepName = "DCodeSet";
    CodeSet(job.DCodeTable, payload, 'D');
}

void LCodeSet(JobState& job, std::string_view payload) {
    job.StepName = "LCodeSet";
    CodeSet(job.LCodeTable, payload, 'L');
}

void TCodeSet(JobState& job, std::string_view payload) {
    job.StepName = "TCodeSet";
    CodeSet(job.TCodeTable, payload, 'T');
}

void IncludeTextSet(JobState& job, std::string_view payload) {
    job.StepName = "IncludeTextSet";
    int selector = DigitValue(CharAt(payload, 1));
    if (selector <= 1)
        job.IncludeText = TrimBlanks(FromChar(payload, 3));
    else
        job.IncludeMode = static_cast<int16_t>(selector);
}

void OutListSet(JobState& job, std::string_view payload) {
    job.StepName = "OutListSet";
    int selector = DigitValue(CharAt(payload, 1));
    job.OutListNames[selector <= 1 ? 1 : 2] = TrimBlanks(FromChar(payload, 3));
}

// "X": selector 0 turns the fab-ready copies off; 1 to 9 turn them on and name
// the subfolder of the output folder that receives them. The name is one
// folder, so the copies can never land among the job's own outputs.
void FabFolderSet(JobState& job, std::string_view payload) {
    job.StepName = "FabFolderSet";
    if (DigitValue(CharAt(payload, 1)) == 0) {
        job.flgFab = 0;
        job.FabFolder.clear();
        return;
    }
    std::string_view name = TrimBlanks(FromChar(payload, 3));
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string_view::npos)
        Fail("the \"X\" line names the fab folder \"" + std::string(name) +
             "\": it must be one folder name, without \"/\", \"\\\" or \":\"");
    job.flgFab = -1;
    job.FabFolder = name;
}

void ConfigFileRead(JobState& job) {
    job.StepName = "ConfigFileRead";
    using Setter = void (*)(JobState&, std::string_view);
    struct Key {
        char letter;
        Setter setter;
    };
    static constexpr Key kKeys[] = {
        {'P', swPlaceSet},   {'A', flgAutoSet},  {'S', flgHojoSet},     {'H', DrillSet},
        {'V', ValueSet},     {'F', FileNameSet}, {'Z', ZeroPlaceSet},   {'D', DCodeSet},
        {'L', LCodeSet},     {'T', TCodeSet},    {'I', IncludeTextSet}, {'O', OutListSet},
        {'X', FabFolderSet},
    };
    TextReader file(job.ConfigFilePath, platform::Files());
    while (!file.AtEnd()) {
        std::string_view line = file.ReadLine();
        if (line.size() < 2 || line[0] != '>') continue;
        // A key is one ASCII letter; a multibyte second character matches none.
        char key = line[1];
        if (static_cast<unsigned char>(key) >= 0x80) continue;
        for (const Key& candidate : kKeys) {
            if (candidate.letter == key) {
                candidate.setter(job, line.substr(2));
                break;
            }
        }
    }
    file.Close();
}

}  // namespace velmora
