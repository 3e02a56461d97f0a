/*
 * Follows one individual's chain of note records from link to link, handing both halves of each
 * member to the caller until a link is 0 or cannot be followed. The tables of taken records
 * outlive a single walk, so the same walker must serve all individuals if sharing between them is
 * to be found.
 */
#include "tools/notescan/chain_walk.h"

namespace notescan {

ChainWalker::ChainWalker(paf::RecordFile& notes, Sharing sharing)
    : notes_(notes),
      sharing_(sharing),
      lastRecord_(static_cast<int64_t>((notes.length() + paf::kNoteRecordSize - 1) / paf::kNoteRecordSize) -
                  1),
      takenInWalk_(paf::kMaxNoteRecord + 1, 0),
      takenFor_(paf::kMaxNoteRecord + 1, 0) {}

ChainEnd ChainWalker::walk(int rin, int noteLink, const std::function<void(const ChainMember&)>& visit) {
  ChainEnd end;
  if (noteLink == 0) return end;
  const uint32_t walk = ++walks_;
  int from = 0;
  // Links are 16-bit signed values, so every q that passes the first test
  // indexes the tables; each record is read at most once per walk.
  for (int q = noteLink;;) {
    end.from = from;
    if (q <= 0) {
      end.kind = ChainEnd::Kind::BadLink;
      end.link = q;
      return end;
    }
    end.record = q;
    const auto at = static_cast<size_t>(q);
    if (takenInWalk_[at] == walk) {
      end.kind = ChainEnd::Kind::Loop;
      return end;
    }
    // Tested after the loop case, since a record of the current walk is non-zero here as well and
    // would otherwise be called shared.
    if (takenInWalk_[at] != 0 && sharing_ == Sharing::Report) {
      end.kind = ChainEnd::Kind::Shared;
      end.owner = takenFor_[at];
      return end;
    }
    // Leaves before the record is marked, so a second chain naming it also ends as BeyondEnd.
    if (q > lastRecord_) {
      end.kind = ChainEnd::Kind::BeyondEnd;
      return end;
    }
    takenInWalk_[at] = walk;
    takenFor_[at] = rin;
    ChainMember member;
    member.record = q;
    member.first = paf::readNoteHalf(notes_, q, paf::Half::First);
    member.second = paf::readNoteHalf(notes_, q, paf::Half::Second);
    visit(member);
    int next = paf::nextNoteRecordOf(member.first);
    if (next == 0) {
      end.kind = ChainEnd::Kind::Complete;
      return end;
    }
    from = q;
    q = next;
  }
}

}  // namespace notescan
