// The screens of one session, from the banner to the end of the program.

#include <algorithm>
#include <cctype>

#include "app/carry_over.h"
#include "app/error_trap.h"
#include "app/import_run.h"
#include "app/recovery_notice.h"
#include "app/session.h"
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

const char* stateName(SessionState state) {
  switch (state) {
    case SessionState::Start:
      return "Start";
    case SessionState::ReEntry:
      return "ReEntry";
    case SessionState::Restart:
      return "Restart";
    case SessionState::Entry:
      return "Entry";
    case SessionState::DatabaseInput:
      return "DatabaseInput";
    case SessionState::DatabaseMissing:
      return "DatabaseMissing";
    case SessionState::TextInput:
      return "TextInput";
    case SessionState::TextNameMissing:
      return "TextNameMissing";
    case SessionState::TextMissing:
      return "TextMissing";
    case SessionState::Confirm:
      return "Confirm";
    case SessionState::Checks:
      return "Checks";
    case SessionState::TargetChoice:
      return "TargetChoice";
    case SessionState::AllConfirm:
      return "AllConfirm";
    case SessionState::Selection:
      return "Selection";
    case SessionState::Import:
      return "Import";
    case SessionState::Finished:
      return "Finished";
    case SessionState::FinishedQuiet:
      return "FinishedQuiet";
    case SessionState::FinishedDecision:
      return "FinishedDecision";
    case SessionState::AnotherFile:
      return "AnotherFile";
    case SessionState::RepeatMenu:
      return "RepeatMenu";
    case SessionState::CarryOver:
      return "CarryOver";
    case SessionState::RestartOrQuit:
      return "RestartOrQuit";
    case SessionState::Terminated:
      return "Terminated";
    case SessionState::Exit:
      return "Exit";
  }
  return "?";
}

ImportTarget importTarget(const SessionValues& v) {
  return v.TargetMode == "A" ? ImportTarget::AllIndividuals : ImportTarget::OneIndividual;
}

void Session::reset() {
  v = SessionValues{};
  files.dropAll();
}

void Session::endImport() noexcept {
  if (job) job->abort();
  job.reset();
}

std::string applyBackslashRule(std::string dir) {
  const bool driveOnly = dir.size() == 2 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':';
  if (!dir.empty() && !driveOnly && dir.back() != '\\') dir += '\\';
  return dir;
}

static int linear(Position p) { return (p.row - 1) * console::kColumns + (p.column - 1); }

void eraseMessage(Console& c, Position from, int width, const PrintedSpan& span) {
  console::blankArea(c, from, width);
  if (span.start.row != from.row) return;  // nothing of ours is on this row
  int done = linear(from) + width;
  int end = std::min(linear(span.end), console::kRows * console::kColumns - 1);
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
  size_t width = static_cast<size_t>(console::kColumns - pos.column);
  if (text.size() > width) text = text.substr(text.size() - width);
  printAt(c, pos, text);
  return static_cast<int>(text.size());
}

void blankField(Console& c, Position pos, int width, int shown) {
  console::blankArea(c, pos, std::max(width, std::min(shown, console::kColumns - pos.column + 1)));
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
  s.trapArmed = true;
  return SessionState::Entry;
}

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
  bool found = paf::reportedAs(paf::Operation::DatabasePresenceTest, [&] {
    s.files.closeAll();
    return paf::presenceTest(s.v.IndivPath);
  });
  if (found) {
    // An import that a dead process left half done is undone before
    // anything reads the database. While another program holds the database,
    // its journal is its own and no leftover.
    std::optional<paf::DatabaseLock> alone =
        paf::DatabaseLock::tryTake(s.v.DbDir, paf::DatabaseLock::Mode::Exclusive);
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
  c.moveTo({12, 26});
  printHotKeyPrompt(c, {{"<"}, hot("R"), {">e-enter or <"}, hot("Q"), {">uit ?"}});
  Key key = console::waitForKeyIn(s.console, "RrQq", s.v.LastKey);
  if (key.in("Qq")) return SessionState::Finished;
  s.v.DbDir.clear();
  eraseMessage(c, {10, 20}, 40, s.v.message);
  console::blankArea(c, {12, 26}, 30);
  blankField(c, s.v.dbField, 20, s.v.dbFieldLength);
  return SessionState::DatabaseInput;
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
  s.v.TextPath = s.v.TextDir + s.v.TextName;
  bool found =
      paf::reportedAs(paf::Operation::TextPresenceTest, [&] { return paf::presenceTest(s.v.TextPath); });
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
  c.moveTo({12, 24});
  printHotKeyPrompt(c, {{"<"}, hot("R"), {">e-enter or <"}, hot("Q"), {">uit "}});
  Key key = console::waitForKeyIn(s.console, "RrQq", s.v.LastKey);
  if (key.in("Qq")) return SessionState::FinishedQuiet;
  eraseMessage(c, {10, 18}, 40, s.v.message);
  console::blankArea(c, {12, 18}, 40);
  blankField(c, s.v.textDirField, 20, s.v.textDirFieldLength);
  return SessionState::TextInput;
}

SessionState textMissing(Session& s) {
  Console& c = s.console;
  c.moveTo({12, 26});
  printHotKeyPrompt(c, {{"<"}, hot("R"), {">e-enter or <"}, hot("Q"), {">uit ?"}});
  Key key = console::waitForKeyIn(s.console, "RrQq", s.v.LastKey);
  if (key.in("Qq")) return SessionState::Finished;
  s.v.TextDir.clear();
  eraseMessage(c, {10, 20}, 40, s.v.message);
  console::blankArea(c, {12, 26}, 30);
  blankField(c, s.v.textDirField, 20, s.v.textDirFieldLength);
  blankField(c, s.v.textNameField, 20, s.v.textNameFieldLength);
  return SessionState::TextInput;
}

SessionState confirm(Session& s) {
  Console& c = s.console;
  c.moveTo({10, 17});
  printHotKeyPrompt(c, {{"Is the above data correct ? ["}, hot("Y"), {"/N] "}});
  for (;;) {
    Key key = console::waitForKey(c);
    s.v.LastKey = key;
    if (key == console::keys::Enter || key.in("Yy")) return SessionState::Checks;
    if (key.in("Nn")) return SessionState::ReEntry;
  }
}

SessionState targetChoice(Session& s) {
  Console& c = s.console;
  c.moveTo({10, 14});
  printHotKeyPrompt(c,
                    {{"Import text to a <"}, hot("S"), {">pecific rin or to <"}, hot("A"), {">ll rins ?"}});
  Position after = c.cursor();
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
  for (;;) {
    Key key = console::waitForKey(c);
    s.v.LastKey = key;
    c.setColour(Colour::Grey);
    Key upper = key.upper();
    if (upper.is('Y')) {
      s.v.TargetRin = 1;
      c.clear();
      return SessionState::Import;
    }
    if (upper.is('R')) {
      c.clear();
      return SessionState::Restart;
    }
    if (upper.is('Q')) {
      c.clear();
      return SessionState::Finished;
    }
    // Any other key is ignored: treating it as a quit would claim an import
    // that did not happen.
  }
}

SessionState finished(Session& s, bool quiet) {
  Console& c = s.console;
  if (s.job) s.job->abort();
  if (!quiet) {
    c.clear();
    printAt(c, {2, 32}, "** FINISHED **", Colour::Bright);
    c.setColour(Colour::Grey);
  }
  namespace fn = paf::file_number;
  paf::reportedAs(paf::Operation::JunctionClose, [&] {
    if (s.job) s.job->closeFiles();
    s.files.close({fn::kImportIndividuals, fn::kImportNotes, fn::kImportText});
  });
  s.endImport();
  return SessionState::FinishedDecision;
}

SessionState finishedDecision(Session& s) {
  Console& c = s.console;
  if (s.v.LastKey.in("Qq")) return SessionState::Terminated;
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
  Key key = console::waitForKeyIn(s.console, "YyNn", s.v.LastKey);
  if (key.in("Yy")) return SessionState::RepeatMenu;
  s.console.clear();
  return SessionState::Exit;
}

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
  Key key = console::waitForKeyIn(s.console, "1234", s.v.LastKey);
  if (key.in("24")) s.v.TextPath.clear();
  if (key.in("34")) s.v.IndivPath.clear();
  return SessionState::CarryOver;
}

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
  const selection::Selection selection{s.console,    s.files,       s.v.IndivPath, s.v.NamePath,
                                       s.v.MarrPath, s.v.TargetRin, s.v.LastKey};
  for (;;) {
    switch (selection::runSelectionScreen(selection)) {
      case selection::Choice::Chosen:
        return SessionState::Import;
      case selection::Choice::Quit:
        return SessionState::Finished;
      case selection::Choice::QuitHere:
        return SessionState::FinishedQuiet;
      case selection::Choice::SearchAgain:
        break;
    }
  }
}

SessionState restartOrQuit(Session& s) {
  Key key = console::waitForKeyIn(s.console, "RrQq", s.v.LastKey);
  return key.in("Rr") ? SessionState::Restart : SessionState::FinishedQuiet;
}

}  // namespace

SessionState step(Session& s, SessionState state) {
  switch (state) {
    case SessionState::Start:
      return start(s);
    case SessionState::ReEntry:
      return reEntry(s);
    case SessionState::Restart:
      return restart(s);
    case SessionState::Entry:
      return entry(s);
    case SessionState::DatabaseInput:
      return databaseInput(s);
    case SessionState::DatabaseMissing:
      return databaseMissing(s);
    case SessionState::TextInput:
      return textInput(s);
    case SessionState::TextNameMissing:
      return textNameMissing(s);
    case SessionState::TextMissing:
      return textMissing(s);
    case SessionState::Confirm:
      return confirm(s);
    case SessionState::Checks:
      return runChecks(s);
    case SessionState::TargetChoice:
      return targetChoice(s);
    case SessionState::AllConfirm:
      return allConfirm(s);
    case SessionState::Selection:
      return selectOne(s);
    case SessionState::Import: {
      SessionState next = runImport(s);
      // Only a database without individuals ends an import at Terminated.
      if (next != SessionState::Terminated) s.textAdded = true;
      return next;
    }
    case SessionState::Finished:
      return finished(s, false);
    case SessionState::FinishedQuiet:
      return finished(s, true);
    case SessionState::FinishedDecision:
      return finishedDecision(s);
    case SessionState::AnotherFile:
      return anotherFile(s);
    case SessionState::RepeatMenu:
      return repeatMenu(s);
    case SessionState::CarryOver:
      return carryOver(s);
    case SessionState::RestartOrQuit:
      return restartOrQuit(s);
    case SessionState::Terminated:
      return terminated(s);
    case SessionState::Exit:
      return SessionState::Exit;
  }
  return SessionState::Exit;
}

SessionState run(Session& s, SessionState from, const RunHooks& hooks) {
  SessionState state = from;
  while (state != SessionState::Exit) {
    if (hooks.beforeState && !hooks.beforeState(state)) return state;
    try {
      state = step(s, state);
    } catch (const paf::Failure& failure) {
      if (!s.trapArmed) throw;
      if (hooks.trapped) hooks.trapped(failure);
      // What an import to all held back is seen before the trap's screen.
      s.progress.flush(s.console);
      state = trapFailure(s, failure);
    }
  }
  return state;
}

}  // namespace app
