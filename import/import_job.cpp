#include "import/import_job.h"

#include "paf/notes.h"

namespace import {

ImportJob::ImportJob(std::string_view dbDir, Mode mode, Options options)
    : dir_(dbDir), mode_(mode), options_(options) {}

ImportJob::~ImportJob() {
  if (begun_) abort();
  // Files first: they may be under the journal or the overlay.
  db_.reset();
}

paf::Recovery ImportJob::lock(bool recover) {
  paf::Recovery recovery;
  if (lock_) return recovery;
  const bool write = mode_ == Mode::Write;
  lock_.emplace(dir_, write ? paf::DatabaseLock::Mode::Exclusive : paf::DatabaseLock::Mode::Shared);
  if (write && recover) recovery = paf::Database::prepareForWriting(dir_);
  // A dry run keeps every write in memory, from the first file opened on.
  if (!write && !overlay_) overlay_ = std::make_unique<paf::WriteOverlay>();
  return recovery;
}

CheckResult ImportJob::checkNotes(CheckEvents& events, size_t chunkRecords) {
  const bool lockedBefore = locked();
  lock();
  CheckResult result = runCheck(events, chunkRecords);
  if (!lockedBefore) {
    // Other programs may write the files until the import begins.
    if (mode_ == Mode::Write) afterCheck_ = paf::undoFileStates(dir_);
    lock_.reset();
  }
  return result;
}

CheckResult ImportJob::runCheck(CheckEvents& events, size_t chunkRecords) {
  // The undo of the import to come takes back the check's tidying too.
  if (mode_ == Mode::Write && !begun_) {
    undo_.reset();
    undo_ = std::make_unique<paf::UndoRecorder>(dir_);
  }
  // Opened under PAF's own spelling of the name: a missing file is created so.
  paf::RecordFile notes(paf::databasePath(dir_, paf::PafFile::Notes, paf::Spelling::Paf), paf::kNoteHalfSize);
  paf::Database db(dir_, {.notes = &notes});
  CheckResult result = checkNoteFile(db, events, chunkRecords);
  notes.close();
  return result;
}

paf::Database& ImportJob::database() {
  if (!db_) db_ = std::make_unique<paf::Database>(dir_, paf::Database::HeldFiles{});
  return *db_;
}

void ImportJob::closeFiles() {
  if (!db_) return;
  db_->close();
  db_.reset();
}

void ImportJob::startUndo() {
  if (mode_ == Mode::Write && !undo_) undo_ = std::make_unique<paf::UndoRecorder>(dir_);
}

void ImportJob::begin(Scope scope, paf::Rin firstRin, paf::Rin lastRin) {
  lock();
  if (afterCheck_ && paf::undoFileStates(dir_) != *afterCheck_) {
    // Written by another program since the check: its writes are not this
    // import's to undo. The files are tidied again where they need it.
    CheckEvents quiet;
    closeFiles();
    runCheck(quiet, kNoteCheckChunkRecords);
  }
  afterCheck_.reset();
  startUndo();
  if (mode_ == Mode::Write) {
    // The journal is made once for the whole import; each individual is a
    // checkpoint of it, and the disk is flushed once per group of
    // individuals (journal.h).
    journal_ = std::make_unique<paf::Transaction>(dir_,
                                                  scope == Scope::AllIndividuals
                                                      ? paf::Transaction::Scope::AllIndividuals
                                                      : paf::Transaction::Scope::OneIndividual,
                                                  firstRin, lastRin);
    try {
      // On the disk before the first write that it undoes.
      undo_->begin();
      if (options_.undoFromSignal) undo_->armSignalFinish();
    } catch (...) {
      journal_->rollback();
      journal_.reset();
      throw;
    }
  }
  begun_ = true;
}

ImportResult ImportJob::runOne(paf::Rin rin, paf::LineReader& text, ImportEvents& events) {
  paf::Database& db = database();
  if (mode_ == Mode::Write) {
    // One individual after another, the same few records are read and
    // written again (the header, a record just written): kept in memory. A
    // write that would leave its bytes as they are is not made.
    db.individuals().keepRecentRecords();
    db.notes().keepRecentRecords();
  }
  ImportResult result;
  try {
    result = appendTextToNotes(db, text, rin, events, journal_.get());
  } catch (...) {
    // The engine has rolled the journal back; the individuals before the
    // failure keep their text, and the import can be undone as far as it got.
    journal_.reset();
    throw;
  }
  if (journal_) journal_->checkpoint(rin);
  return result;
}

void ImportJob::finish() {
  if (ended_) return;
  ended_ = true;
  if (journal_) {
    journal_->commit();
    journal_.reset();
  }
  finishUndo();
  lock_.reset();
}

void ImportJob::abort() noexcept {
  if (ended_) return;
  ended_ = true;
  // A check that no import followed leaves no undo record.
  if (!begun_) undo_.reset();
  if (journal_) {
    try {
      journal_->rollback();
    } catch (...) {
      // Left on disk; recovered when the database is next opened.
    }
    journal_.reset();
  }
  finishUndo();
  lock_.reset();
}

void ImportJob::finishUndo() noexcept {
  if (!undo_) return;
  try {
    undo_->finish();
  } catch (...) {
    // No new undo record: the record of the import before stays, and an
    // undo refuses it, since the files have changed.
  }
  undo_.reset();
}

}  // namespace import
