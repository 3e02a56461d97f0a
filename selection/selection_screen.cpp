#include "selection/selection_screen.h"

#include "console/console.h"
#include "paf/coding.h"
#include "paf/individual.h"
#include "paf/names.h"
#include "selection/candidate.h"
#include "selection/name_search.h"

namespace selection {

using app::SessionState;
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

void showOutOfRange(app::Session& s, double highestRin) {
  Console& c = s.console;
  c.clear();
  printAt(c, {4, 15}, "***  RIN out of range, Press any key to continue  ***", Colour::Grey);
  printAt(c, {5, 24}, " RIN must be between ");
  console::print(c, "1 ", Colour::Bright);
  console::print(c, "and ", Colour::Grey);
  console::print(c, console::numberText(highestRin), Colour::Bright);
  c.setColour(Colour::Grey);
  s.v.LastKey = console::waitForKey(c);
  s.files.closeAll();
  c.clear();
}

// One build of the screen, run to where it leads.
Next runSelectionScreen(app::Session& s) {
  Console& c = s.console;
  s.files.closeAll();
  c.clear();
  SelectionValues values;
  s.v.TargetRin = 0;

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
    // The names are read in bright white, and it stays in force.
    values.LastName = console::readLineAt(c, lastNameField);
    if (values.LastName.empty()) {
      printAt(c, {7, 16}, "You must enter either a RIN or LAST name");
      printAt(c, {9, 22}, "Press <R>e-enter, or <Q>uit ");
      Key key = waitForKeyIn(s, "RrQq");
      return key.in("Rr") ? Next::NewSelection : Next::Finished;
    }
    values.FirstName = console::readLineAt(c, firstNameField);
  } else {
    s.v.TargetRin = paf::readDecimal(values.RinText);
  }

  paf::RecordFile& indiv = s.files.openRecords(1, s.v.IndivPath, paf::kIndividualRecordSize);
  s.files.openRecords(2, s.v.NamePath, paf::kNameRecordSize, paf::RecordFile::Access::ReadOnly);
  values.highestRin = paf::readHighestRin(indiv);

  if (s.v.TargetRin > values.highestRin || (values.rinTyped() && s.v.TargetRin < 1)) {
    showOutOfRange(s, values.highestRin);
    return Next::NewSelection;
  }
  if (values.rinTyped()) return confirmCandidate(s, values);
  return searchByName(s, values);
}

}  // namespace

Key waitForKeyIn(app::Session& session, std::string_view set) {
  for (;;) {
    Key key = console::waitForKey(session.console);
    session.v.LastKey = key;
    if (key.in(set)) return key;
  }
}

Next offerSearchAgain(app::Session& session) {
  printAt(session.console, {14, 20}, "Press <S>earch again or <Q>uit.");
  Key key = waitForKeyIn(session, "SsQq");
  return key.in("Ss") ? Next::NewSelection : Next::FinishedQuiet;
}

SessionState showSelectionScreen(app::Session& session) {
  for (;;) {
    switch (runSelectionScreen(session)) {
      case Next::Import:
        return SessionState::Import;
      case Next::Finished:
        return SessionState::Finished;
      case Next::FinishedQuiet:
        return SessionState::FinishedQuiet;
      case Next::NewSelection:
      case Next::ScanOn:  // a scan that ends leads to the search-again prompt, never here
        break;
    }
  }
}

}  // namespace selection
