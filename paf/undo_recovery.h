#pragma once
// The undo record of an import whose journal recovery finishes: resumed from
// what the import left of it on the disk, completed with the bytes that
// recovery itself writes over, and put in place before the journal goes, so
// that an import ended by a crash, a kill or a power cut can be undone like
// any other. Recovery of an undo that was complete removes the undo record
// it took back.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paf/recovery.h"
#include "paf/undo.h"

namespace paf {

class UndoRecordRecovery : public RecoveryObserver {
 public:
  explicit UndoRecordRecovery(std::string_view dbDir) : dir_(dbDir) {}
  void decided(const Recovery& outcome) override { outcome_ = outcome; }
  void beforeWriting(bool sealed, const std::vector<FileRange>& overOldBytes) override;
  void beforeRemovingJournal(const std::vector<FileLength>& lengths) override;

 private:
  std::string dir_;
  Recovery outcome_;
  std::unique_ptr<UndoRecorder> record_;
};

// What a writer does before it reads a database: recovers the journal that a
// process left in `dbDir` when it died, with the undo record of its import,
// and removes an undo record in progress that nothing can finish any more.
// REQUIRES: the database locked alone.
Recovery recoverDatabase(std::string_view dbDir);

}  // namespace paf
