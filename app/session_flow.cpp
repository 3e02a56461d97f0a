// The screens of one session, from the banner to the end of the program.

#include <algorithm>
#include <cctype>

#include "app/carry_over.h"
#include "app/error_trap.h"
#include "app/file_numbers.h"
#include "app/import_run.h"
#include "app/recovery_notice.h"
#include "app/session.h"
#include "app/session_step.h"
#include "console/console.h"
#include "paf/database.h"
#include "selection/selection_screen.h"

namespace app {

using console::Colour;
using console::Console;
using console::hot;
using console::Key;
using console::Position;
using console::printAt;
using console::printHotKeyPrompt;

// The match is exact, so "a" would mean one individual; targetChoice stores the key upper-cased,
// and the empty mode left by reEntry also means one individual.
ImportTarget importTarget(const SessionValues& v) {
  return v.TargetMode == "A" ? ImportTarget::AllIndividuals : ImportTarget::OneIndividual;
}

// Leaves job, passOver, carryOverLock, textReading, progress and textAdded as they are, so an
// import to all can go on across a reset; a caller that wants the import gone as well calls
// endImport first, as restart does.
void Session::reset() {
  v = SessionValues{};
  quitting = false;
  files.dropAll();
}

// The job is aborted while it still exists, then destroyed, and the directory lock goes last.
// Without a job, or on a second call, there is nothing left to abort.
void Session::endImport() noexcept {
  if (job) job->abort();
  job.reset();
  passOver.reset();
  carryOverLock.reset();
}

std::string applyBackslashRule(std::string dir) {
  // "db" becomes "db\" and "C:\PAF" becomes "C:\PAF\", while "C:" keeps its meaning. The cast
  // matters because isalpha is undefined for a negative char, which a typed byte above 127 can be.
  const bool driveOnly = dir.size() == 2 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':';
  if (!dir.empty() && !driveOnly && dir.back() != '\\') dir += '\\';
  return dir;
}

// Turns a one-based position into a zero-based cell number counted along the rows, so lengths that
// wrap to the next row can be compared and subtracted. {2, 1} gives kColumns.
static int linear(Position p) { return (p.row - 1) * console::kColumns + (p.column - 1); }

void eraseMessage(Console& c, Position from, int width, const PrintedSpan& span) {
  console::blankArea(c, from, width);
  if (span.start.row != from.row) return;  // nothing of ours is on this row
  int done = linear(from) + width;
  // The cursor after the text is the first cell not to erase, so end is exclusive; the cap keeps
  // the blanks from running past the last cell of the screen.
  int end = std::min(linear(span.end), console::kRows * console::kColumns - 1);
  // Blanking 40 cells from column 20 stops before column 60; a 50-character message printed at
  // column 22 ends with the cursor at column 72, so 12 more cells are blanked from column 60.
  if (end > done) {
    Position at{done / console::kColumns + 1, done % console::kColumns + 1};
    console::blankArea(c, at, end - done);
  }
}

namespace {

// Prints text and remembers where it ended.
PrintedSpan printMessage(Console& c, Position pos, std::string_view text) {
  printAt(c, pos, text);
  return {pos, c.cursor()};
}

// A field text shown again after input, kept within its row as the line
// input keeps it: a text too long for the row shows its end.
int printField(Console& c, Position pos, std::string_view text) {
  // Leaves the last column of the row free. The returned length is what was shown, not the full
  // length of the text, so that blankField can erase it later.
  size_t width = static_cast<size_t>(console::kColumns - pos.column);
  if (text.size() > width) text = text.substr(text.size() - width);
  printAt(c, pos, text);
  return static_cast<int>(text.size());
}

// Erases at least `width` cells, which also covers the word "default" printed over an empty answer
// whose remembered length is 0; a longer shown text is erased up to the end of the row at most.
void blankField(Console& c, Position pos, int width, int shown) {
  console::blankArea(c, pos, std::max(width, std::min(shown, console::kColumns - pos.column + 1)));
}

// What the keys of a single-key prompt mean: each meaning with the
// characters that give it.
template <class Meaning>
struct KeyMeaning {
  std::string_view keys;
  Meaning meaning;
};

// Waits for a key that `meanings` lists, keeps it in LastKey and returns
// what it means; every other key is ignored.
template <class Meaning>
Meaning ask(Session& s, std::initializer_list<KeyMeaning<Meaning>> meanings) {
  for (;;) {
    const Key key = console::waitForKey(s.console);
    for (const KeyMeaning<Meaning>& m : meanings) {
      if (key.in(m.keys)) {
        s.v.LastKey = key;
        return m.meaning;
      }
    }
  }
}

enum class ReEnterAnswer { ReEnter, Quit };

// The prompt of the three states that ask for a path again, and where each
// answer leads: R or r erases what the state printed and goes to
// `onReEnter`, Q or q quits through `onQuit`.
struct ReEnterPrompt {
  Position at;
  std::string_view ending;  // what follows "<Q>" on the screen
  // Leads to the input state itself, not to Entry: a path that was not found is already stored,
  // and Entry would take a non-empty path as chosen.
  SessionState onReEnter;
  SessionState onQuit;
};

template <class Erase>
SessionState reEnterOrQuit(Session& s, const ReEnterPrompt& prompt, Erase erase) {
  s.console.moveTo(prompt.at);
  printHotKeyPrompt(s.console, {{"<"}, hot("R"), {">e-enter or <"}, hot("Q"), {prompt.ending}});
  const ReEnterAnswer answer =
      ask<ReEnterAnswer>(s, {{"Rr", ReEnterAnswer::ReEnter}, {"Qq", ReEnterAnswer::Quit}});
  if (answer == ReEnterAnswer::Quit) return s.quit(prompt.onQuit);
  erase();
  return prompt.onReEnter;
}

SessionState start(Session& s) {
  Console& c = s.console;
  c.clear();
  c.setColour(Colour::Grey);
  printAt(c, {1, 29}, "TEXTLOOM.EXE");
  printAt(c, {2, 21}, "Version 2.8a, 18 May 1994");
  printAt(c, {3, 20}, "A QUILLKIT Importing Utility");
  printAt(c, {8, 10}, "This program will add data from any ASCII Text file to");
  printAt(c, {9, 10}, "your internal PAF notes.  It will not edit but can only");
  printAt(c, {10, 10}, "extend or add to your existing notes.");
  printAt(c, {12, 10}, "NOTE that you _ARE WRITING_ to your PAF data with this");
  printAt(c, {13, 10}, "program so be sure to HAVE A GOOD CURRENT BACKUP before");
  printAt(c, {14, 10}, "proceeding.");
  printAt(c, {16, 10}, "Do not use this program to enter notes if NOTESCAN.EXE ");
  printAt(c, {17, 10}, "indicates an existing problem with your notes.");
  printAt(c, {19, 10}, "The author assumes no liability for files damaged by the");
  printAt(c, {20, 10}, "use of this program.");
  c.moveTo({23, 15});
  printHotKeyPrompt(c, {{"Press <"}, hot("C"), {">ontinue, any other key aborts."}});
  Key key = console::waitForKey(c);
  s.v.LastKey = key;
  return key.in("Cc") ? SessionState::ReEntry : SessionState::Terminated;
}

SessionState reEntry(Session& s) {
  s.v.IndivPath.clear();
  s.v.NotesPath.clear();
  s.v.TextPath.clear();
  s.v.TargetMode.clear();
  s.console.clear();
  // Until this is set, a Failure leaves run; from here on run hands it to trapFailure. No reset
  // clears it.
  s.trapArmed = true;
  return SessionState::Entry;
}

// An empty path is the sign that a choice is still open. With IndivPath kept and TextPath empty,
// just the two text rows are drawn and TextInput follows; with both kept, nothing is drawn and
// Selection comes next.
SessionState entry(Session& s) {
  Console& c = s.console;
  c.setColour(Colour::Grey);
  if (s.v.IndivPath.empty()) {
    printAt(c, {3, 14}, "Drive:\\path\\ of PAF Data Files : ");
    s.v.dbField = c.cursor();
  }
  if (s.v.TextPath.empty()) {
    printAt(c, {5, 14}, "Drive\\Path\\ of input Text File : ");
    s.v.textDirField = c.cursor();
    printAt(c, {7, 14}, "Name.ext of input Text File    : ");
    s.v.textNameField = c.cursor();
  }
  if (s.v.IndivPath.empty()) return SessionState::DatabaseInput;
  if (s.v.TextPath.empty()) return SessionState::TextInput;
  return SessionState::Selection;
}

// Reads the directory, derives the three database paths from it and tests for the individuals
// file. When it is there, leftovers of an earlier import are dealt with before the next state;
// otherwise the message is left on screen for databaseMissing to prompt under.
SessionState databaseInput(Session& s) {
  Console& c = s.console;
  std::string typed = console::readLineAt(c, s.v.dbField);
  s.v.dbFieldLength =
      static_cast<int>(std::min<size_t>(typed.size(), console::kColumns - s.v.dbField.column));
  s.v.DbDir = applyBackslashRule(typed);
  if (s.v.DbDir != typed) s.v.dbFieldLength = printField(c, s.v.dbField, s.v.DbDir);
  if (s.v.DbDir.empty()) printAt(c, s.v.dbField, "default");
  s.v.IndivPath = paf::databasePath(s.v.DbDir, paf::PafFile::Individuals);
  s.v.NamePath = paf::databasePath(s.v.DbDir, paf::PafFile::Names);
  s.v.MarrPath = paf::databasePath(s.v.DbDir, paf::PafFile::Marriages);
  bool found = during(SessionStep::DatabasePresenceTest, [&] {
    s.files.closeAll();
    return paf::presenceTest(s.v.IndivPath);
  });
  if (found) {
    // An import that a dead process left half done is undone before
    // anything reads the database. While another program holds the database,
    // its journal is its own and no leftover.
    std::optional<paf::DatabaseLock> alone =
        paf::DatabaseLock::tryTake(s.v.DbDir, paf::DatabaseLock::Mode::Exclusive);
    // Without the exclusive lock, recovery is skipped silently and the session goes on. With it,
    // `alone` stays in scope until the return, so the lock covers the whole recovery.
    if (alone) {
      std::string notice = recoveryNotice(paf::Database::prepareForWriting(s.v.DbDir));
      if (!notice.empty()) printAt(c, {14, 14}, notice, Colour::Grey);
    }
    return s.v.TextPath.empty() ? SessionState::TextInput : SessionState::Selection;
  }
  console::errorBeep(c);
  c.setColour(Colour::Bright);
  s.v.message = printMessage(c, {10, 22}, "PAF DATA not found at " + s.v.DbDir);
  return SessionState::DatabaseMissing;
}

SessionState databaseMissing(Session& s) {
  Console& c = s.console;
  return reEnterOrQuit(s, {{12, 26}, ">uit ?", SessionState::DatabaseInput, SessionState::Finished}, [&] {
    s.v.DbDir.clear();
    // Erasing starts two columns left of the message and uses its remembered span, so a long
    // directory name is removed whole, even where it ran onto the next row.
    eraseMessage(c, {10, 20}, 40, s.v.message);
    console::blankArea(c, {12, 26}, 30);
    blankField(c, s.v.dbField, 20, s.v.dbFieldLength);
  });
}

SessionState textInput(Session& s) {
  Console& c = s.console;
  std::string typed = console::readLineAt(c, s.v.textDirField);
  s.v.textDirFieldLength =
      static_cast<int>(std::min<size_t>(typed.size(), console::kColumns - s.v.textDirField.column));
  s.v.TextDir = typed;
  if (s.v.TextDir.empty()) printAt(c, s.v.textDirField, "default");
  s.v.TextDir = applyBackslashRule(s.v.TextDir);
  if (!s.v.TextDir.empty()) s.v.textDirFieldLength = printField(c, s.v.textDirField, s.v.TextDir);
  s.v.TextName = console::readLineAt(c, s.v.textNameField);
  s.v.textNameFieldLength =
      static_cast<int>(std::min<size_t>(s.v.TextName.size(), console::kColumns - s.v.textNameField.column));
  if (s.v.TextName.empty()) return SessionState::TextNameMissing;
  // Plain joining works because the backslash rule was applied: "C:\DOCS" gives "C:\DOCS\A.TXT",
  // while "C:" gives "C:A.TXT", a file in that drive's current directory.
  s.v.TextPath = s.v.TextDir + s.v.TextName;
  bool found = during(SessionStep::TextPresenceTest, [&] { return paf::presenceTest(s.v.TextPath); });
  if (found) return SessionState::Confirm;
  console::errorBeep(c);
  console::blankArea(c, {10, 15}, 40);
  c.setColour(Colour::Bright);
  s.v.message = printMessage(c, {10, 22}, s.v.TextPath + " not found.");
  return SessionState::TextMissing;
}

SessionState textNameMissing(Session& s) {
  Console& c = s.console;
  c.setColour(Colour::Bright);
  s.v.message = printMessage(c, {10, 22}, "You MUST enter a filename !");
  // The name field is not blanked, as an empty answer left nothing in it; TextDir is not cleared
  // either, because textInput overwrites it.
  return reEnterOrQuit(s, {{12, 24}, ">uit ", SessionState::TextInput, SessionState::FinishedQuiet}, [&] {
    eraseMessage(c, {10, 18}, 40, s.v.message);
    console::blankArea(c, {12, 18}, 40);
    blankField(c, s.v.textDirField, 20, s.v.textDirFieldLength);
  });
}

SessionState textMissing(Session& s) {
  Console& c = s.console;
  return reEnterOrQuit(s, {{12, 26}, ">uit ?", SessionState::TextInput, SessionState::Finished}, [&] {
    s.v.TextDir.clear();
    eraseMessage(c, {10, 20}, 40, s.v.message);
    console::blankArea(c, {12, 26}, 30);
    blankField(c, s.v.textDirField, 20, s.v.textDirFieldLength);
    blankField(c, s.v.textNameField, 20, s.v.textNameFieldLength);
  });
}

SessionState confirm(Session& s) {
  Console& c = s.console;
  c.moveTo({10, 17});
  printHotKeyPrompt(c, {{"Is the above data correct ? ["}, hot("Y"), {"/N] "}});
  // Enter (a carriage return) counts as Y.
  const bool correct = ask<bool>(s, {{"Yy\r", true}, {"Nn", false}});
  return correct ? SessionState::Checks : SessionState::ReEntry;
}

// A alone leads to all individuals; each other key, not just S, leads to choosing one.
SessionState targetChoice(Session& s) {
  Console& c = s.console;
  c.moveTo({10, 14});
  printHotKeyPrompt(c,
                    {{"Import text to a <"}, hot("S"), {">pecific rin or to <"}, hot("A"), {">ll rins ?"}});
  Position after = c.cursor();
  // Upper case here lets "a" pass both the test below and importTarget's exact comparison later.
  Key key = console::waitForKey(c).upper();
  s.v.TargetMode = key.text();
  if (key.is('A')) return SessionState::AllConfirm;
  printAt(c, {12, 27}, "**  STANDBY  **", Colour::Grey);
  c.moveTo(after);
  c.clear();
  return SessionState::Selection;
}

SessionState allConfirm(Session& s) {
  Console& c = s.console;
  c.clear();
  c.setColour(Colour::Grey);
  printAt(c, {4, 18}, "You have just request to add " + s.v.TextName);
  printAt(c, {5, 18}, "to ALL INDIVIDUALS in your data base.");
  printAt(c, {7, 18}, "Are your sure this is what you want to do ? ");
  c.moveTo({9, 18});
  printHotKeyPrompt(
      c, {{"<"}, hot("Y"), {">es, <"}, hot("R"), {">e-enter selection, or <"}, hot("Q"), {">uit "}});
  // Any other key is ignored: treating it as a quit would claim an import
  // that did not happen.
  enum class Answer { Yes, ReEnter, Quit };
  const Answer answer = ask<Answer>(s, {{"Yy", Answer::Yes}, {"Rr", Answer::ReEnter}, {"Qq", Answer::Quit}});
  c.setColour(Colour::Grey);
  c.clear();
  switch (answer) {
    case Answer::Yes:
      s.v.TargetRin = 1;
      return SessionState::Import;
    case Answer::ReEnter:
      // Goes back further than the target choice: Restart ends the import the checks may have
      // begun and empties the working values, so the paths are asked for again.
      return SessionState::Restart;
    case Answer::Quit:
      break;
  }
  return s.quit(SessionState::Finished);
}

// Common end of finished imports and of quits. An incomplete run is rolled back first, then the
// files are closed, and the job and its lock are given up last, so the database stays locked while
// its files are still open.
SessionState finished(Session& s, bool quiet) {
  Console& c = s.console;
  if (s.job) s.job->abort();
  if (!quiet) {
    c.clear();
    printAt(c, {2, 32}, "** FINISHED **", Colour::Bright);
    c.setColour(Colour::Grey);
  }
  namespace fn = app::file_number;
  during(SessionStep::JunctionClose, [&] {
    if (s.job) s.job->closeFiles();
    s.files.close({fn::kImportIndividuals, fn::kImportNotes, fn::kImportText});
  });
  s.endImport();
  return SessionState::FinishedDecision;
}

SessionState finishedDecision(Session& s) {
  Console& c = s.console;
  // Quits pass through the junction so that files and job are let go, and part from finished
  // imports here, before the success message.
  if (s.quitting) return SessionState::Terminated;
  s.v.TargetMode.clear();
  c.setColour(Colour::Grey);
  printAt(c, {5, 11}, "You have just added an ASCII Text file to your PAF notes");
  printAt(c, {6, 30}, "using TEXTLOOM.EXE");
  c.moveTo({8, 20});
  printHotKeyPrompt(c, {{"Would you like to add another file ["}, hot("Y"), {"/N] ? "}});
  return SessionState::AnotherFile;
}

SessionState anotherFile(Session& s) {
  // Only Y and N act: any other key would end on a screen that denies the
  // import that was just made.
  const bool another = ask<bool>(s, {{"Yy", true}, {"Nn", false}});
  if (another) return SessionState::RepeatMenu;
  s.console.clear();
  return SessionState::Exit;
}

// Clears the path of whatever is not kept and leaves the rest to carryOver; choice 2 keeps
// IndivPath and empties TextPath, the sign by which entry asks for a text file alone.
SessionState repeatMenu(Session& s) {
  Console& c = s.console;
  c.clear();
  const char* lines[] = {"> Same Data Base, Same Text File ? ", "> Same Data Base, New Text File ? ",
                         "> New Data Base, Same Text File ? ", "> New Data Base, New Text File ? "};
  for (int i = 0; i < 4; ++i) {
    printAt(c, {2 + i, 15}, std::string(1, static_cast<char>('1' + i)), Colour::Bright);
    console::print(c, lines[i], Colour::Grey);
  }
  printAt(c, {7, 15}, "Select choice by number ", Colour::Grey);
  struct Keep {
    bool database;
    bool text;
  };
  const Keep keep =
      ask<Keep>(s, {{"1", {true, true}}, {"2", {true, false}}, {"3", {false, true}}, {"4", {false, false}}});
  if (!keep.text) s.v.TextPath.clear();
  if (!keep.database) s.v.IndivPath.clear();
  return SessionState::CarryOver;
}

// reset does not touch the job, so the import is ended first; otherwise it would outlive the
// values it was started with, lock included.
SessionState restart(Session& s) {
  s.endImport();
  s.console.clear();
  s.reset();
  return SessionState::ReEntry;
}

SessionState terminated(Session& s) {
  Console& c = s.console;
  c.clear();
  printAt(c, {2, 34}, "* TERMINATED *", Colour::Bright);
  c.setColour(Colour::Grey);
  // A further run that quits says nothing against an import made before.
  printAt(c, {5, 11},
          s.textAdded ? "You have just used TEXTLOOM.EXE and have entered ASCII Text"
                      : "You have just used TEXTLOOM.EXE but have not entered any text");
  printAt(c, {6, 27}, "files into your PAF notes.");
  return SessionState::Exit;
}

// One individual chosen: fresh selection screens until the user chooses an
// individual or quits.
SessionState selectOne(Session& s) {
  const selection::Selection selection{s.console, s.files, s.v.IndivPath, s.v.NamePath, s.v.MarrPath};
  for (;;) {
    // What a screen answered is the session's once the screen has ended.
    const selection::Picked picked = selection::runSelectionScreen(selection);
    s.v.TargetRin = picked.rin;
    s.v.LastKey = picked.key;
    switch (picked.choice) {
      case selection::Choice::Chosen:
        return SessionState::Import;
      case selection::Choice::Quit:
        return s.quit(SessionState::Finished);
      case selection::Choice::QuitHere:
        return s.quit(SessionState::FinishedQuiet);
      case selection::Choice::SearchAgain:
        // Leaves the switch, not the loop, so a fresh selection screen opens.
        break;
    }
  }
}

SessionState restartOrQuit(Session& s) {
  const bool restart = ask<bool>(s, {{"Rr", true}, {"Qq", false}});
  return restart ? SessionState::Restart : s.quit(SessionState::FinishedQuiet);
}

// Runs once per individual in an import to all, which is why the lock is taken just when none is
// held yet.
SessionState importState(Session& s) {
  // From the first individual of an import to all, before anything is read:
  // no other import to all uses this directory's REPEAT.$$$ meanwhile.
  if (importTarget(s.v) == ImportTarget::AllIndividuals && !s.carryOverLock)
    during(SessionStep::CarryOverLock, [&] { s.carryOverLock.emplace(); });
  SessionState next = runImport(s);
  // CarryOver means another individual follows, so the lock must last; any other next state ends
  // the import. If runImport throws, neither this line nor the next test is reached.
  if (next != SessionState::CarryOver) s.carryOverLock.reset();
  // Only a database without individuals ends an import at Terminated.
  if (next != SessionState::Terminated) s.textAdded = true;
  return next;
}

// The program ends; the run loop stops before it.
SessionState exitState(Session&) { return SessionState::Exit; }

// Every state of the session: its name and what runs it, in the order of
// SessionState.
struct StateRow {
  SessionState state;
  const char* name;
  SessionState (*run)(Session&);
};

constexpr StateRow kStates[] = {
    {SessionState::Start, "Start", start},
    {SessionState::ReEntry, "ReEntry", reEntry},
    {SessionState::Restart, "Restart", restart},
    {SessionState::Entry, "Entry", entry},
    {SessionState::DatabaseInput, "DatabaseInput", databaseInput},
    {SessionState::DatabaseMissing, "DatabaseMissing", databaseMissing},
    {SessionState::TextInput, "TextInput", textInput},
    {SessionState::TextNameMissing, "TextNameMissing", textNameMissing},
    {SessionState::TextMissing, "TextMissing", textMissing},
    {SessionState::Confirm, "Confirm", confirm},
    {SessionState::Checks, "Checks", runChecks},
    {SessionState::TargetChoice, "TargetChoice", targetChoice},
    {SessionState::AllConfirm, "AllConfirm", allConfirm},
    {SessionState::Selection, "Selection", selectOne},
    {SessionState::Import, "Import", importState},
    {SessionState::Finished, "Finished", [](Session& s) { return finished(s, false); }},
    {SessionState::FinishedQuiet, "FinishedQuiet", [](Session& s) { return finished(s, true); }},
    {SessionState::FinishedDecision, "FinishedDecision", finishedDecision},
    {SessionState::AnotherFile, "AnotherFile", anotherFile},
    {SessionState::RepeatMenu, "RepeatMenu", repeatMenu},
    {SessionState::CarryOver, "CarryOver", carryOver},
    {SessionState::RestartOrQuit, "RestartOrQuit", restartOrQuit},
    {SessionState::Terminated, "Terminated", terminated},
    {SessionState::Exit, "Exit", exitState},
};

// Checks at compile time what rowOf relies on, as it indexes without a range check: row i belongs
// to state i, and there are Exit + 1 rows, Exit being the last enumerator. A state added before
// Exit without its row, or two rows swapped, stops the build.
constexpr bool inStateOrder() {
  for (size_t i = 0; i < std::size(kStates); ++i)
    if (static_cast<size_t>(kStates[i].state) != i) return false;
  return std::size(kStates) == static_cast<size_t>(SessionState::Exit) + 1;
}
static_assert(inStateOrder(), "one row per state, in the order of SessionState");

const StateRow& rowOf(SessionState state) { return kStates[static_cast<size_t>(state)]; }

}  // namespace

const char* stateName(SessionState state) { return rowOf(state).name; }

SessionState step(Session& s, SessionState state) { return rowOf(state).run(s); }

// Each turn runs one state and takes its result as the next. A hook can stop the loop before a
// state runs, so the state returned has not been run yet and can be passed as `from` to go on.
SessionState run(Session& s, SessionState from, const RunHooks& hooks) {
  SessionState state = from;
  while (state != SessionState::Exit) {
    if (hooks.beforeState && !hooks.beforeState(state)) return state;
    try {
      // When step throws, `state` keeps the failing state until trapFailure names the next one.
      state = step(s, state);
    } catch (const paf::Failure& failure) {
      if (!s.trapArmed) throw;
      if (hooks.trapped) hooks.trapped(failure);
      // What an import to all held back is seen before the trap's screen.
      s.progress.flush(s.console);
      // A Failure thrown by trapFailure itself leaves run, since a handler does not catch what it
      // throws.
      state = trapFailure(s, failure);
    }
  }
  return state;
}

}  // namespace app
