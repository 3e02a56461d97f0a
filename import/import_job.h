#pragma once
// One import into a database, whichever front end drives it: the full-screen
// program (one individual, or all of them through the carry-over between
// runs) and `textloom add` (one individual, a list or all).
//
// The job owns what makes an import safe: the lock that keeps every other
// program of this system out from the note file check or the first
// individual to the last, the journal that makes each individual's run all or
// nothing, and the undo recorder that lets the whole import be taken back. It
// hands out the database's files and runs the engine for each individual;
// the front ends draw what the runs report.
//
//   ImportJob job(dir, ImportJob::Mode::Write);
//   job.describe({.how = How::Add, .texts = {{path, name}}});  // for the history
//   job.checkNotes(events);               // the note file check, recorded for the undo
//   job.begin(Scope::AllIndividuals, 1, last);
//   for (rin ...) job.runOne(rin, text, events);
//   job.finish();                         // or abort() after a failure
//
// A run that fails is rolled back before the failure leaves runOne; the
// individuals before it keep their text and the undo record covers them once
// abort() has run. A job destroyed before begin() leaves no undo record.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/engine.h"
#include "import/note_file_check.h"
#include "paf/database.h"
#include "paf/database_lock.h"
#include "paf/file_access.h"
#include "paf/import_history.h"
#include "paf/journal.h"
#include "paf/recovery.h"
#include "paf/undo.h"
#include "paf/write_overlay.h"

namespace importer {

class ImportJob {
 public:
  enum class Mode {
    Write,   // the files are written, under the lock, the journal and the undo recorder
    DryRun,  // every write is kept in memory; the database is read under a shared lock
  };
  enum class Scope { OneIndividual, List, AllIndividuals };

  struct Options {
    // The program ends on a signal by rolling the import back in the signal
    // handler (paf::rollbackActiveTransactionNow): the undo record of the
    // files as the import found them is kept ready for it.
    bool undoFromSignal = false;
  };
  ImportJob(std::string_view dbDir, Mode mode, Options options);
  ImportJob(std::string_view dbDir, Mode mode) : ImportJob(dbDir, mode, Options{}) {}

  // What the history of imports says of this import (paf/import_history.h):
  // how it was made, the text files (as typed, and as the history names
  // them), the name of the one individual when the front end has read it,
  // the list file of a batch and its number of individuals. Given before
  // begin(); the target and the counts the job finds itself (it reads
  // nothing more of the database for them).
  struct Description {
    paf::ImportEntry::How how = paf::ImportEntry::How::Unknown;
    struct Text {
      std::string path;  // as the file layer takes it
      std::string name;  // as the user gave it
    };
    std::vector<Text> texts;
    std::string targetName;  // Scope::OneIndividual, in PAF's code page
    std::string list;
    long targets = 0;  // Scope::List: the individuals of the list
  };
  void describe(Description description) { description_ = std::move(description); }
  // An import begun and not finished is aborted; one never begun leaves the
  // undo record of the import before it in place.
  ~ImportJob();
  ImportJob(const ImportJob&) = delete;
  ImportJob& operator=(const ImportJob&) = delete;

  // Locks the database for the rest of the job (alone to write, shared for a
  // dry run) unless it is locked already; with `recover`, a journal that a
  // process left when it died is recovered first and what that did is
  // returned. A database in use is Failure(LockDatabase).
  paf::Recovery lock(bool recover = false);
  bool locked() const { return lock_.has_value(); }

  // The note file check of NOTES2.DAT (created, under PAF's spelling, when
  // missing), with the undo of the import to come recording its tidying. It
  // holds the lock while it runs; when the job was not locked before, it is
  // not locked after. When it was, the import follows under the same lock,
  // and the check's tidying can be undone however the job ends.
  CheckResult checkNotes(CheckEvents& events, size_t chunkRecords = kNoteCheckChunkRecords);

  // The database's files for the runs, opened when first asked for; the
  // individual and note files are read and written, the others only read.
  // REQUIRES: locked().
  paf::Database& database();
  // Closes the files database() opened (a carry-over closes every file).
  void closeFiles();

  // The import's writes begin: its entry in the history of imports, the
  // journal for RINs firstRin to lastRin (a list in the order of its RINs),
  // and the undo record on the disk. When the lock was given up after the note
  // file check and another program has written the files since, the check's
  // record is dropped and the check made again, so that the undo takes back
  // this import's writes and nothing else.
  void begin(Scope scope, paf::Rin firstRin, paf::Rin lastRin);
  bool begun() const { return begun_; }

  // One individual's run: the text appended to the notes of `rin`, kept by
  // the journal once complete. REQUIRES: begun().
  ImportResult runOne(paf::Rin rin, paf::LineReader& text, ImportEvents& events);

  // Called whenever every run complete so far is on the disk: when a group
  // of individuals has ended, and at the end of the import.
  void onDurable(std::function<void()> listener) { onDurable_ = std::move(listener); }

  // The import is complete: every run reaches the files and the disk, the
  // undo record is put in place, the history says what the import did, and
  // the lock is given up.
  void finish();
  // The import ends short (a failure, a quit): the run in progress, if any,
  // is undone; the runs complete before it stay, with their undo record.
  void abort() noexcept;

 private:
  void startUndo();
  void setUndo(std::unique_ptr<paf::UndoRecorder> undo);
  void finishUndo() noexcept;
  void endHistoryEntry() noexcept;
  paf::ImportEntry historyEntry(Scope scope, paf::Rin firstRin, paf::Rin lastRin);
  CheckResult runCheck(CheckEvents& events, size_t chunkRecords, bool beginUndo);
  paf::TransactionOptions journalOptions();
  void leaveToRecovery() noexcept;

  std::string dir_;
  Mode mode_;
  Options options_;
  // The files as the note file check left them, when it gave up the lock.
  std::optional<std::array<paf::FileState, 2>> afterCheck_;
  std::optional<paf::DatabaseLock> lock_;
  std::unique_ptr<paf::WriteOverlay> overlay_;
  std::unique_ptr<paf::UndoRecorder> undo_;
  // What the job's files report their writes to: undo_ and overlay_.
  paf::FileObservers observers_;
  std::unique_ptr<paf::Transaction> journal_;
  std::unique_ptr<paf::RecordFile> individuals_;
  std::unique_ptr<paf::RecordFile> notes_;
  std::unique_ptr<paf::Database> db_;
  std::function<void()> onDurable_;
  bool begun_ = false;
  bool ended_ = false;
  Description description_;
  // The import's entry in the history, and what its runs added.
  uint32_t historyNumber_ = 0;
  long received_ = 0;
  long linesAdded_ = 0;
  std::vector<long> rinsReceived_;
  bool journalLeft_ = false;  // a journal that could not be rolled back is on the disk
  // Runs made on the files database() opened last.
  long runsOnOpenFiles_ = 0;
  // Individual records read ahead at once, in bytes.
  static constexpr size_t kIndividualsReadAhead = 64 * 1024;
};

}  // namespace importer
