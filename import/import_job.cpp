#include "import/import_job.h"

#include <malloc.h>

#include "paf/io_hooks.h"
#include "paf/notes.h"

namespace importer {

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
  if (!write && !overlay_) {
    overlay_ = std::make_unique<paf::WriteOverlay>();
    observers_.overlay = overlay_.get();
  }
  return recovery;
}

CheckResult ImportJob::checkNotes(CheckEvents& events, size_t chunkRecords) {
  const bool lockedBefore = locked();
  lock();
  // When the import follows under the same lock, its undo record is begun
  // before the check writes, and covers the check however the job ends.
  const CheckResult result = runCheck(events, chunkRecords, lockedBefore);
  if (!lockedBefore) {
    // Other programs may write the files until the import begins.
    if (mode_ == Mode::Write) afterCheck_ = paf::undoFileStates(dir_);
    lock_.reset();
  }
  return result;
}

CheckResult ImportJob::runCheck(CheckEvents& events, size_t chunkRecords, bool beginUndo) {
  // The undo of the import to come takes back the check's tidying too.
  if (mode_ == Mode::Write && !begun_) {
    setUndo(std::make_unique<paf::UndoRecorder>(dir_));
    if (beginUndo) undo_->begin();
  }
  // Opened under PAF's own spelling of the name: a missing file is created so.
  paf::RecordFile notes(paf::databasePath(dir_, paf::PafFile::Notes, paf::Spelling::Paf), paf::kNoteHalfSize,
                        paf::RecordFile::Access::ReadWrite, &observers_);
  paf::Database db(dir_, {.notes = &notes}, paf::Database::Access::ReadWrite, &observers_);
  const CheckResult result = checkNoteFile(db, events, chunkRecords);
  notes.close();
  return result;
}

paf::Database& ImportJob::database() {
  if (!db_) {
    db_ = std::make_unique<paf::Database>(dir_, paf::Database::HeldFiles{}, paf::Database::Access::ReadWrite,
                                          &observers_);
    runsOnOpenFiles_ = 0;
  }
  return *db_;
}

void ImportJob::closeFiles() {
  if (!db_) return;
  db_->close();
  db_.reset();
}

void ImportJob::startUndo() {
  if (mode_ == Mode::Write && !undo_) setUndo(std::make_unique<paf::UndoRecorder>(dir_));
}

// The recorder that the files' writes go to from now on.
void ImportJob::setUndo(std::unique_ptr<paf::UndoRecorder> undo) {
  undo_ = std::move(undo);
  observers_.undo = undo_.get();
}

paf::TransactionOptions ImportJob::journalOptions() {
  paf::TransactionOptions options;
  // A test may give its own group size.
  if (paf::IoHooks* hooks = paf::ioHooks()) {
    if (hooks->individualsPerGroup > 0) options.individualsPerGroup = hooks->individualsPerGroup;
    options.holdAppends = !hooks->appendsAtOnce;
  }
  // The old bytes under a group's writes are on the disk before the group's
  // seal lets them be made; the undo record is in place before the journal
  // goes, so that no end of the import leaves it behind.
  options.beforeSeal = [this] {
    if (undo_) undo_->makeDurable();
  };
  options.beforeRemoving = [this] {
    if (!undo_) return;
    undo_->finish();
    setUndo(nullptr);
  };
  options.afterGroup = [this] {
    if (onDurable_) onDurable_();
  };
  return options;
}

void ImportJob::begin(Scope scope, paf::Rin firstRin, paf::Rin lastRin) {
  lock();
  if (afterCheck_ && paf::undoFileStates(dir_) != *afterCheck_) {
    // Written by another program since the check: its writes are not this
    // import's to undo. The files are tidied again where they need it.
    CheckEvents quiet;
    // What the database's files knew of the bytes is old: they are opened
    // again when next asked for.
    if (db_) db_->close();
    runCheck(quiet, kNoteCheckChunkRecords, false);
  }
  afterCheck_.reset();
  ::malloc_trim(0);
  startUndo();
  if (mode_ == Mode::Write) {
    // The journal is made once for the whole import; each individual is a
    // checkpoint of it, and the disk is flushed once per group of
    // individuals (paf/journal.h). A list is taken in the order of its RINs,
    // so that recovery's "RINs m to n are as before" holds for it too.
    journal_ = std::make_unique<paf::Transaction>(dir_,
                                                  scope == Scope::OneIndividual
                                                      ? paf::Transaction::Scope::OneIndividual
                                                      : paf::Transaction::Scope::AllIndividuals,
                                                  firstRin, lastRin, journalOptions());
    try {
      // Named in the history, and the undo record on the disk, before the
      // first write: an import ended by a signal or a crash is listed for
      // what it was, and can be undone.
      historyNumber_ = paf::beginImportEntry(dir_, historyEntry(scope, firstRin, lastRin));
      undo_->makeDurable();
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
    // Files that stay open from one individual to the next (the command
    // line) are read in order: the individual records in large pieces; and
    // the note records, read all over the file, from an image of it.
    if (runsOnOpenFiles_++ > 0) {
      db.individuals().readAhead(kIndividualsReadAhead);
      db.notes().keepImage();
    }
  }
  ImportResult result;
  try {
    result = appendTextToNotes(db, text, rin, events, journal_.get());
  } catch (...) {
    // The engine has rolled the journal back; the individuals before the
    // failure keep their text, and the import can be undone as far as it
    // got. A journal that could not be rolled back is left to recovery,
    // with the undo record in progress.
    if (journal_ && !journal_->removed()) journalLeft_ = true;
    journal_.reset();
    throw;
  }
  if (journal_) journal_->checkpoint(rin);
  const long added = result.linesAdded();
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
    try {
      journal_->commit();  // puts the undo record in place
    } catch (...) {
      leaveToRecovery();
      throw;
    }
    journal_.reset();
  }
  finishUndo();
  endHistoryEntry();
  lock_.reset();
  if (onDurable_) onDurable_();
}

void ImportJob::endHistoryEntry() noexcept {
  if (historyNumber_ == 0) return;
  paf::endImportEntry(dir_, historyNumber_, received_, linesAdded_, rinsReceived_);
  historyNumber_ = 0;
}

void ImportJob::abort() noexcept {
  if (ended_) return;
  ended_ = true;
  // A check that no import followed leaves no undo record, unless the
  // import was to follow it under the same lock.
  if (!begun_ && !(undo_ && undo_->begun())) setUndo(nullptr);
  if (journal_) {
    try {
      journal_->rollback();  // the runs complete before stay, with their undo record
    } catch (...) {
      journalLeft_ = true;
    }
    journal_.reset();
  }
  if (journalLeft_) {
    leaveToRecovery();  // the history's entry stays begun: the import did not finish
  } else {
    finishUndo();
    endHistoryEntry();
  }
  lock_.reset();
  if (onDurable_) onDurable_();
}

// The journal is still on the disk: recovery finishes it and the undo
// record in progress when the database is next opened.
void ImportJob::leaveToRecovery() noexcept {
  journal_.reset();
  if (undo_) undo_->leaveForRecovery();
  setUndo(nullptr);
}

void ImportJob::finishUndo() noexcept {
  if (!undo_) return;
  try {
    undo_->finish();
  } catch (...) {
    // No new undo record: the record of the import before stays, and an
    // undo refuses it, since the files have changed.
  }
  setUndo(nullptr);
}

}  // namespace importer
