#pragma once
// The session: the values that carry the user's choices from screen to
// screen, the open files, and the state machine of the screens.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/carry_over_lock.h"
#include "app/progress_rows.h"
#include "console/console.h"
#include "import/import_job.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/individual.h"

namespace app {

// The states of the session. The one table of states (session_flow.cpp)
// gives each its name and the function that runs it.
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

// The state's name as the table gives it ("Import").
const char* stateName(SessionState state);

// Where the last text of a field or message ended, so that a longer text than
// the fixed erasing widths is still erased whole.
struct PrintedSpan {
  console::Position start;
  console::Position end;  // the cursor after the text
};

// The session values that survive the reset of a carry-over, in the order
// in which REPEAT.$$$ holds them (carry_over.h). TargetRin and MaxRin can
// hold fractions: a RIN typed with one, and the highest RIN as the length of
// INDIV2.DAT gives it.
struct ImportSettings {
  std::string IndivPath;
  std::string NotesPath;
  std::string TextPath;
  std::string NamePath;
  std::string MarrPath;
  std::string DbDir;
  double TargetRin = 0;
  double MaxRin = 0;
  std::string TargetMode;
  long LineCount = 0;  // lines read from the text file by the running import
  std::string TextName;
  friend bool operator==(const ImportSettings&, const ImportSettings&) = default;
};

// The working state of a session: the carried settings and the values that
// a reset empties. A reset makes a fresh one; only the ImportSettings part
// survives a carry-over.
struct SessionValues : ImportSettings {
  console::Key LastKey;
  std::string TextDir;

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
  // The user has asked to quit: the finished junction goes on to the
  // terminated screen instead of asking for another file. Set by the state
  // that took the answer, through quit().
  bool quitting = false;
  // An import of this run of the program has ended without a failure: the
  // terminated screen does not say that no text file was entered. Survives
  // every reset.
  bool textAdded = false;
  // The import in progress, from the note file check (or its first
  // individual, when this run made no checks) to its end: the lock, the
  // journal and the undo recorder (import/import_job.h). It is kept through
  // the carry-over between the individuals of an import to all, which does
  // not belong to the working state: each individual is one run of it.
  std::unique_ptr<importer::ImportJob> job;
  // The RINs that the import in progress passes over, their notes already
  // ending with its text; set when the import's plan was made, before its
  // first write, and kept through the carry-over as the job is.
  std::optional<std::set<paf::Rin>> passOver;
  // The current directory locked against every other import to all, whose
  // carry-over would use the same REPEAT.$$$, from the first individual of
  // an import to all to its last; kept as the job is.
  std::optional<CarryOverLock> carryOverLock;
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
  // The state that follows a quit answer: `junction`, Finished or
  // FinishedQuiet, which then ends the run.
  SessionState quit(SessionState junction) {
    quitting = true;
    return junction;
  }
  // Ends the import in progress, if there is one: the run that was not
  // complete is rolled back, the complete ones stay with their undo record,
  // and the database and the current directory are unlocked. A note file
  // check that no import followed leaves no undo record.
  void endImport() noexcept;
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
