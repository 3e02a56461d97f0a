#pragma once
// Choosing one individual: the selection screen with RIN entry, the name
// search, and the candidate confirmation. The selection draws its screens
// and reads its keys, and returns the user's choice.
//
// Files while a selection runs (file_numbers.h): INDIV2.DAT (record
// length 92), NAME2.DAT (21, only read), and MARR2.DAT (28, only read)
// during a family summary.

#include <string>
#include <string_view>

#include "console/console.h"
#include "paf/file_access.h"

namespace selection {

// What the selection works with. It writes nothing but the screen and the
// files of the table; its answer is the value it returns.
struct Selection {
  console::Console& console;
  paf::FileTable& files;
  std::string_view indivPath;
  std::string_view namePath;
  std::string_view marrPath;
};

// How one build of the selection screen ended.
enum class Choice {
  Chosen,       // the individual of `rin` was confirmed (Y or y)
  Quit,         // Q or q at the must-enter message: the end, on a cleared screen
  QuitHere,     // Q or q at a later prompt: the end, over the screen as it stands
  SearchAgain,  // a fresh selection screen was asked for
};
const char* choiceName(Choice choice);

// The answer of one build of the selection screen: the choice, the RIN of
// the individual shown or typed last (0 when there was none), and the key
// that made the choice.
struct Picked {
  Choice choice = Choice::SearchAgain;
  double rin = 0;
  console::Key key;
};

// Builds the selection screen and runs it, the search and the candidate
// display to the user's choice. Closes every file of the table first.
Picked runSelectionScreen(const Selection& s);

// The values of one selection screen, empty each time it is built.
struct SelectionValues {
  std::string RinText;    // prompt 1, as typed
  std::string LastName;   // prompt 2, as typed (folded by the name search)
  std::string FirstName;  // prompt 3, as typed
  double highestRin = 0;  // from the INDIV2.DAT header
  bool rinTyped() const { return !RinText.empty(); }
};

// Prints "Press <S>earch again or <Q>uit." at (14, 20) in the colour in
// force and waits: S or s gives SearchAgain, Q or q QuitHere, with `rin` and
// the key; other keys are ignored.
Picked offerSearchAgain(const Selection& s, double rin);

}  // namespace selection
