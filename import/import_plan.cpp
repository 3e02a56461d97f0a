#include "import/import_plan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "import/engine.h"
#include "import/line_filter.h"
#include "import/line_limit.h"
#include "import/note_file_check.h"
#include "paf/coding.h"
#include "paf/note_chain.h"
#include "paf/notes.h"

namespace importer {

using paf::Half;
using paf::kNoteHalfSize;
using paf::NoteHalf;

namespace {

// Records read in one transfer: 1 MiB of NOTES2.DAT, 736 KiB of INDIV2.DAT.
constexpr int64_t kReadPiece = 8192;
// As the engine cuts a line that does not fit behind the pending bytes.
constexpr size_t kCutLength = paf::kNoteLineWidth;
constexpr size_t kMostPendingBeforeLine = 253;
// The text bytes of a note record: the first half's after the link, then the
// whole second half.
constexpr size_t kFirstHalfText = kNoteHalfSize - paf::kFirstHalfTextOffset;
constexpr size_t kRecordText = kFirstHalfText + kNoteHalfSize;

// NOTES2.DAT in memory, note records 0 to 32767 at most (no chain reaches
// further), with the writes of the runs worked out so far.
class NoteImage {
 public:
  NoteImage() = default;
  explicit NoteImage(paf::RecordFile& notes)
      : lastInFile_(static_cast<int64_t>((notes.length() + paf::kNoteRecordSize - 1) / paf::kNoteRecordSize) -
                    1) {
    const int64_t halves = 2 * std::min<int64_t>(lastInFile_ + 1, paf::kMaxNoteRecord + 1);
    // Room for the largest note file at once, so that the runs that extend
    // the image never move it: only the part the image uses is ever touched.
    bytes_.reserve(static_cast<size_t>(2 * (paf::kMaxNoteRecord + 1)) * kNoteHalfSize);
    bytes_.assign(static_cast<size_t>(halves) * kNoteHalfSize, 0);
    for (int64_t first = 0; first < halves; first += kReadPiece) {
      const auto count = static_cast<size_t>(std::min(kReadPiece, halves - first));
      notes.readRecords(first + 1, count,
                        std::span<uint8_t>(bytes_).subspan(static_cast<size_t>(first) * kNoteHalfSize,
                                                           count * kNoteHalfSize));
    }
  }

  // The note file check's tidying, on every whole file record it visits.
  void applyNoteFileCheck(uint64_t fileLength) {
    const auto whole = std::min<int64_t>(static_cast<int64_t>(fileLength / kNoteHalfSize),
                                         static_cast<int64_t>(bytes_.size() / kNoteHalfSize));
    HalfTidier tidier;
    for (int64_t record = kFirstCheckedRecord; record <= whole; ++record)
      tidier.tidy(record, bytes_.data() + static_cast<size_t>(record - 1) * kNoteHalfSize);
  }

  // The last note record of which the file holds a byte, -1 for none.
  int64_t lastInFile() const { return lastInFile_; }

  // A half beyond what the file holds reads as NUL bytes, as in the file.
  NoteHalf half(long q, Half h) const {
    NoteHalf out{};
    if (const uint8_t* at = bytesOf(q, h)) std::copy_n(at, kNoteHalfSize, out.begin());
    return out;
  }
  // The half in place, null beyond what the image holds.
  const uint8_t* bytesOf(long q, Half h) const {
    const size_t at = offsetOf(q, h);
    return at < bytes_.size() ? bytes_.data() + at : nullptr;
  }
  void setHalf(long q, Half h, const NoteHalf& half) { std::copy(half.begin(), half.end(), writable(q, h)); }
  int nextOf(long q) const {
    const uint8_t* first = bytesOf(q, Half::First);
    return first ? paf::getInt16(first + paf::kNextNoteRecordOffset) : 0;
  }
  void setLink(long q, int v) { paf::putInt16(writable(q, Half::First) + paf::kNextNoteRecordOffset, v); }
  NoteHalf header() const { return half(0, Half::First); }

 private:
  static size_t offsetOf(long q, Half h) {
    return static_cast<size_t>(paf::noteHalfRecord(q, h) - 1) * kNoteHalfSize;
  }
  uint8_t* writable(long q, Half h) {
    const size_t at = offsetOf(q, h);
    if (at + kNoteHalfSize > bytes_.size()) bytes_.resize(at + kNoteHalfSize, 0);
    return bytes_.data() + at;
  }

  int64_t lastInFile_ = -1;
  std::vector<uint8_t> bytes_;
};

// The noteLink of every RIN from 1 to `count`; index 0 is unused.
std::vector<int> readNoteLinks(paf::RecordFile& indiv, int64_t count) {
  std::vector<int> links(static_cast<size_t>(count) + 1, 0);
  std::vector<uint8_t> piece;
  for (int64_t rin = 1; rin <= count; rin += kReadPiece) {
    const auto n = static_cast<size_t>(std::min(kReadPiece, count - rin + 1));
    piece.assign(n * paf::kIndividualRecordSize, 0);
    indiv.readRecords(rin + 1, n, piece);
    for (size_t i = 0; i < n; ++i)
      links[static_cast<size_t>(rin) + i] =
          paf::getInt16(&piece[i * paf::kIndividualRecordSize + paf::kNoteLinkOffset]);
  }
  return links;
}

// Something notescan would report about a chain.
struct Finding {
  paf::Rin rin = 0;
  int record = 0;
  paf::Rin sharedWith = 0;  // the owner of a record that two chains name
  // The record is named above the header's highest note record: the import
  // may take it as new.
  bool mayBeNew = false;
  std::string line;
};

// Every chain walked in RIN order, as notescan walks them: a record belongs
// to the first chain that names it.
std::vector<Finding> walkEveryChain(const NoteImage& notes, const std::vector<int>& links, long highest) {
  std::vector<Finding> found;
  std::vector<paf::Rin> ownerOf(paf::kMaxNoteRecord + 1, 0);
  for (paf::Rin rin = 1; rin < static_cast<paf::Rin>(links.size()); ++rin) {
    const int link = links[static_cast<size_t>(rin)];
    if (link == 0) continue;
    const std::string at = "RIN " + std::to_string(rin) + ": ";
    auto above = [&](int record) {
      if (record > highest)
        found.push_back({rin, record, 0, true, at + paf::aboveHighestText(record, highest)});
    };
    paf::ChainEnd end;
    end.lastInFile = notes.lastInFile();
    for (int q = link;;) {
      if (q <= 0) {
        end.kind = paf::ChainEnd::Kind::BadLink;
        end.link = q;
        found.push_back({rin, end.from, 0, false, at + paf::chainDamageText(end)});
        break;
      }
      end.record = q;
      const paf::Rin owner = ownerOf[static_cast<size_t>(q)];
      if (owner != 0) {
        end.kind = owner == rin ? paf::ChainEnd::Kind::Loop : paf::ChainEnd::Kind::Shared;
        end.owner = static_cast<int>(owner);
        found.push_back({rin, q, owner == rin ? 0 : owner, false, at + paf::chainDamageText(end)});
        break;
      }
      if (q > notes.lastInFile()) {
        above(q);
        end.kind = paf::ChainEnd::Kind::BeyondEnd;
        // A new record with this number would join the chain.
        found.push_back({rin, q, 0, true, at + paf::chainDamageText(end)});
        break;
      }
      ownerOf[static_cast<size_t>(q)] = rin;
      above(q);
      const int next = notes.nextOf(q);
      if (next == 0) break;
      end.from = q;
      q = next;
    }
  }
  return found;
}

// A finding concerns the import when it is in a chain that the import
// writes, or names a record that the import takes as new ([newFrom, newTo]).
std::vector<NoteDamage> damageOf(const std::vector<Finding>& found, const std::vector<bool>& isTarget,
                                 long newFrom, long newTo) {
  std::vector<NoteDamage> damage;
  auto target = [&](paf::Rin rin) { return rin > 0 && isTarget[static_cast<size_t>(rin)]; };
  for (const Finding& f : found) {
    const bool taken = f.mayBeNew && f.record >= newFrom && f.record <= newTo;
    if (target(f.rin) || target(f.sharedWith) || taken) damage.push_back({f.rin, f.record, f.line});
  }
  return damage;
}

// A line as the notes would store it before any cut: its flag and characters.
struct StoredLine {
  uint8_t flag = 0;
  std::string_view characters;
};

std::vector<StoredLine> storedLinesOf(const PlanText& text) {
  std::vector<StoredLine> stored;
  bool emptyBefore = true;  // the first line stored leaves an empty line before it
  for (const std::string& line : text.lines) {
    if (line.empty()) {
      emptyBefore = true;
      continue;
    }
    stored.push_back({emptyBefore ? paf::kEmptyLineBeforeFlag : paf::kPlainLineFlag, line});
    emptyBefore = false;
  }
  return stored;
}

// The chain's note text as a run of the engine finds it, its halves tidied
// where the run tidies them, up to its last byte that is not NUL; `text` is
// reused from one individual to the next.
std::span<const uint8_t> noteTextOf(const NoteImage& notes, int link, std::vector<uint8_t>& text) {
  text.clear();
  for (int q = link, members = 0; q > 0 && members <= paf::kMaxNoteRecord; ++members) {
    NoteHalf first = notes.half(q, Half::First);
    paf::tidyHalf(first, Half::First);
    NoteHalf second = notes.half(q, Half::Second);
    const int next = paf::nextNoteRecordOf(first);
    if (next == 0) paf::tidyHalf(second, Half::Second);
    text.insert(text.end(), first.begin() + paf::kFirstHalfTextOffset, first.end());
    text.insert(text.end(), second.begin(), second.end());
    q = next;
  }
  // The NULs at the end go, eight at a time while they can.
  size_t end = text.size();
  for (uint64_t word = 0; end >= sizeof word; end -= sizeof word) {
    std::memcpy(&word, text.data() + end - sizeof word, sizeof word);
    if (word != 0) break;
  }
  while (end > 0 && text[end - 1] == 0) --end;
  return std::span<const uint8_t>(text).first(end);
}

// The last byte of the chain's note text as noteTextOf gives it, found from
// the last member alone; empty when that member holds no text (or the chain
// does not end).
std::optional<uint8_t> lastTextByteOf(const NoteImage& notes, int link) {
  int last = 0, next = link;
  for (int members = 0; next > 0 && members <= paf::kMaxNoteRecord; ++members) {
    last = next;
    next = notes.nextOf(last);
  }
  if (next != 0 || last == 0) return std::nullopt;
  NoteHalf second = notes.half(last, Half::Second);
  paf::tidyHalf(second, Half::Second);
  if (const auto end = paf::textEndOf(second); !end.empty()) return end.back();
  NoteHalf first = notes.half(last, Half::First);
  paf::tidyHalf(first, Half::First);
  if (const auto end = paf::textEndOf(first); end.size() > paf::kFirstHalfTextOffset) return end.back();
  return std::nullopt;
}

// Whether the note text may end with these lines: the last byte of its text
// is the last character of the last line. REQUIRES: lines not empty.
bool mayEndWith(const NoteImage& notes, int link, const std::vector<StoredLine>& lines) {
  const std::optional<uint8_t> last = lastTextByteOf(notes, link);
  return !last || *last == static_cast<uint8_t>(lines.back().characters.back());
}

// The pending bytes of a run at the moment it stored the flag that lies at
// `at` in a chain's note text (254 text bytes a record): the flag went
// behind them, at the start of the half or the 129th byte of a full one.
size_t pendingBefore(size_t at) {
  if (at == 0) return paf::kFirstHalfTextOffset;  // a new chain
  const size_t inRecord = at % kRecordText;
  const size_t inHalf =
      inRecord < kFirstHalfText ? inRecord + paf::kFirstHalfTextOffset : inRecord - kFirstHalfText;
  return inHalf == 0 || inRecord == 0 ? kNoteHalfSize : inHalf;
}

// Whether the note text ends with exactly these lines. A line may be stored
// in pieces where the engine cut it (80 characters each, the pieces after
// the first flagged 0x00): pieces are joined only where the engine would
// have cut. The first line must begin a stored line of its own.
bool endsWithLines(std::span<const uint8_t> note, const std::vector<StoredLine>& lines) {
  if (lines.empty()) return false;
  size_t end = note.size();  // where the characters of the piece to match end
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string_view rest = line->characters;
    bool lastPiece = true;
    for (;;) {
      size_t start = end;
      while (start > 0 && note[start - 1] >= 32) --start;
      const size_t length = end - start;
      if (start == 0 || length == 0 || length > rest.size()) return false;
      if (std::memcmp(note.data() + start, rest.data() + rest.size() - length, length) != 0) return false;
      const size_t flagAt = start - 1;
      const size_t fromHere = line->characters.size() - rest.size() + length;
      if (!lastPiece && (length != kCutLength || pendingBefore(flagAt) + fromHere <= kMostPendingBeforeLine))
        return false;
      rest.remove_suffix(length);
      if (note[flagAt] != (rest.empty() ? line->flag : paf::kPlainLineFlag)) return false;
      // Before the flag: the NUL that ends the line before, or the start.
      if (flagAt == 0) return rest.empty() && std::next(line) == lines.rend();
      if (note[flagAt - 1] != 0) return false;
      end = flagAt - 1;
      lastPiece = false;
      if (rest.empty()) break;
    }
  }
  return true;
}

// The working buffers of the runs, kept from one run to the next, and the
// highest note record that the image's header names as the runs leave it.
struct RunBuffers {
  std::vector<int> chain;
  std::vector<uint8_t> pending;
  std::vector<uint8_t> noteText;
  double highest = 0;
};

struct RunOutcome {
  RunEnd end = RunEnd::EndOfText;
  long piecesStored = 0;  // note lines stored, a cut line as its pieces
  long newRecords = 0;
};

// One run of the note append engine on the image: every step of
// appendTextToNotes that decides what is written where, each write made in
// memory. `noteLink` is the individual's, set when the run starts a chain.
class RunOnImage {
 public:
  RunOnImage(NoteImage& notes, const PlanText& text, int& noteLink, RunBuffers& buffers)
      : notes_(notes),
        text_(text),
        noteLink_(noteLink),
        chain_(buffers.chain),
        pending_(buffers.pending),
        highest_(buffers.highest) {
    chain_.clear();
    pending_.clear();
  }

  RunOutcome run() {
    RunOutcome outcome;
    outcome.end = runToEnd();
    outcome.piecesStored = piecesStored_;
    if (targetRecord_ >= firstNewRecord_) outcome.newRecords = targetRecord_ - firstNewRecord_ + 1;
    return outcome;
  }

 private:
  RunEnd runToEnd() {
    firstNewRecord_ = static_cast<long>(paf::roundRecordNumber(highest_ + 1));
    // The chain is sound: the plan found no damage in it.
    for (int q = noteLink_; q > 0 && chain_.size() <= paf::kMaxNoteRecord; q = notes_.nextOf(q))
      chain_.push_back(q);
    if (chain_.empty() && firstNewRecord_ > paf::kMaxNoteRecord) return RunEnd::NoteFileFull;
    RunEnd end = findEndOfNotes(chain_) ? appendLines() : RunEnd::NoteFileFull;
    writeBlock(true);
    finishNotes();
    return end;
  }

  long nextRecord() const { return extendingLastRecord_ ? firstNewRecord_ : targetRecord_ + 1; }
  bool nextRecordAvailable() const { return nextRecord() <= paf::kMaxNoteRecord; }

  NoteHalf tidied(long q, Half h) {
    NoteHalf half = notes_.half(q, h);
    paf::tidyHalf(half, h);
    notes_.setHalf(q, h, half);
    return half;
  }

  bool findEndOfNotes(const std::vector<int>& chain) {
    if (chain.empty()) {
      noteLink_ = static_cast<int>(firstNewRecord_);
      pending_.assign(2, 0);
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
      countText(tidied(chain[i], Half::First), Half::First);
      if (i + 1 < chain.size()) countText(notes_.half(chain[i], Half::Second), Half::Second);
    }
    const int q = chain.back();
    targetRecord_ = q;
    extendingLastRecord_ = true;
    if (nextRecordAvailable()) notes_.setLink(q, static_cast<int>(firstNewRecord_));
    NoteHalf second = tidied(q, Half::Second);
    countText(second, Half::Second);
    existingLineCount_ = counter.count();
    std::span<const uint8_t> end = paf::textEndOf(second);
    if (!end.empty()) {
      targetHalf_ = Half::Second;
      pending_.assign(end.begin(), end.end());
    } else {
      NoteHalf first = tidied(q, Half::First);
      end = paf::textEndOf(first);
      targetHalf_ = Half::First;
      size_t keep = std::clamp<size_t>(end.size(), paf::kFirstHalfTextOffset, kNoteHalfSize);
      pending_.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    pending_.push_back(0);
    if (pending_.size() > kNoteHalfSize) {
      if (targetHalf_ == Half::Second && !nextRecordAvailable()) return false;
      writeBlock(false);
    }
    return true;
  }

  RunEnd appendLines() {
    blankLinePending_ = true;
    for (size_t i = 0;; ++i) {
      const bool atEnd = i >= text_.lines.size() && !text_.moreLines;
      if (atEnd) return RunEnd::EndOfText;
      const bool dropped = lineLimitReached(existingLineCount_, linesRead_ + 1);
      // Only a line that is too long was left unread.
      if (!dropped && i >= text_.lines.size()) throw *text_.tooLong;
      linesRead_ += 1;
      if (lineLimitReached(existingLineCount_, linesRead_)) return RunEnd::LineLimit;
      const std::string& line = text_.lines[i];
      if (line.empty()) {
        blankLinePending_ = true;
        continue;
      }
      if (!storeLine(line)) return RunEnd::NoteFileFull;
    }
  }

  bool storeLine(std::string_view line) {
    for (;;) {
      std::string_view carryText;
      if (pending_.size() + line.size() > kMostPendingBeforeLine) {
        carryText = line.substr(kCutLength);
        line = line.substr(0, kCutLength);
      }
      const size_t stored = line.size() + 2;
      if (targetHalf_ == Half::Second && !nextRecordAvailable() && pending_.size() + stored > kNoteHalfSize)
        return false;
      piecesStored_ += 1;
      pending_.push_back(blankLinePending_ ? paf::kEmptyLineBeforeFlag : paf::kPlainLineFlag);
      const auto* characters = reinterpret_cast<const uint8_t*>(line.data());
      pending_.insert(pending_.end(), characters, characters + line.size());
      pending_.push_back(0);
      blankLinePending_ = false;
      if (pending_.size() > kNoteHalfSize) writeBlock(false);
      if (carryText.empty()) return true;
      line = carryText;
    }
  }

  void writeBlock(bool last) {
    NoteHalf block{};
    const size_t n = std::min(pending_.size(), kNoteHalfSize);
    std::copy_n(pending_.begin(), n, block.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    notes_.setHalf(targetRecord_, targetHalf_, block);
    lastBlockInFirstHalf_ = targetHalf_ == Half::First;
    if (targetHalf_ == Half::First) {
      targetHalf_ = Half::Second;
      return;
    }
    targetHalf_ = Half::First;
    if (last) return;
    const long next = nextRecord();
    notes_.setLink(targetRecord_, static_cast<int>(next));
    pending_.insert(pending_.begin(), 2, 0);
    targetRecord_ = next;
    extendingLastRecord_ = false;
  }

  void finishNotes() {
    if (static_cast<double>(targetRecord_) >= highest_) {
      NoteHalf header = notes_.header();
      paf::writeDecimalField(
          std::span<uint8_t>(&header[paf::kHighestNoteRecordOffset], paf::kHighestNoteRecordWidth),
          targetRecord_);
      notes_.setHalf(0, Half::First, header);
      highest_ = static_cast<double>(targetRecord_);
    }
    if (lastBlockInFirstHalf_) notes_.setHalf(targetRecord_, Half::Second, NoteHalf{});
    notes_.setLink(targetRecord_, 0);
  }

  NoteImage& notes_;
  const PlanText& text_;
  int& noteLink_;
  std::vector<int>& chain_;
  std::vector<uint8_t>& pending_;
  double& highest_;  // as the header's field reads

  long existingLineCount_ = 0;
  long linesRead_ = 0;
  long piecesStored_ = 0;
  long firstNewRecord_ = 0;
  long targetRecord_ = 0;
  Half targetHalf_ = Half::First;
  bool extendingLastRecord_ = false;
  bool blankLinePending_ = false;
  bool lastBlockInFirstHalf_ = false;
};

struct Pass {
  ImportFit fit;
  std::vector<size_t> repeats;
};

// The runs of the import one after the other, each on the notes as the runs
// before it leave them; the import stops after the run that finds the note
// file full. With `skipRepeats` a target whose notes end with its text is
// passed over.
Pass runTargets(NoteImage& notes, std::vector<int>& links, const std::vector<PlanText>& texts,
                const std::vector<std::vector<StoredLine>>& stored, const std::vector<PlanTarget>& targets,
                bool skipRepeats) {
  Pass pass;
  ImportFit& fit = pass.fit;
  std::optional<paf::Rin> lastRun;
  RunBuffers buffers;
  buffers.pending.reserve(2 * kNoteHalfSize + 2);
  const NoteHalf header = notes.header();
  buffers.highest = paf::readDecimal(
      std::span<const uint8_t>(&header[paf::kHighestNoteRecordOffset], paf::kHighestNoteRecordWidth));
  for (size_t i = 0; i < targets.size(); ++i) {
    const PlanTarget& t = targets[i];
    const PlanText& text = texts[t.text];
    int& link = links[static_cast<size_t>(t.rin)];
    const std::vector<StoredLine>& lines = stored[t.text];
    const bool whole = !text.moreLines;
    const bool repeat = whole && link != 0 && !lines.empty() && mayEndWith(notes, link, lines) &&
                        endsWithLines(noteTextOf(notes, link, buffers.noteText), lines);
    if (repeat) pass.repeats.push_back(i);
    if (skipRepeats && repeat) continue;
    if (fit.fullAt) {
      fit.receiveNothing += 1;
      continue;
    }
    fit.imported += 1;
    const RunOutcome o = RunOnImage(notes, text, link, buffers).run();
    fit.recordsUsed += o.newRecords;
    if (o.end == RunEnd::LineLimit) fit.lineLimit.push_back(t.rin);
    if (o.end == RunEnd::NoteFileFull) {
      fit.fullAt = t.rin;
      fit.fullAtReceives = o.piecesStored > 0;
      if (!fit.fullAtReceives) fit.receiveNothing += 1;
      fit.fullAfter = fit.fullAtReceives ? std::optional<paf::Rin>(t.rin) : lastRun;
    }
    lastRun = t.rin;
  }
  fit.highestAfter = paf::highestNoteRecordOf(notes.header());
  return pass;
}

std::string plural(long n, const char* one, const char* many) {
  return groupedNumber(n) + " " + (n == 1 ? one : many);
}

}  // namespace

PlanText readPlanText(paf::LineReader& text) {
  PlanText t;
  const paf::TextReading reading = text.reading();
  while (!text.atEnd()) {
    // No run reads a line beyond the limit: it only asks whether one follows.
    if (t.lines.size() >= static_cast<size_t>(paf::kNoteLineLimit)) {
      t.moreLines = true;
      break;
    }
    std::string line;
    try {
      line = text.readLine(kLongestTextLine);
    } catch (const paf::Failure& f) {
      if (f.category() != paf::Category::TooLarge) throw;
      t.tooLong = f;
      t.moreLines = true;
      break;
    }
    t.lines.push_back(noteCharacters(line, reading));
  }
  const auto holds = [](const std::string& line) { return !line.empty(); };
  const auto first = std::find_if(t.lines.begin(), t.lines.end(), holds);
  const auto last = std::find_if(t.lines.rbegin(), t.lines.rend(), holds);
  if (first != t.lines.end()) t.addedLines = static_cast<long>(last.base() - first);
  return t;
}

ImportPlan planImport(paf::Database& db, const std::vector<PlanText>& texts,
                      const std::vector<PlanTarget>& targets, PlanOptions options) {
  ImportPlan plan;
  plan.targets = static_cast<long>(targets.size());
  if (targets.empty()) return plan;
  std::vector<int> links = readNoteLinks(db.individuals(), db.individualCount());
  for (const PlanTarget& t : targets)
    if (t.rin >= static_cast<paf::Rin>(links.size())) links.resize(static_cast<size_t>(t.rin) + 1, 0);
  NoteImage notes(db.notes());
  if (options.noteFileCheck) notes.applyNoteFileCheck(db.notes().length());

  std::vector<bool> isTarget(links.size(), false);
  for (const PlanTarget& t : targets) isTarget[static_cast<size_t>(t.rin)] = true;
  const std::vector<Finding> found = walkEveryChain(notes, links, paf::highestNoteRecordOf(notes.header()));
  const long firstNew = paf::firstNewNoteRecordOf(notes.header());
  if (firstNew < 1) {
    // A new chain would overwrite the header.
    plan.damage.push_back({0, 0,
                           std::string(paf::fileName(paf::PafFile::Notes)) +
                               ": the first new note record would be " + std::to_string(firstNew)});
    return plan;
  }
  plan.damage = damageOf(found, isTarget, 1, 0);
  if (!plan.damage.empty()) return plan;

  std::vector<std::vector<StoredLine>> stored;
  bool mayRepeat = false;
  for (const PlanText& text : texts) {
    stored.push_back(storedLinesOf(text));
    mayRepeat = mayRepeat || (!text.moreLines && !stored.back().empty());
  }
  // The runs change the image; a second pass, with the repeats skipped,
  // starts again from the files as read.
  std::vector<int> linksAsRead;
  if (mayRepeat) linksAsRead = links;
  Pass every = runTargets(notes, links, texts, stored, targets, false);
  plan.damage = damageOf(found, isTarget, firstNew, every.fit.highestAfter);
  plan.everyTarget = every.fit;
  plan.skippingRepeats = every.fit;
  if (every.repeats.empty()) return plan;
  // Read again rather than kept as read: one image of the note file in
  // memory at a time.
  notes = NoteImage();
  notes = NoteImage(db.notes());
  if (options.noteFileCheck) notes.applyNoteFileCheck(db.notes().length());
  Pass skipping = runTargets(notes, linksAsRead, texts, stored, targets, true);
  plan.repeats = skipping.repeats;
  plan.skippingRepeats = skipping.fit;
  return plan;
}

ImportPlan planImportIn(const std::string& dbDir, const std::vector<PlanText>& texts,
                        const std::vector<PlanTarget>& targets, PlanOptions options) {
  using Access = paf::RecordFile::Access;
  paf::RecordFile indiv(paf::databasePath(dbDir, paf::PafFile::Individuals), paf::kIndividualRecordSize,
                        Access::ReadOnly);
  paf::RecordFile notes(paf::databasePath(dbDir, paf::PafFile::Notes), kNoteHalfSize, Access::ReadOnly);
  paf::Database db(dbDir, {.individuals = &indiv, .notes = &notes}, paf::Database::Access::ReadOnly);
  return planImport(db, texts, targets, options);
}

std::optional<paf::Failure> damageFailure(const ImportPlan& plan, const std::string& notesPath) {
  if (plan.damage.empty()) return std::nullopt;
  std::string detail = plan.damage.front().line;
  const auto more = static_cast<long>(plan.damage.size()) - 1;
  if (more > 0) detail += " (and " + plural(more, "more problem", "more problems") + ")";
  return paf::Failure(paf::Operation::ReadRecord, paf::Category::Damaged, notesPath, 0, detail);
}

std::string groupedNumber(long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return n < 0 ? "-" + digits : digits;
}

std::string noteFileFullText(const ImportFit& fit, long targets) {
  if (!fit.fullAt) return "";
  const std::string full = fit.fullAfter
                               ? "the note file would be full after RIN " + std::to_string(*fit.fullAfter)
                               : std::string("the note file is full");
  if (fit.receiveNothing == 0)
    return "the notes of RIN " + groupedNumber(*fit.fullAt) +
           " would be cut short: the note file would be full";
  if (targets == 1) return "RIN " + std::to_string(*fit.fullAt) + " would receive nothing: " + full;
  return groupedNumber(fit.receiveNothing) + " of " + plural(targets, "individual", "individuals") +
         " would receive nothing: " + full;
}

std::string lineLimitText(const ImportFit& fit, long targets) {
  const auto n = static_cast<long>(fit.lineLimit.size());
  if (n == 0) return "";
  const std::string limit = " would reach the limit of " + std::to_string(paf::kNoteLineLimit) + " lines";
  if (targets == 1) return "RIN " + std::to_string(fit.lineLimit.front()) + limit;
  return plural(n, "individual", "individuals") + limit;
}

std::string repeatSkippedText(paf::Rin rin, std::string_view name, long lines) {
  return "RIN " + std::to_string(rin) + " " + std::string(name) + ": already ends with " +
         (lines == 1 ? std::string("this line") : "these " + groupedNumber(lines) + " lines") +
         "; not added again";
}

std::string repeatCountText(long repeats, long targets, std::optional<long> lines) {
  std::string what = "the text each would receive";
  if (lines) what = *lines == 1 ? std::string("this line") : "these " + groupedNumber(*lines) + " lines";
  return groupedNumber(repeats) + " of " + plural(targets, "individual", "individuals") +
         " already end with " + what;
}

}  // namespace importer
