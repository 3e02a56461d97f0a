#pragma once
// Walks note chains of NOTES2.DAT read-only, whatever their links hold: a
// walk ends at a record named twice, at a link that cannot name a note
// record and at a record beyond the end of the file, so that it always ends.

#include <cstdint>
#include <functional>
#include <vector>

#include "paf/file_access.h"
#include "paf/notes.h"

namespace notescan {

// One note record of a chain, both halves as stored.
struct ChainMember {
  int record = 0;
  paf::NoteHalf first{};
  paf::NoteHalf second{};
};

// How a walk ended. `from` is the member whose nextNoteRecord led to the
// end, 0 when it was the individual's noteLink itself.
struct ChainEnd {
  enum class Kind {
    NoNotes,    // noteLink 0
    Complete,   // a member whose nextNoteRecord is 0
    BadLink,    // `link`, where a record was expected, is 0 or below
    Loop,       // `record` is already a member of this chain
    Shared,     // `record` was walked before as part of the notes of `owner`
    BeyondEnd,  // `record` lies beyond the end of NOTES2.DAT
  };
  Kind kind = Kind::NoNotes;
  int record = 0;
  int from = 0;
  int link = 0;
  int owner = 0;
};

class ChainWalker {
 public:
  enum class Sharing {
    Report,  // a record that an earlier walk took ends the walk as Shared
    Follow,  // every walk is on its own; records may be walked again
  };

  // `notes` is NOTES2.DAT opened with 128-byte records.
  ChainWalker(paf::RecordFile& notes, Sharing sharing);

  // Walks the chain of `rin` that begins at noteLink, calling `visit` for
  // each member in chain order; the records that end a walk (a repeated,
  // shared or out-of-file record) are not visited. Read failures are raised.
  ChainEnd walk(int rin, int noteLink, const std::function<void(const ChainMember&)>& visit);

  // The last note record of which the file holds at least one byte, -1 when
  // the file is empty or missing.
  int64_t lastRecordInFile() const { return lastRecord_; }

 private:
  paf::RecordFile& notes_;
  Sharing sharing_;
  int64_t lastRecord_;
  // By note record: the walk that took it last (walks are numbered from 1;
  // 0 for none), and the rin of that walk.
  std::vector<uint32_t> takenInWalk_;
  std::vector<int> takenFor_;
  uint32_t walks_ = 0;
};

}  // namespace notescan
