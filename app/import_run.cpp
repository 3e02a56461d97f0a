#include "app/import_run.h"

#include "app/notice_screen.h"
#include "import/engine.h"
#include "paf/database.h"
#include "paf/individual.h"
#include "paf/notes.h"

namespace app {

using console::printAt;
namespace fn = paf::file_number;

namespace {

// The limit notice names the limit as fixed text.
static_assert(paf::kNoteLineLimit == 704);

// What a run reports, as the screens of an import show it.
class ImportScreen : public import::ImportEvents {
 public:
  explicit ImportScreen(Session& s) : s_(s), toAll_(importTarget(s.v) == ImportTarget::AllIndividuals) {}

  void standby() {
    if (toAll_) {
      s_.progress.standby(s_.console, s_.v.TextName);
      return;
    }
    drawStandbyLine(s_.console);
    printAt(s_.console, {12, 26}, "Processing line # ");
  }

  void lineRead(long linesRead) override {
    if (toAll_) {
      s_.progress.rin(s_.console, s_.v.TargetRin);
      return;
    }
    s_.console.moveTo({12, 44});
    console::printNumber(s_.console, static_cast<double>(linesRead));
  }

  void lineLimitReached() override {
    s_.progress.flush(s_.console);
    showNotice(s_.console, {
                               {{"You have reached the limit of "},
                                {"704 ", true},
                                {"note lines for "},
                                {"RIN #"},
                                {console::numberText(s_.v.TargetRin), true}},
                               {{"Input from "}, {s_.v.TextPath, true}, {" terminated."}},
                           });
  }

  void noteFileFull() override {
    s_.progress.flush(s_.console);
    showNotice(
        s_.console,
        {
            {{"The note file "}, {s_.v.NotesPath, true}, {" is full."}},
            {{"The notes of "}, {"RIN #"}, {console::numberText(s_.v.TargetRin), true}, {"were cut short."}},
        });
  }

  void closingNotes() override {
    if (toAll_) s_.progress.rin(s_.console, s_.v.TargetRin);
  }

 private:
  Session& s_;
  bool toAll_;
};

}  // namespace

void checkNoteFile(Session& s, size_t chunkRecords) {
  constexpr console::Position kStandbyAt{10, 14};
  printAt(s.console, kStandbyAt, "  ***  STANDBY  Checking Note File ****", console::Colour::Grey);
  // No other program writes the database while the check reads and writes it.
  paf::DatabaseLock alone(s.v.DbDir, paf::DatabaseLock::Mode::Exclusive);
  // Opened under PAF's own spelling of the name: a missing file is created so.
  paf::RecordFile& notes = s.files.openRecords(
      fn::kCheckNotes, paf::databasePath(s.v.DbDir, paf::PafFile::Notes, paf::Spelling::Paf),
      paf::kNoteHalfSize);
  paf::Database db(s.v.DbDir, {.notes = &notes});
  import::CheckEvents quiet;  // the standby line is the only sign of progress
  import::checkNoteFile(db, quiet, chunkRecords);
  s.files.close({fn::kCheckNotes});
  console::blankArea(s.console, kStandbyAt, 42);
}

SessionState runChecks(Session& s) {
  switch (runTextPrechecks(s)) {
    case PrecheckOutcome::QuitQuiet:
      // Nothing was changed: the run ends as a quit at the finished
      // junction ends it, with files 1 to 3 closed.
      s.endImport();
      paf::reportedAs(paf::Operation::JunctionClose, [&] {
        s.files.close({fn::kImportIndividuals, fn::kImportNotes, fn::kImportText});
      });
      return SessionState::Terminated;
    case PrecheckOutcome::QuitTerminated:
      return SessionState::Terminated;
    case PrecheckOutcome::Proceed:
      break;
  }
  // The undo of the import to come takes back the check's tidying too.
  s.undo.reset();
  s.undo = std::make_unique<paf::UndoRecorder>(s.v.DbDir);
  checkNoteFile(s);
  return SessionState::TargetChoice;
}

SessionState runImport(Session& s) {
  SessionValues& v = s.v;
  const bool toAll = importTarget(v) == ImportTarget::AllIndividuals;
  s.files.close({fn::kImportIndividuals, fn::kImportNotes, fn::kImportText});
  v.LineCount = 0;
  ImportScreen screen(s);
  screen.standby();
  // No other program writes the database from the first individual of the
  // import to its last: the lock is taken before anything is read.
  if (!s.writing) s.writing.emplace(v.DbDir, paf::DatabaseLock::Mode::Exclusive);
  v.NotesPath = paf::databasePath(v.DbDir, paf::PafFile::Notes);

  paf::RecordFile& indiv =
      s.files.openRecords(fn::kImportIndividuals, v.IndivPath, paf::kIndividualRecordSize);
  // Not made whole: the session keeps the value as the length gives it. A
  // trailing part of a record is no individual.
  v.MaxRin = static_cast<double>(indiv.length()) / static_cast<double>(paf::kIndividualRecordSize) - 1;
  const paf::Rin lastRin = paf::wholeIndividuals(indiv.length());
  if (toAll && lastRin < 1) {
    s.files.close({fn::kImportIndividuals});
    s.writing.reset();  // nothing to import: the notice's key wait holds nothing
    s.progress.flush(s.console);
    showNotice(s.console, {{{"There are no individuals in "}, {v.IndivPath, true}}});
    return SessionState::Terminated;
  }
  paf::RecordFile& notes = s.files.openRecords(fn::kImportNotes, v.NotesPath, paf::kNoteHalfSize);
  // A run reads the halves it writes again, and the undo record wants their
  // old bytes: the last ones read or written are kept in memory. Every write
  // of the order of writes is still made.
  indiv.keepRecentRecords(false);
  notes.keepRecentRecords(false);
  paf::LineReader& text =
      s.files.openLineInput(fn::kImportText, v.TextPath, paf::NameMatch::IgnoringCase, s.textReading);
  paf::Database db(v.DbDir, {.individuals = &indiv, .notes = &notes});

  // All or nothing for each individual, after a failure, a signal, a process
  // that dies or a power cut. The journal file is made once for the whole
  // import; each individual is a checkpoint of it, and the disk is flushed
  // once per group of individuals (journal.h).
  const paf::Rin rin = paf::wholeRin(v.TargetRin);
  if (!s.journal)
    s.journal = std::make_unique<paf::Transaction>(
        v.DbDir, toAll ? paf::Transaction::Scope::AllIndividuals : paf::Transaction::Scope::OneIndividual,
        rin, toAll ? lastRin : rin);
  if (!s.undo) s.undo = std::make_unique<paf::UndoRecorder>(v.DbDir);
  import::ImportResult result;
  try {
    result = import::appendTextToNotes(db, text, rin, screen, s.journal.get());
  } catch (...) {
    // The individuals before the failure keep their text: the import can
    // be undone as far as it got.
    s.journal.reset();
    s.finishUndo();
    s.endImport();
    throw;
  }
  v.LineCount = static_cast<double>(result.linesRead);

  const bool noteFileFull = result.end == import::RunEnd::NoteFileFull;
  const bool more = toAll && !noteFileFull && v.TargetRin < static_cast<double>(lastRin);
  s.journal->checkpoint(rin);
  if (!more) {
    s.journal->commit();
    s.journal.reset();
    s.finishUndo();
    s.writing.reset();
  }
  if (!toAll) return SessionState::Finished;
  // No further individual can receive anything.
  if (noteFileFull) v.noteFileFull = true;
  if (!more) {
    // The finished screen follows: the last RIN is seen first.
    s.progress.flush(s.console);
    return SessionState::Finished;
  }
  s.files.close({fn::kImportIndividuals, fn::kImportNotes, fn::kImportText});
  v.TargetRin += 1;
  return SessionState::CarryOver;
}

}  // namespace app
