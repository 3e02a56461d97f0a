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
    // individuals (journal.h). A list is taken in the order of its RINs, so
    // that recovery's "RINs m to n are as before" holds for it too.
    journal_ = std::make_unique<paf::Transaction>(dir_,
                                                  scope == Scope::OneIndividual
                                                      ? paf::Transaction::Scope::OneIndividual
                                                      : paf::Transaction::Scope::AllIndividuals,
                                                  firstRin, lastRin);
    try {
      // Named in the history, and the undo record begun, before the first
      // write: an import ended by a signal or a crash is listed for what it
      // was, and can be undone.
      historyNumber_ = paf::beginImportEntry(dir_, historyEntry(scope, firstRin, lastRin));
      undo_->begin();
      if (options_.undoFromSignal) undo_->armSignalFinish();
    } catch (...) {
      journal_->rollback();
      journal_.reset();
      endHistoryEntry();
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
  // The line that ends a run at the limit is read, not added.
  const long added = result.linesRead - (result.end == RunEnd::LineLimit ? 1 : 0);
  if (added > 0) {
    ++received_;
    linesAdded_ += added;
    rinsReceived_.push_back(static_cast<long>(rin));
  }
  return result;
}

paf::ImportEntry ImportJob::historyEntry(Scope scope, paf::Rin firstRin, paf::Rin lastRin) {
  using Entry = paf::ImportEntry;
  Entry e;
  e.how = description_.how;
  e.list = description_.list;
  for (const Description::Text& t : description_.texts) {
    try {
      e.texts.push_back(paf::textFileInfo(t.path, t.name));
    } catch (const paf::Failure&) {
      e.texts.push_back({t.name, 0, 0});  // the import says why it cannot read it
    }
  }
  switch (scope) {
    case Scope::OneIndividual:
      e.target = Entry::Target::One;
      e.rin = static_cast<long>(firstRin);
      e.targets = 1;
      e.name = description_.targetName;
      break;
    case Scope::List:
      e.target = Entry::Target::List;
      e.targets = description_.targets;
      break;
    case Scope::AllIndividuals:
      e.target = Entry::Target::All;
      e.targets = static_cast<long>(lastRin - firstRin + 1);
      break;
  }
  return e;
}

void ImportJob::finish() {
  if (ended_) return;
  ended_ = true;
  if (journal_) {
    journal_->commit();
    journal_.reset();
  }
  finishUndo();
  endHistoryEntry();
  lock_.reset();
}

void ImportJob::endHistoryEntry() noexcept {
  if (historyNumber_ == 0) return;
  paf::endImportEntry(dir_, historyNumber_, received_, linesAdded_, rinsReceived_);
  historyNumber_ = 0;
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
  endHistoryEntry();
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
