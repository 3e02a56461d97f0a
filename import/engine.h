#pragma once
// The note append engine: appends the lines of a text file to the end of the
// notes of one individual, in PAF's note format, with new note records taken
// from the end of NOTES2.DAT, and closes the chain. It draws nothing: what
// happens while it runs is reported through ImportEvents, and how the run
// ended is returned.

#include <cstddef>
#include <string_view>

#include "paf/database.h"
#include "paf/file_access.h"
#include "paf/individual.h"
#include "paf/journal.h"

namespace importer {

// What a run reports as it goes: lineRead for each line taken, lineStored for
// each note line made of it, at most one of lineLimitReached and
// noteFileFull, then closingNotes. Each is called before the writes that
// follow it; a failure raised by one is a failure of the run.
class ImportEvents {
 public:
  virtual ~ImportEvents() = default;
  // A line was read and is taken; `linesRead` counts it (empty lines too).
  virtual void lineRead(long linesRead) { (void)linesRead; }
  // A note line is stored as it is given: its characters, and whether an
  // empty line stands before it (flag 0x01). A text line cut after 80
  // characters is stored as several.
  virtual void lineStored(bool emptyLineBefore, std::string_view characters) {
    (void)emptyLineBefore;
    (void)characters;
  }
  // The line just read would give the notes more than kNoteLineLimit lines:
  // it is dropped, and the run closes the notes with what it holds.
  virtual void lineLimitReached() {}
  // A further note record would lie above 32767: the notes are closed as far
  // as they got (also when nothing could be added).
  virtual void noteFileFull() {}
  // The last block is written; the header and the end of the chain follow.
  virtual void closingNotes() {}
};

// A longer line of the text file is taken for a file that is not plain
// text; the limit also bounds the memory that one line can take.
inline constexpr size_t kLongestTextLine = 32768;

enum class RunEnd {
  EndOfText,     // every line of the text file was taken
  LineLimit,     // the notes reached kNoteLineLimit lines
  NoteFileFull,  // a further note record would lie above 32767
};

// "end of text", "line limit", "note file full".
const char* runEndName(RunEnd end);

struct ImportResult {
  RunEnd end = RunEnd::EndOfText;
  long linesRead = 0;      // lines read from the text file, empty ones included
  long existingLines = 0;  // the line count of the notes before the run
  // The lines of the text that the notes received: the line that ends a run
  // at the limit is read, not added.
  long linesAdded() const { return linesRead - (end == RunEnd::LineLimit ? 1 : 0); }
};

// One run for `rin`: every write from the end of the individual's notes to
// the closed chain, in PAF's order of writes.
// REQUIRES: the database's INDIV2.DAT and NOTES2.DAT open for writing;
// `text` not yet read.
// The chain is walked read-only first: a damaged chain is a
// Failure(ReadRecord, Damaged) with nothing written. A line of more than 32768
// bytes is a Failure(ReadLine, TooLarge) of the text file, unless it reaches the line limit and is dropped
// unread. With a journal, the run's writes are
// protected by it; a run that fails is rolled back before the failure leaves
// (the journal is then done), and a run that ends leaves the journal to the
// caller to commit or checkpoint. Without one, a failure leaves what was
// written so far.
ImportResult appendTextToNotes(paf::Database& db, paf::LineReader& text, paf::Rin rin, ImportEvents& events,
                               paf::Transaction* journal = nullptr);

}  // namespace importer
