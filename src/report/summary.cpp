#include "report/summary.h"

#include <cstdio>
#include <string>

#include "codes/codes.h"
#include "report/message.h"

namespace velmora {

namespace {

// A size with exactly three decimals.
std::string SizeText(float size) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(size));
    return buffer;
}

void ApertureLines(JobState& job, const CodeTable& table) {
    for (int16_t n = 1; n <= table.count; ++n) {
        const CodeEntry& entry = table.entries[static_cast<std::size_t>(n)];
        if (entry.used != -1) continue;
        WriteMessage(job, "D" + CodeText(entry.code) + " :φ " + SizeText(entry.size) + " mm");
    }
}

// Both drill writers count every hole, so the tables hold twice the holes.
void ToolLines(JobState& job, bool through) {
    const CodeTable& table = job.TCodeTable;
    for (int16_t n = 1; n <= table.count; ++n) {
        const CodeEntry& entry = table.entries[static_cast<std::size_t>(n)];
        int64_t count = through ? entry.throughCount
                                : static_cast<int64_t>(entry.holeCount) - entry.throughCount;
        if (entry.used != -1 || count <= 0) continue;
        float shown = static_cast<float>(static_cast<double>(count) / 2);
        WriteMessage(job, "T" + CodeText(entry.code) + " :φ " + SizeText(entry.size) + " mm  " +
                              CodeText(shown) + "個所");
    }
}

void FileLine(JobState& job, const char* label, int n) {
    WriteMessage(job,
                 std::string(label) + "\"" + job.FileNames[static_cast<std::size_t>(n)] + "\"");
}

void DrillPart(JobState& job, const char* title, const char* separator, int fileNumber) {
    WriteMessage(job, title);
    WriteMessage(job, std::string(20, '-'));
    WriteMessage(job, "単位 mm");
    WriteMessage(job, "整数部 4，少数部 3，小数点無し　先行ゼロサプレス");
    WriteMessage(job, separator);
    WriteMessage(job, "");
    WriteMessage(job, "使用Ｔコード(ノンスルーホール)");
    WriteMessage(job, std::string(30, '-'));
    ToolLines(job, false);
    WriteMessage(job, "");
    WriteMessage(job, "使用Ｔコード(スルーホール)");
    WriteMessage(job, std::string(26, '-'));
    ToolLines(job, true);
    WriteMessage(job, "");
    WriteMessage(job, "出力ファイル名");
    WriteMessage(job, std::string(14, '-'));
    FileLine(job, "ドリル  ", fileNumber);
    WriteMessage(job, "");
}

}  // namespace

void WriteSummary(JobState& job) {
    job.ListSelector = 0;
    OutListFileOpen(job);

    WriteMessage(job, "出力フォルダ");
    WriteMessage(job, std::string(12, '-'));
    WriteMessage(job, job.OutputFolder);
    WriteMessage(job, "");
    WriteMessage(job, "");

    job.ListSelector = 1;
    WriteMessage(job, "■パターンデータ出力");
    WriteMessage(job, std::string(20, '-'));
    WriteMessage(job, "単位 mm");
    WriteMessage(job, "整数部 4，少数部 3，小数点無し　先行ゼロサプレス");
    WriteMessage(job, "データ区切り '*'");
    WriteMessage(job, "");
    WriteMessage(job, "使用Ｄコード");
    WriteMessage(job, "(丸アパーチャ　ライン)");
    WriteMessage(job, std::string(22, '-'));
    ApertureLines(job, job.DCodeTable);
    WriteMessage(job, "");
    WriteMessage(job, "使用Ｄコード");
    WriteMessage(job, "(丸アパーチャ　ランド・レジスト)");
    WriteMessage(job, std::string(32, '-'));
    ApertureLines(job, job.LCodeTable);
    WriteMessage(job, "");
    WriteMessage(job, "出力ファイル名");
    WriteMessage(job, std::string(14, '-'));
    FileLine(job, "パターン(半田面)　", 1);
    FileLine(job, "パターン(部品面)　", 2);
    FileLine(job, "レジスト(半田面)　", 3);
    FileLine(job, "レジスト(部品面)　", 4);
    FileLine(job, "基板外形　　　　　", 7);
    WriteMessage(job, "");
    WriteMessage(job, "");

    job.ListSelector = 2;
    DrillPart(job, "■ドリルデータ出力１", "データ区切り CR/LF", 5);
    WriteMessage(job, "");
    DrillPart(job, "■ドリルデータ出力２", "データ区切り '*'", 6);

    job.ListSelector = 0;
    OutListFileClose(job);
}

}  // namespace velmora
