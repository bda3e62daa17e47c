// The NC drill file and the drill file as Gerber flashes.
#pragma once

#include "base/step.h"
#include "base/text_file.h"
#include "codes/codes.h"
#include "config/settings.h"
#include "layout/board.h"

namespace velmora {

void WriteNcDrill(const Settings& settings, const Board& board, CodeLookups& codes,
                  StepTrace& steps);
void WriteDrillFlashes(const Settings& settings, const Board& board, CodeLookups& codes,
                       StepTrace& steps);
// The head text of the NC drill file, alone or on a line of its own.
void WriteDrillHeadText(const Settings& settings, StepTrace& steps, TextWriter& file);

}  // namespace velmora
