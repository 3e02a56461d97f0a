#pragma once
// Choosing one individual: the selection screen with RIN entry, the name
// search, and the candidate confirmation.
//
// Files while a selection runs: 1 = INDIV2.DAT (record length 92), 2 =
// NAME2.DAT (21, only read), and 3 = MARR2.DAT (28, only read) during a
// family summary.

#include <string>
#include <string_view>

#include "app/session.h"
#include "console/key.h"

namespace selection {

// Builds the selection screen and runs it, the search and the candidate
// display to the state that follows: Import (TargetRin confirmed), Finished or
// FinishedQuiet (with the quit key in LastKey).
app::SessionState showSelectionScreen(app::Session& session);

// Where a screen of the selection leads.
enum class Next {
  Import,         // the candidate was accepted
  ScanOn,         // the candidate was refused; the name scan goes on
  NewSelection,   // a fresh selection screen
  Finished,       // the finished junction with its header
  FinishedQuiet,  // the finished junction over the screen as it stands
};

// The values of one selection screen, empty each time it is built.
struct SelectionValues {
  std::string RinText;    // prompt 1, as typed
  std::string LastName;   // prompt 2, as typed (folded by the name search)
  std::string FirstName;  // prompt 3, as typed
  double highestRin = 0;  // from the INDIV2.DAT header
  bool rinTyped() const { return !RinText.empty(); }
};

// Waits for a key of `set`, keeping every key read in LastKey; other keys
// are ignored.
console::Key waitForKeyIn(app::Session& session, std::string_view set);

// Prints "Press <S>earch again or <Q>uit." at (14, 20) in the colour in
// force and waits: S or s gives NewSelection, Q or q FinishedQuiet; the key
// is kept in LastKey and other keys are ignored.
Next offerSearchAgain(app::Session& session);

}  // namespace selection
