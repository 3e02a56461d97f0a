#include "app/text_prechecks.h"

#include <cstdint>

#include "app/file_numbers.h"
#include "import/prechecks.h"
#include "paf/notes.h"

namespace app {

using console::Colour;
using console::Console;
using console::hot;
using console::printAt;
namespace fn = app::file_number;

namespace {

// The warning names the limit as fixed text.
static_assert(paf::kNoteLineLimit == 704);

bool isProceed(const console::Key& key) { return key.in("Pp"); }

// The size warning on a cleared screen; returns the key that answers it.
console::Key sizeWarning(Console& c, uint64_t length) {
  c.clear();
  printAt(c, {9, 30}, "*** WARNING ***", Colour::Bright);
  printAt(c, {11, 12}, "The file you are importing is ", Colour::Grey);
  console::print(c, console::numberText(static_cast<double>(length)), Colour::Bright);
  console::print(c, " bytes long.", Colour::Grey);
  printAt(c, {12, 12}, "If the total of lines in the text you are adding and");
  printAt(c, {13, 12}, "the lines already in this individuals note pad are");
  printAt(c, {14, 12}, "more than ");
  console::print(c, "704 ", Colour::Bright);
  console::print(c, "then input will terminate with ", Colour::Grey);
  printAt(c, {15, 12}, "the input of line number ");
  console::print(c, "704", Colour::Bright);
  console::print(c, ".", Colour::Grey);
  c.moveTo({18, 20});
  printHotKeyPrompt(c, {{"Do you want to <"}, hot("P"), {">roceed or <"}, hot("Q"), {">uit ?"}});
  c.newLine();
  return console::waitForKey(c);
}

// The long-line notice, drawn over what the screen holds; returns the key
// that answers it.
console::Key longLineNotice(Console& c) {
  console::errorBeep(c);
  console::errorBeep(c);
  console::blankArea(c, {10, 15}, 40);
  printAt(c, {10, 29}, "***  NOTE  ***", Colour::Bright);
  printAt(c, {12, 15}, "Your lines are more than 80 characters long !", Colour::Grey);
  printAt(c, {13, 14}, "Proper display formatting in PAF may not occur !");
  c.moveTo({15, 18});
  printHotKeyPrompt(c, {{"Do you want to <"}, hot("P"), {">roceed or <"}, hot("Q"), {">uit "}});
  c.newLine();
  return console::waitForKey(c);
}

PrecheckOutcome answer(Session& s, paf::LineReader& text) {
  const import::TextCheck check = import::checkText(text);
  Console& c = s.console;
  if (check.large) {
    s.v.LastKey = sizeWarning(c, check.size);
    if (!isProceed(s.v.LastKey)) return PrecheckOutcome::QuitQuiet;
    for (int row = 8; row <= 18; ++row) console::blankArea(c, {row, 10}, 60);
    printAt(c, {12, 27}, "**  STANDBY  **", Colour::Bright);
  }
  if (check.longLine) {
    s.v.LastKey = longLineNotice(c);
    if (!isProceed(s.v.LastKey)) return PrecheckOutcome::QuitTerminated;
    for (int row : {10, 12, 13, 15}) console::blankArea(c, {row, 10}, 55);
  }
  return PrecheckOutcome::Proceed;
}

}  // namespace

PrecheckOutcome runTextPrechecks(Session& s) {
  paf::LineReader& text = s.files.openLineInput(fn::kPrecheckText, s.v.TextPath);
  PrecheckOutcome outcome = answer(s, text);
  if (outcome == PrecheckOutcome::QuitTerminated)
    s.files.close({fn::kImportIndividuals, fn::kImportNotes, fn::kImportText});
  else
    s.files.close({fn::kPrecheckText});
  return outcome;
}

}  // namespace app
