#pragma once
// Walking the note chains of NOTES2.DAT read-only, whatever their links hold.
// A walk ends at a link that cannot name a note record, at a record that its
// chain named before and at a record that lies wholly beyond the end of the
// file, so that it always ends; how it ended is returned as a value that the
// import and notescan each turn into their own words.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paf/file_access.h"
#include "paf/notes.h"

namespace paf {

// One note record of a chain, both halves as stored.
struct ChainMember {
  int record = 0;
  NoteHalf first{};
  NoteHalf second{};
};

// How a walk ended. `from` is the member whose nextNoteRecord led to the
// end, 0 when it was the noteLink itself.
struct ChainEnd {
  enum class Kind {
    NoNotes,    // noteLink 0
    Complete,   // a member whose nextNoteRecord is 0
    BadLink,    // `link`, where a record was expected, is 0 or below
    Loop,       // `record` is already a member of this chain
    Shared,     // `record` was walked before as part of the notes of `owner`
    BeyondEnd,  // `record` lies wholly beyond the end of NOTES2.DAT
  };
  Kind kind = Kind::NoNotes;
  int record = 0;
  int from = 0;
  int link = 0;
  int owner = 0;
  int64_t lastInFile = -1;  // BeyondEnd: the file's last note record, -1 for none

  // The chain could not be followed to a member whose nextNoteRecord is 0.
  bool damaged() const { return kind != Kind::NoNotes && kind != Kind::Complete; }
};

// What ended a damaged walk, as a clause: "the notes loop: note record 2
// links back to note record 1". Empty when the walk was not damaged.
std::string chainDamageText(const ChainEnd& end);
// "note record 9 lies above the highest note record, 6, that the NOTES2.DAT
// header names": a member that new note records would overwrite.
std::string aboveHighestText(int record, long highestNoteRecord);

class ChainWalker {
 public:
  enum class Sharing {
    Follow,  // every walk is on its own; records may be walked again
    Report,  // a record that an earlier walk took ends the walk as Shared
  };

  // `notes` is NOTES2.DAT opened with 128-byte records; its length is taken
  // now, so nothing may write it while the walker is used.
  explicit ChainWalker(RecordFile& notes, Sharing sharing = Sharing::Follow);

  // Walks the chain that begins at noteLink, calling `visit` for each member
  // in chain order; a record that ends a walk (repeated, shared or beyond the
  // file) is not read. `owner` names the walk for Sharing::Report (the RIN;
  // 1 and up). Each member is read in one transfer; read failures are raised.
  ChainEnd walk(int noteLink, const std::function<void(const ChainMember&)>& visit, int owner = 0);

  // The last note record of which the file holds at least one byte, -1 when
  // the file is empty or missing.
  int64_t lastRecordInFile() const { return lastRecord_; }

 private:
  // Whether q is a member of the walk under way; makes it one.
  bool inWalk(int q) const;
  void addToWalk(int q);

  // The members of the walk under way: a short walk is a list of them, a
  // longer one a bit for each note record, made when first needed.
  static constexpr size_t kShortWalk = 16;
  RecordFile& notes_;
  Sharing sharing_;
  int64_t lastRecord_;
  std::array<int, kShortWalk> firstMembers_{};
  size_t walked_ = 0;
  std::unique_ptr<std::bitset<kMaxNoteRecord + 1>> inWalk_;
  bool inWalkUsed_ = false;   // inWalk_ holds members of a walk
  std::vector<int> ownerOf_;  // Report: by note record, the owner that took it, 0 none
};

// The chain that an import extends: its members in chain order and the first
// half of the last one as read.
struct NoteChain {
  std::vector<int> records;  // empty for noteLink 0
  NoteHalf lastFirst{};
};

// Walks the chain of noteLink read-only. A damaged walk, or a member above
// highestNoteRecord (which a new note record would overwrite), is a
// Failure(ReadRecord, Damaged) naming NOTES2.DAT and saying what was found.
// `visit`, when given, sees each member as read, before the walk is known to
// be sound.
NoteChain chainToExtend(RecordFile& notes, int noteLink, long highestNoteRecord,
                        const std::function<void(const ChainMember&)>& visit = nullptr);

}  // namespace paf
