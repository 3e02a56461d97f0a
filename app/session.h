#pragma once
// The session: the values that carry the user's choices from screen to
// screen, the open files, and the state machine of the screens.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/progress_rows.h"
#include "console/console.h"
#include "paf/database_lock.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/journal.h"
#include "paf/undo.h"

namespace app {

enum class SessionState {
  Start,    // banner and disclaimer
  ReEntry,  // empty the chosen paths; arm the error trap
  Restart,  // reset the whole working state
  Entry,    // the entry screen: only what is still to be chosen
  DatabaseInput,
  DatabaseMissing,  // re-enter or quit the database directory
  TextInput,
  TextNameMissing,
  TextMissing,
  Confirm,
  Checks,  // text file pre-checks, then the note file check
  TargetChoice,
  AllConfirm,
  Selection,  // choosing one individual
  Import,
  Finished,          // finished junction, screen cleared, header shown
  FinishedQuiet,     // finished junction without clearing
  FinishedDecision,  // the junction after its files are closed
  AnotherFile,
  RepeatMenu,
  CarryOver,
  RestartOrQuit,  // the error trap's silent wait
  Terminated,
  Exit,
};

const char* stateName(SessionState state);

// Where the last text of a field or message ended, so that a longer text than
// the fixed erasing widths is still erased whole.
struct PrintedSpan {
  console::Position start;
  console::Position end;  // the cursor after the text
};

// The working state of a session. A reset makes a fresh one; only the values
// of ImportSettings (carry_over.h) survive a carry-over.
struct SessionValues {
  console::Key LastKey;
  std::string DbDir;
  std::string IndivPath;
  std::string NamePath;
  std::string MarrPath;
  std::string NotesPath;
  std::string TextDir;
  std::string TextName;
  std::string TextPath;
  std::string TargetMode;
  double TargetRin = 0;
  double MaxRin = 0;
  double LineCount = 0;

  // Remembered input positions of the entry screen.
  console::Position dbField;
  console::Position textDirField;
  console::Position textNameField;
  // What was last printed on row 10 and in the three fields.
  PrintedSpan message;
  int dbFieldLength = 0;
  int textDirFieldLength = 0;
  int textNameFieldLength = 0;
  // The all-individuals import stopped because the note file is full.
  bool noteFileFull = false;
};

// Where the text goes: TargetMode "A" means all individuals, any other text
// (empty, or the upper-cased key of the target choice) one individual.
enum class ImportTarget { OneIndividual, AllIndividuals };
ImportTarget importTarget(const SessionValues& v);

struct Session {
  explicit Session(console::Console& c) : console(c) {}

  console::Console& console;
  SessionValues v;
  paf::FileTable files;
  bool trapArmed = false;
  // An import of this run of the program has ended without a failure: the
  // terminated screen does not say that no text file was entered. Survives
  // every reset.
  bool textAdded = false;
  // The rollback journal of the import in progress. It is kept through the
  // carry-over between the individuals of an import to all, which does not
  // belong to the working state: each individual is a checkpoint of it.
  std::unique_ptr<paf::Transaction> journal;
  // The database locked against every other program for the import in
  // progress, from its first individual to its last; kept as the journal is.
  std::optional<paf::DatabaseLock> writing;
  // What the import changes, for an undo of it (paf/undo.h): started before
  // the note file check, or at the import when this run made no checks;
  // made the database's undo record when the import ends, also by a failure;
  // dropped when no import followed. Kept through the carry-over as the
  // journal is.
  std::unique_ptr<paf::UndoRecorder> undo;
  // The standby and progress rows of an import to all, kept across the
  // carry-over between its individuals as the journal is.
  ProgressRows progress;
  // How the text file's bytes are read, as the pre-checks decided it (with
  // the user's answer to the reading notice); every reader of the import's
  // text file takes it. Kept through the carry-over as the journal is.
  paf::TextReading textReading = paf::TextReading::AsFound;

  // A fresh working state: every value empty or 0, every file closed. The
  // error trap stays armed; the screen is not touched.
  void reset();
  // Ends the import in progress, if there is one: what its journal protects
  // and was not checkpointed is rolled back, the journal removed, and the
  // database unlocked. A recorder of an undo that no import finished is
  // dropped.
  void endImport() noexcept;
  // The import has ended: what the recorder holds becomes the undo record of
  // the database. A failure to write the record is not the import's: it is
  // ignored, and the record of the import before stays (an undo refuses it,
  // since the files have changed).
  void finishUndo() noexcept;
};

// Runs one state and names the state that follows. Failures propagate.
SessionState step(Session& session, SessionState state);

// What a caller of run may look at as the session goes.
struct RunHooks {
  // Called before each state is run; returning false stops the run there.
  std::function<bool(SessionState)> beforeState;
  // Called when a failure goes to the error trap, before the trap handles it.
  std::function<void(const paf::Failure&)> trapped;
};

// Runs the session from `from`, one state after another, until Exit or until
// a hook stops it; returns the state where it stopped. A failure goes to the
// error trap once the trap is armed (from ReEntry on); before that, it
// propagates, as every other exception does.
SessionState run(Session& session, SessionState from = SessionState::Start, const RunHooks& hooks = {});

// The backslash rule: a "\" is appended to a directory that does not end in
// one. A drive alone ("C:", the current directory of that drive) and the
// empty text (the current directory) stay as typed; a name of one or two
// characters, such as "." or "db", is a directory like any other.
std::string applyBackslashRule(std::string dir);

// Erases a message printed at span.start: `width` blanks at `from`, and, when
// the message ran further, everything up to its end.
void eraseMessage(console::Console& c, console::Position from, int width, const PrintedSpan& span);

}  // namespace app
