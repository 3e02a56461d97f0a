#include "import/engine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "import/line_filter.h"
#include "import/line_limit.h"
#include "paf/coding.h"
#include "paf/note_chain.h"
#include "paf/notes.h"

namespace importer {

using paf::Half;
using paf::kNoteHalfSize;
using paf::NoteHalf;

namespace {

// A line that does not fit behind the pending bytes is cut after this many
// characters; the test keeps pendingBytes within 255 bytes.
constexpr size_t kCutLength = paf::kNoteLineWidth;
constexpr size_t kMostPendingBeforeLine = 253;

// The bytes that wait to go to the target half, kept in the run itself. They
// never pass 255 (storeLine keeps a piece and the bytes before it within
// that), nor 129 when the old text ends a run; the room has the 2 of a link
// field more.
class PendingBytes {
 public:
  static constexpr size_t kRoom = 2 * kNoteHalfSize + 2;
  static_assert(kMostPendingBeforeLine + 2 <= kRoom);

  size_t size() const { return size_; }
  const uint8_t* data() const { return bytes_.data(); }
  void assign(std::span<const uint8_t> bytes) {
    size_ = 0;
    append(bytes);
  }
  void append(std::span<const uint8_t> bytes) { std::copy(bytes.begin(), bytes.end(), room(bytes.size())); }
  void push_back(uint8_t b) { *room(1) = b; }
  // Takes away the first n bytes and puts `nuls` NUL bytes before the rest.
  void replaceFront(size_t n, size_t nuls) {
    const size_t rest = size_ - n;
    if (nuls > kRoom - rest) tooMany();
    std::memmove(bytes_.data() + nuls, bytes_.data() + n, rest);
    std::fill_n(bytes_.data(), nuls, uint8_t{0});
    size_ = rest + nuls;
  }

 private:
  uint8_t* room(size_t n) {
    if (n > kRoom - size_) tooMany();
    uint8_t* at = bytes_.data() + size_;
    size_ += n;
    return at;
  }
  [[noreturn]] static void tooMany() {
    throw paf::Failure(paf::Operation::WriteRecord, paf::Category::Invalid, "", 0,
                       "more note bytes pending than a half and a line");
  }

  std::array<uint8_t, kRoom> bytes_;
  size_t size_ = 0;
};

// One run: the working values live as long as the run.
class NoteAppender {
 public:
  NoteAppender(paf::Database& db, paf::LineReader& text, paf::Rin rin, ImportEvents& events,
               paf::Transaction* journal)
      : indiv_(db.individuals()),
        notes_(db.notes()),
        text_(text),
        rin_(rin),
        events_(events),
        journal_(journal) {}

  ImportResult run() {
    ImportResult result;
    result.end = runToEnd();
    result.linesRead = linesRead_;
    result.existingLines = existingLineCount_;
    return result;
  }

 private:
  RunEnd runToEnd() {
    paf::IndividualRecord person = paf::readIndividual(indiv_, rin_);
    header_ = paf::readNoteHalf(notes_, 0, Half::First);
    highestInHeader_ = paf::readDecimal(highestField());
    firstNewRecord_ = static_cast<long>(paf::roundRecordNumber(highestInHeader_ + 1));
    if (firstNewRecord_ < 1)
      throw paf::Failure(paf::Operation::ReadRecord, paf::Category::Damaged, notes_.path(), 0,
                         "the first new note record would be " + std::to_string(firstNewRecord_));
    // Walked before anything is written: a damaged chain fails here. Every
    // record below the first new one may be in use. What the run reads now
    // and may write goes to the journal as read, in one piece with the first
    // entry a write needs: the first half of every member (each is tidied),
    // the last member's second half, the header, and the individual record
    // of a new chain.
    // The last member's second half is kept as read: nothing writes it
    // before the run tidies it.
    auto member = [this](const paf::ChainMember& m) {
      if (journal_) journal_->saveKnown(notes_, paf::noteHalfRecord(m.record, Half::First), m.first);
      lastSecond_ = m.second;
    };
    auto [chain, lastFirst] = paf::chainToExtend(notes_, person.noteLink(), firstNewRecord_ - 1, member);
    if (!chain.empty()) remember(chain.back(), lastFirst);
    if (journal_) {
      if (chain.empty()) journal_->saveKnown(indiv_, rin_ + 1, person.bytes);
      if (!chain.empty())
        journal_->saveKnown(notes_, paf::noteHalfRecord(chain.back(), Half::Second), lastSecond_);
      journal_->saveKnown(notes_, paf::noteHalfRecord(0, Half::First), header_);
    }

    if (chain.empty() && firstNewRecord_ > paf::kMaxNoteRecord) {
      // Not even a first record for a new chain: nothing is written.
      events_.noteFileFull();
      return RunEnd::NoteFileFull;
    }
    RunEnd end = findEndOfNotes(person, chain) ? appendLines() : RunEnd::NoteFileFull;
    if (end == RunEnd::NoteFileFull) events_.noteFileFull();
    writeBlock(true);
    finishNotes();
    return end;
  }

  // The record that follows targetRecord when the current one is complete.
  long nextRecord() const { return extendingLastRecord_ ? firstNewRecord_ : targetRecord_ + 1; }
  bool nextRecordAvailable() const { return nextRecord() <= paf::kMaxNoteRecord; }

  // Sets pendingBytes, targetRecord and targetHalf to the end of the notes.
  // Returns false when the old text fills the last half that a record number
  // allows, so that not even its terminating NUL has a place.
  bool findEndOfNotes(paf::IndividualRecord& person, const std::vector<int>& chain) {
    if (chain.empty()) {
      person.setNoteLink(static_cast<int>(firstNewRecord_));
      paf::writeIndividual(indiv_, rin_, person);
      pendingBytes_.assign(std::array<uint8_t, 2>{});  // the link field of the new record
      targetRecord_ = firstNewRecord_;
      targetHalf_ = Half::First;
      extendingLastRecord_ = false;
      existingLineCount_ = 0;
      return true;
    }

    paf::NoteLineCounter counter;
    auto countText = [&](const NoteHalf& half, Half h) {
      counter.add(std::span<const uint8_t>(half).subspan(paf::textStartOf(h)));
    };
    for (size_t i = 0; i < chain.size(); ++i) {
      countText(tidyFirstHalf(chain[i]), Half::First);
      if (i + 1 < chain.size()) countText(paf::readNoteHalf(notes_, chain[i], Half::Second), Half::Second);
    }
    int q = chain.back();
    targetRecord_ = q;
    extendingLastRecord_ = true;
    // Until the chain is closed, the old last record points at the first new
    // one; a number that cannot be stored is never written.
    if (nextRecordAvailable()) setLink(q, static_cast<int>(firstNewRecord_));

    NoteHalf second = lastSecond_;
    paf::tidyHalf(second, Half::Second);
    paf::writeNoteHalf(notes_, q, Half::Second, second);
    countText(second, Half::Second);
    existingLineCount_ = counter.count();
    std::span<const uint8_t> end = paf::textEndOf(second);
    if (!end.empty()) {
      targetHalf_ = Half::Second;
      pendingBytes_.assign(end);
    } else {
      NoteHalf first = tidyFirstHalf(q);
      end = paf::textEndOf(first);
      targetHalf_ = Half::First;
      size_t keep = std::clamp<size_t>(end.size(), paf::kFirstHalfTextOffset, kNoteHalfSize);
      pendingBytes_.assign(std::span<const uint8_t>(first).first(keep));
    }
    pendingBytes_.push_back(0);

    // A last half of 128 bytes without a NUL: the terminating NUL is the
    // 129th byte. The full half goes out first so the old text stays whole.
    if (pendingBytes_.size() > kNoteHalfSize) {
      if (targetHalf_ == Half::Second && !nextRecordAvailable()) return false;
      writeBlock(false);
    }
    return true;
  }

  RunEnd appendLines() {
    blankLinePending_ = true;
    const paf::TextReading reading = text_.reading();
    while (!text_.atEnd()) {
      // The line that reaches the limit is dropped unread: however long it
      // is, it is never needed.
      bool dropped = lineLimitReached(existingLineCount_, linesRead_ + 1);
      const std::string_view read =
          dropped ? std::string_view() : text_.readLine(textLine_, kLongestTextLine);
      linesRead_ += 1;
      if (lineLimitReached(existingLineCount_, linesRead_)) {
        events_.lineLimitReached();
        return RunEnd::LineLimit;
      }
      events_.lineRead(linesRead_);
      const std::string_view line = noteCharacters(read, reading, keptLine_);
      if (line.empty()) {
        // Empty lines are never stored: they become the flag of the next line.
        blankLinePending_ = true;
        continue;
      }
      if (!storeLine(line)) return RunEnd::NoteFileFull;
    }
    return RunEnd::EndOfText;
  }

  // Appends the line, cut after 80 characters while it does not fit behind
  // the pending bytes, and writes each block it completes. Returns false,
  // with nothing of the piece stored, when a piece would need a note record
  // above 32767.
  bool storeLine(std::string_view line) {
    for (;;) {
      std::string_view carryText;
      if (pendingBytes_.size() + line.size() > kMostPendingBeforeLine) {
        carryText = line.substr(kCutLength);
        line = line.substr(0, kCutLength);
      }
      size_t stored = line.size() + 2;  // flag, characters, NUL
      if (targetHalf_ == Half::Second && !nextRecordAvailable() &&
          pendingBytes_.size() + stored > kNoteHalfSize)
        return false;
      events_.lineStored(blankLinePending_, line);
      pendingBytes_.push_back(blankLinePending_ ? paf::kEmptyLineBeforeFlag : paf::kPlainLineFlag);
      pendingBytes_.append({reinterpret_cast<const uint8_t*>(line.data()), line.size()});
      pendingBytes_.push_back(0);
      blankLinePending_ = false;
      if (pendingBytes_.size() > kNoteHalfSize) writeBlock(false);
      if (carryText.empty()) return true;
      line = carryText;
    }
  }

  // Writes the first 128 pending bytes (NUL-filled) into targetHalf of
  // targetRecord. A completed record that more text follows is linked to the
  // next one, whose link field then begins pendingBytes.
  void writeBlock(bool last) {
    NoteHalf block{};
    size_t n = std::min(pendingBytes_.size(), kNoteHalfSize);
    std::copy_n(pendingBytes_.data(), n, block.begin());
    pendingBytes_.replaceFront(n, 0);
    paf::writeNoteHalf(notes_, targetRecord_, targetHalf_, block);
    if (targetHalf_ == Half::First) remember(targetRecord_, block);
    lastBlockInFirstHalf_ = targetHalf_ == Half::First;
    if (targetHalf_ == Half::First) {
      targetHalf_ = Half::Second;
      return;
    }
    targetHalf_ = Half::First;
    if (last) return;
    long next = nextRecord();
    setLink(targetRecord_, static_cast<int>(next));
    pendingBytes_.replaceFront(0, 2);
    targetRecord_ = next;
    extendingLastRecord_ = false;
  }

  void finishNotes() {
    events_.closingNotes();
    // As paf::raiseHighestNoteRecord does, with the field as read at the start.
    if (static_cast<double>(targetRecord_) >= highestInHeader_)
      paf::writeDecimalField(highestField(), targetRecord_);
    paf::writeNoteHalf(notes_, 0, Half::First, header_);
    if (lastBlockInFirstHalf_) paf::writeNoteHalf(notes_, targetRecord_, Half::Second, NoteHalf{});
    // Also takes back the link to the first new record when none was needed.
    setLink(targetRecord_, 0);
  }

  std::span<uint8_t> highestField() {
    return std::span<uint8_t>(&header_[paf::kHighestNoteRecordOffset], paf::kHighestNoteRecordWidth);
  }

  // Links are set in first halves that the run has just read or written:
  // the last one is kept, so that it need not be read again. Nothing else
  // writes the file during a run.
  void remember(long q, const NoteHalf& first) {
    knownFirstRecord_ = q;
    knownFirst_ = first;
  }
  NoteHalf firstHalf(long q) {
    if (knownFirstRecord_ != q) remember(q, paf::readNoteHalf(notes_, q, Half::First));
    return knownFirst_;
  }
  void writeFirstHalf(long q, const NoteHalf& first) {
    paf::writeNoteHalf(notes_, q, Half::First, first);
    remember(q, first);
  }
  // As paf::tidyNoteHalf and paf::setNextNoteRecord do on the file.
  NoteHalf tidyFirstHalf(long q) {
    NoteHalf first = firstHalf(q);
    paf::tidyHalf(first, Half::First);
    writeFirstHalf(q, first);
    return first;
  }
  void setLink(long q, int v) {
    NoteHalf first = firstHalf(q);
    paf::putInt16(&first[paf::kNextNoteRecordOffset], v);
    writeFirstHalf(q, first);
  }

  paf::RecordFile& indiv_;
  paf::RecordFile& notes_;
  paf::LineReader& text_;
  const paf::Rin rin_;
  ImportEvents& events_;
  paf::Transaction* const journal_;

  NoteHalf header_{};           // the header half as read at the start
  double highestInHeader_ = 0;  // the highest note record its field names
  NoteHalf lastSecond_{};       // the second half of the chain's last member as read
  long knownFirstRecord_ = -1;  // the record whose first half is knownFirst_
  NoteHalf knownFirst_{};
  long existingLineCount_ = 0;
  long linesRead_ = 0;
  long firstNewRecord_ = 0;
  PendingBytes pendingBytes_;  // always begins at the start of targetHalf
  std::string textLine_;       // the line read last, where the reader cannot give it in place
  std::string keptLine_;       // its note characters, where they differ
  long targetRecord_ = 0;
  Half targetHalf_ = Half::First;
  bool extendingLastRecord_ = false;
  bool blankLinePending_ = false;
  bool lastBlockInFirstHalf_ = false;
};

}  // namespace

const char* runEndName(RunEnd end) {
  switch (end) {
    case RunEnd::EndOfText:
      return "end of text";
    case RunEnd::LineLimit:
      return "line limit";
    case RunEnd::NoteFileFull:
      return "note file full";
  }
  return "?";
}

ImportResult appendTextToNotes(paf::Database& db, paf::LineReader& text, paf::Rin rin, ImportEvents& events,
                               paf::Transaction* journal) {
  if (!journal) return NoteAppender(db, text, rin, events, nullptr).run();
  // All or nothing: a run that does not finish is undone from the journal
  // before anything else happens.
  journal->cover(db.individuals());
  journal->cover(db.notes());
  try {
    return NoteAppender(db, text, rin, events, journal).run();
  } catch (...) {
    try {
      journal->rollback();
    } catch (...) {
      // Left on disk; undone when the database is next opened for writing.
    }
    throw;
  }
}

}  // namespace importer
