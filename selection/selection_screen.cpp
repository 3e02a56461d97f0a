#include "selection/selection_screen.h"

#include "console/console.h"
#include "paf/code_page.h"
#include "paf/coding.h"
#include "paf/individual.h"
#include "paf/names.h"
#include "selection/candidate.h"
#include "selection/file_numbers.h"
#include "selection/name_search.h"

namespace selection {

using console::Colour;
using console::Console;
using console::Key;
using console::Position;
using console::printAt;

namespace {

// Every prompt is 33 characters from column 10, so each input starts at 43.
constexpr std::string_view kRinPrompt = "1> RIN if known, else [ENTER]  : ";
constexpr std::string_view kLastNamePrompt = "2> Last NAME if RIN unknown    : ";
constexpr std::string_view kFirstNamePrompt = "3> First NAME                  : ";

namespace fn = file_number;

// The key that leaves the screen answers nothing: a fresh selection screen
// follows whatever it is.
console::Key showOutOfRange(const Selection& s, double highestRin) {
  Console& c = s.console;
  c.clear();
  printAt(c, {4, 15}, "***  RIN out of range, Press any key to continue  ***", Colour::Grey);
  printAt(c, {5, 24}, " RIN must be between ");
  console::print(c, "1 ", Colour::Bright);
  console::print(c, "and ", Colour::Grey);
  console::print(c, console::numberText(highestRin), Colour::Bright);
  c.setColour(Colour::Grey);
  Key key = console::waitForKey(c);
  s.files.closeAll();
  c.clear();
  return key;
}

}  // namespace

const char* choiceName(Choice choice) {
  struct Named {
    Choice choice;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {Choice::Chosen, "Chosen"},
      {Choice::Quit, "Quit"},
      {Choice::QuitHere, "QuitHere"},
      {Choice::SearchAgain, "SearchAgain"},
  };
  for (const Named& n : kNames)
    if (n.choice == choice) return n.name;
  return "?";
}

Picked runSelectionScreen(const Selection& s) {
  Console& c = s.console;
  s.files.closeAll();
  c.clear();
  SelectionValues values;
  double rin = 0;

  // The title keeps the colour in force: grey after the target choice,
  // bright white after a re-enter.
  printAt(c, {1, 20}, "NOTES TO PRINT or TRANFER");
  printAt(c, {3, 10}, kRinPrompt, Colour::Grey);
  Position rinField = c.cursor();
  console::tabTo(c, 10);
  c.write(kLastNamePrompt);
  Position lastNameField = c.cursor();
  console::tabTo(c, 10);
  c.write(kFirstNamePrompt);
  Position firstNameField = c.cursor();

  values.RinText = console::readLineAt(c, rinField);
  c.setColour(Colour::Grey);
  if (!values.rinTyped()) {
    // The names are read in bright white, and it stays in force. Characters
    // typed beyond ASCII become PAF's code page, in which names are stored.
    values.LastName = console::readLineAt(c, lastNameField, paf::utf8ToCodePage437);
    if (values.LastName.empty()) {
      printAt(c, {7, 16}, "You must enter either a RIN or LAST name");
      printAt(c, {9, 22}, "Press <R>e-enter, or <Q>uit ");
      Key key = console::waitForKeyIn(c, "RrQq");
      return {key.in("Rr") ? Choice::SearchAgain : Choice::Quit, rin, key};
    }
    values.FirstName = console::readLineAt(c, firstNameField, paf::utf8ToCodePage437);
  } else {
    rin = paf::readDecimal(values.RinText);
  }

  paf::RecordFile& indiv =
      s.files.openRecords(fn::kSelectionIndividuals, s.indivPath, paf::kIndividualRecordSize);
  s.files.openRecords(fn::kSelectionNames, s.namePath, paf::kNameRecordSize,
                      paf::RecordFile::Access::ReadOnly);
  values.highestRin = paf::readHighestRin(indiv);

  if (rin > values.highestRin || (values.rinTyped() && rin < 1))
    return {Choice::SearchAgain, rin, showOutOfRange(s, values.highestRin)};
  // A typed RIN is confirmed or refused; a refusal ends in the search-again
  // prompt, never in the scan.
  if (values.rinTyped())
    return confirmCandidate(s, values, rin).value_or(Picked{Choice::SearchAgain, rin, {}});
  return searchByName(s, values);
}

Picked offerSearchAgain(const Selection& s, double rin) {
  printAt(s.console, {14, 20}, "Press <S>earch again or <Q>uit.");
  Key key = console::waitForKeyIn(s.console, "SsQq");
  return {key.in("Ss") ? Choice::SearchAgain : Choice::QuitHere, rin, key};
}

}  // namespace selection
