// Size classes and the D, L and T code lookups: the one place where a size
// becomes an aperture or a drill tool. The writers mark what they use; the
// summary and the fab copies read the same tables with the same rules.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>

#include "base/step.h"
#include "config/settings.h"
#include "layout/board.h"

namespace velmora {

// The drawn sizes that stand for size classes 0 to 8 when the drawn sizes select them.
inline constexpr std::array<float, kSizeClasses> kDrawnSizes = {0, 3.5f, 5, 7, 10, 14, 15, 20, 30};

// The size class of a drawn size: its index among kDrawnSizes, or 0.
int16_t SizeClassOf(const Settings& settings, float drawnSize);

// The value table at a quantity, a size class and the board's pitch class; a
// pitch class outside 0 to 2 is a job failure.
float TableValue(const Settings& settings, const Board& board, Quantity quantity,
                 int16_t sizeClass);

// The entry that fits a wanted size: the last-listed one whose size does not
// exceed it, or 0.
int16_t FitEntry(const CodeTable& table, float wanted);

// The L code entry of a land of a size class, or 0. An empty table asks for no size.
int16_t LandEntry(const Settings& settings, const Board& board, const CodeTable& table,
                  int16_t sizeClass);

// The drill a record asks for: its own size, or the default of the pitch class
// (which never counts as through). A pitch class without a default is a job failure.
struct DrillNeed {
    float size = 0;  // mm
    bool through = false;
};
DrillNeed DrillNeedOf(const Settings& settings, const Board& board, const HoleRecord& record);

// A code as text: its shortest decimal form with at most 7 significant digits,
// "-" for negatives, "." only when there is a fraction. `leadingZero` puts a
// "0" before the point of a value below 1.
std::string CodeText(float code, bool leadingZero = true);

// The line apertures that drawing a block of lines used, for the calling
// thread to merge into the job's tables in layout order.
struct LineUsage {
    std::bitset<kCodeTableRoom + 1> used;  // by entry number
};

// The lookups of the writers: each enters its own step, marks the entry it
// chose as used and gives its code.
class CodeLookups {
  public:
    CodeLookups(const Settings& settings, const Board& board, CodeTables& tables, StepTrace& steps)
        : settings_(settings), board_(board), view_(tables), tables_(&tables), steps_(steps) {}
    // Line lookups alone, for a block drawn on a worker: the tables stay as
    // they are (their line code texts made beforehand, MakeLineTexts) and the
    // entries used are marked in `usage`.
    CodeLookups(const Settings& settings, const Board& board, const CodeTables& tables,
                LineUsage& usage, StepTrace& steps)
        : settings_(settings), board_(board), view_(tables), usage_(&usage), steps_(steps) {}

    int16_t SizeClass(float drawnSize);
    float Value(Quantity quantity, int16_t sizeClass) const {
        return TableValue(settings_, board_, quantity, sizeClass);
    }
    // The code text of the chosen entry, or the empty text when no entry fits.
    std::string_view LineCode(float wantedSize);
    std::string_view LandCode(float drawnSize);
    std::string_view ResistCode(float drawnSize);
    // The T code of the chosen entry, or 0; counts the hole (and the through hole).
    float HoleCode(const DrillNeed& drill);

    // The entry the last lookup chose, 0 for none: the writers record it
    // with what they drew.
    int16_t LastEntry() const { return lastEntry_; }

    // Makes the code text of every line aperture, which the lookups would
    // otherwise make on first use, so that blocks drawn on the workers only
    // read them.
    void MakeLineTexts();
    const CodeTables& Tables() const { return view_; }
    // Takes over the entries a block drawn on a worker used.
    void Merge(const LineUsage& usage);

  private:
    std::string_view LandLookup(Step step, float drawnSize);
    std::string_view Marked(CodeTable& table, int16_t n);
    CodeTables& Changed();

    const Settings& settings_;
    const Board& board_;
    const CodeTables& view_;
    CodeTables* tables_ = nullptr;  // the job's tables, marked in place
    LineUsage* usage_ = nullptr;    // or the line apertures a block used
    StepTrace& steps_;
    // The last line aperture asked for: fills and the outline ask for one
    // size line after line, and the table does not change during the job.
    float lastLineSize_ = 0;
    int16_t lastLineEntry_ = -1;
    int16_t lastEntry_ = 0;
};

}  // namespace velmora
