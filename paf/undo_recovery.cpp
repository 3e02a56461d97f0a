#include "paf/undo_recovery.h"

#include <strings.h>

namespace paf {

namespace {

// The file of the undo record that a journal's file name is: 0 for
// INDIV2.DAT, 1 for NOTES2.DAT, -1 for any other.
int undoFileOf(const std::string& name) {
  if (::strcasecmp(name.c_str(), "INDIV2.DAT") == 0) return 0;
  if (::strcasecmp(name.c_str(), "NOTES2.DAT") == 0) return 1;
  return -1;
}

}  // namespace

void UndoRecordRecovery::beforeWriting(bool sealed, const std::vector<FileRange>& overOldBytes) {
  if (outcome_.scope == Transaction::Scope::Undo) return;
  record_ = UndoRecorder::resume(dir_);
  if (!record_) return;
  // A sealed group's old bytes were made durable with the record before the
  // seal; an open group's are still in the files, until recovery writes.
  if (!sealed)
    for (const FileRange& range : overOldBytes)
      if (int file = undoFileOf(range.file); file >= 0)
        record_->saveFromFile(file, range.offset, range.length);
  record_->makeDurable();
}

void UndoRecordRecovery::beforeRemovingJournal(const std::vector<FileLength>&) {
  if (outcome_.scope == Transaction::Scope::Undo) {
    // The import that the undo took back is no longer there to undo.
    if (outcome_.outcome == Recovery::Outcome::Completed) removeUndoRecord(dir_);
    return;
  }
  if (record_) record_->finish();
  record_.reset();
}

Recovery recoverDatabase(std::string_view dbDir) {
  UndoRecordRecovery undo(dbDir);
  Recovery recovery = recoverJournal(dbDir, &undo);
  if (recovery.outcome != Recovery::Outcome::InUse)
    recovery.removedUnfinishedUndo = removeUnfinishedUndoRecord(dbDir);
  return recovery;
}

}  // namespace paf
