#include "import/line_limit.h"

#include "import/notice_screen.h"

namespace import {

bool lineLimitReached(long existingLineCount, double lineCount) {
  return static_cast<double>(existingLineCount) + lineCount > static_cast<double>(kNoteLineLimit);
}

bool applyLineLimit(app::Session& s, long existingLineCount) {
  if (!lineLimitReached(existingLineCount, s.v.LineCount)) return false;
  // The limit is shown as fixed text, not as the number it is computed from.
  showNotice(s.console, {
                            {{"You have reached the limit of "},
                             {"704 ", true},
                             {"note lines for "},
                             {"RIN #"},
                             {console::numberText(s.v.TargetRin), true}},
                            {{"Input from "}, {s.v.TextPath, true}, {" terminated."}},
                        });
  return true;
}

}  // namespace import
