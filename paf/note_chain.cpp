/*
 * Follows linked note records from a starting link and returns the reason for stopping as a value,
 * which chainDamageText puts into words. The membership of one chain is cleared when the next
 * begins, while the table of owners lasts as long as the walker. chainToExtend gathers the members
 * through a callback and turns damage into an exception.
 */
#include "paf/note_chain.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace paf {

std::string chainDamageText(const ChainEnd& end) {
  const std::string record = "note record " + std::to_string(end.record);
  const std::string from = end.from == 0 ? "the note link" : "note record " + std::to_string(end.from);
  switch (end.kind) {
    case ChainEnd::Kind::NoNotes:
    case ChainEnd::Kind::Complete:
      return "";
    case ChainEnd::Kind::BadLink:
      return from + " holds " + std::to_string(end.link) + ", not a note record number (1 to 32767)";
    case ChainEnd::Kind::Loop:
      return "the notes loop: " + from + " links back to " + record;
    case ChainEnd::Kind::Shared:
      return record + " is also in the notes of RIN " + std::to_string(end.owner);
    case ChainEnd::Kind::BeyondEnd:
      return record + " lies beyond the end of NOTES2.DAT" +
             (end.lastInFile < 0 ? std::string(", which holds no note records")
                                 : ", whose last note record is " + std::to_string(end.lastInFile));
  }
  return "";
}

std::string aboveHighestText(int record, long highestNoteRecord) {
  return "note record " + std::to_string(record) + " lies above the highest note record, " +
         std::to_string(highestNoteRecord) + ", that the NOTES2.DAT header names";
}

// The length is rounded up, so a partly present record counts, and 1 is taken off because
// numbering starts at 0: 600 bytes in records of 256 give 3 - 1 = 2. The cast comes before the
// subtraction so that an empty file gives -1.
ChainWalker::ChainWalker(RecordFile& notes, Sharing sharing)
    : notes_(notes),
      sharing_(sharing),
      lastRecord_(static_cast<int64_t>((notes.length() + kNoteRecordSize - 1) / kNoteRecordSize) - 1) {
  // Indexed directly by note record number; 0 marks a free record, which is why owners start at 1.
  if (sharing_ == Sharing::Report) ownerOf_.assign(kMaxNoteRecord + 1, 0);
}

bool ChainWalker::inWalk(int q) const {
  // With exactly 16 members the list is still complete and the bits are not yet filled, so the
  // test is "above", not "at least".
  if (walked_ > kShortWalk) return inWalk_->test(static_cast<size_t>(q));
  return std::find(firstMembers_.begin(), firstMembers_.begin() + static_cast<std::ptrdiff_t>(walked_), q) !=
         firstMembers_.begin() + static_cast<std::ptrdiff_t>(walked_);
}

void ChainWalker::addToWalk(int q) {
  if (walked_ < kShortWalk) {
    firstMembers_[walked_++] = q;
    return;
  }
  // The 17th member moves the walk to the bits: the 16 listed ones are copied first, or a link
  // back to one of them would go unnoticed.
  if (walked_ == kShortWalk) {
    if (!inWalk_) inWalk_ = std::make_unique<std::bitset<kMaxNoteRecord + 1>>();
    for (int member : firstMembers_) inWalk_->set(static_cast<size_t>(member));
    inWalkUsed_ = true;
  }
  inWalk_->set(static_cast<size_t>(q));
  ++walked_;
}

ChainEnd ChainWalker::walk(int noteLink, const std::function<void(const ChainMember&)>& visit, int owner) {
  ChainEnd end;
  end.lastInFile = lastRecord_;
  if (noteLink == 0) return end;
  walked_ = 0;
  // Clearing at the start also covers a walk that an exception from visit or a read cut short.
  // Short walks skip the cost of clearing the whole table.
  if (inWalkUsed_) inWalk_->reset();
  inWalkUsed_ = false;
  std::array<uint8_t, kNoteRecordSize> bytes{};
  // Links are 16-bit signed values, so every q that passes the first test
  // indexes the tables; each member is read once.
  for (int q = noteLink;;) {
    if (q <= 0) {
      end.kind = ChainEnd::Kind::BadLink;
      end.link = q;
      return end;
    }
    end.record = q;
    const auto at = static_cast<size_t>(q);
    // Must come before the Shared test: with Report, members of this walk are already in ownerOf_,
    // so a loop would appear as sharing with its own owner. For links 3, 5, 3 the walk ends with
    // from 5 and record 3.
    if (inWalk(q)) {
      end.kind = ChainEnd::Kind::Loop;
      return end;
    }
    if (sharing_ == Sharing::Report && ownerOf_[at] != 0) {
      end.kind = ChainEnd::Kind::Shared;
      end.owner = ownerOf_[at];
      return end;
    }
    if (q > lastRecord_) {
      end.kind = ChainEnd::Kind::BeyondEnd;
      return end;
    }
    addToWalk(q);
    // The claim stays even if this walk later ends in damage, so a later walk reaching the record
    // ends as Shared.
    if (sharing_ == Sharing::Report) ownerOf_[at] = owner;
    ChainMember member;
    member.record = q;
    notes_.readRecords(noteHalfRecord(q, Half::First), 2, bytes);
    std::copy_n(bytes.begin(), kNoteHalfSize, member.first.begin());
    std::copy_n(bytes.begin() + kNoteHalfSize, kNoteHalfSize, member.second.begin());
    visit(member);
    const int next = nextNoteRecordOf(member.first);
    // Tested here because 0 ends a chain properly only after a member; at the top of the loop it
    // would be a BadLink.
    if (next == 0) {
      end.kind = ChainEnd::Kind::Complete;
      return end;
    }
    end.from = q;
    q = next;
  }
}

namespace {

// What a walk of chainToExtend works on, reached through one pointer so that
// the function that visits each member needs no memory of its own.
struct ExtendWalk {
  RecordFile& notes;
  long highestNoteRecord;
  const std::function<void(const ChainMember&)>& visit;
  NoteChain chain;

  Failure damaged(const std::string& why) const {
    return Failure(Operation::ReadRecord, Category::Damaged, notes.path(), 0, why);
  }
};

}  // namespace

NoteChain chainToExtend(RecordFile& notes, int noteLink, long highestNoteRecord,
                        const std::function<void(const ChainMember&)>& visit) {
  ExtendWalk w{notes, highestNoteRecord, visit, {}};
  ChainWalker walker(notes);
  ChainEnd end = walker.walk(noteLink, [walk = &w](const ChainMember& m) {
    // Records above the header are handed out again as new ones.
    if (m.record > walk->highestNoteRecord)
      throw walk->damaged(aboveHighestText(m.record, walk->highestNoteRecord));
    walk->chain.records.push_back(m.record);
    // Overwritten by each member, so the last one's half remains.
    walk->chain.lastFirst = m.first;
    if (walk->visit) walk->visit(m);
  });
  if (end.damaged()) throw w.damaged(chainDamageText(end));
  return std::move(w.chain);
}

}  // namespace paf
