#pragma once
// Recovery of the journal that an import left in the database directory
// (paf/journal.h): it finishes every individual whose run is complete in the
// journal and cuts off what the others appended, and does so only when every
// file's length is one the import can have left and every region it would
// write holds the bytes it held before the group (or, in a sealed group,
// those or its new ones). Anything else, or a file that is no journal, is
// kept aside under another name and nothing is changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "paf/journal.h"

namespace paf {

// What recovery found and did.
struct Recovery {
  enum class Outcome {
    Nothing,    // no journal, or one whose import had changed nothing: removed
    Undone,     // the runs not complete were undone; those complete were finished
    Completed,  // every run of the import was complete: it was finished
    KeptAside,  // not a journal, or not one of these files: kept, nothing changed
    InUse,      // the journal of an import in progress in another program
  };
  Outcome outcome = Outcome::Nothing;
  Transaction::Scope scope = Transaction::Scope::OneIndividual;
  long firstRinUndone = 0;   // Undone: the first RIN whose import is undone
  long lastRin = 0;          // the import's last RIN
  std::string keptAs;        // KeptAside: the journal's new name in the directory
  std::string reason;        // KeptAside: why
  bool notAJournal = false;  // KeptAside: the file is no journal at all
  // The record of an import's undo that no import or recovery could finish
  // any more (paf/undo.h) was removed.
  bool removedUnfinishedUndo = false;
};

// Bytes of a file in the database directory.
struct FileRange {
  std::string file;  // the name in the directory
  uint64_t offset = 0;
  uint64_t length = 0;
  friend bool operator==(const FileRange&, const FileRange&) = default;
};

struct FileLength {
  std::string file;
  uint64_t length = 0;
  friend bool operator==(const FileLength&, const FileLength&) = default;
};

// Told what recovery of a journal that fits does, so that the bytes it
// replaces can be saved first. Either call may throw paf::Failure: the
// journal then stays as it is for a later recovery.
class RecoveryObserver {
 public:
  virtual ~RecoveryObserver() = default;
  // What recovery will do, once it has proved that the journal fits; called
  // before beforeWriting.
  virtual void decided(const Recovery& outcome) { (void)outcome; }
  // Recovery has decided what it will write, and has written nothing yet.
  // `sealed`: the journal was sealed when recovery began (its writes may
  // already be on the files). For a group that was open, `overOldBytes` lists
  // every range it will write over bytes the files held before the group.
  virtual void beforeWriting(bool sealed, const std::vector<FileRange>& overOldBytes) = 0;
  // The files are written and flushed; the journal is not yet removed.
  virtual void beforeRemovingJournal(const std::vector<FileLength>& lengths) = 0;
};

// Recovers the journal that an import left in dbDir, if any. A journal that
// cannot be finished or rolled back for a failing file operation is a
// failure (and stays, for a later attempt).
Recovery recoverJournal(std::string_view dbDir, RecoveryObserver* observer = nullptr);

// What the journal in dbDir is, without changing anything: Nothing (no
// journal), Undone (the journal of an unfinished import, with its RINs),
// KeptAside (a file of that name that is no journal; keptAs stays empty), or
// InUse.
Recovery inspectJournal(std::string_view dbDir);

}  // namespace paf
