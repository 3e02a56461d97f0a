#pragma once
// The integrity check of a PAF database's notes: every individual's note
// chain is walked read-only and every fault that would make textloom lose,
// mix up or corrupt notes is reported, per RIN.

#include <string>
#include <string_view>
#include <vector>

namespace notescan {

enum class ProblemKind {
  FileLength,         // INDIV2.DAT or NOTES2.DAT is not a whole number of records
  HeaderNumber,       // the NOTES2.DAT header names a highest note record above 32767
  InterruptedImport,  // a textloom journal is left in the directory
  BadLink,            // a link of 0 or below where a note record is expected
  Loop,               // a chain names one of its records twice
  SharedRecord,       // a note record is in the chains of two individuals
  AboveHighest,       // a chain member above the header's highest note record
  BeyondEnd,          // a chain member beyond the end of NOTES2.DAT
  EmptyLastRecord,    // a chain ends in a record without text
  TooManyLines,       // notes of more than 704 lines
  BadTextByte,        // note text holding a byte outside 32 to 127
  StrayBytes,         // bytes after an end-of-text run (an untidy record)
};

struct Problem {
  ProblemKind kind;
  int rin = 0;       // 0 for a problem of a file as a whole
  int record = 0;    // the note record concerned, 0 for none
  std::string line;  // as reported: "RIN 12: note record 40 is also in ..."
};

struct Report {
  long individuals = 0;           // RINs 1 to this were checked
  long withNotes = 0;             // individuals whose noteLink is not 0
  long noteRecords = 0;           // chain members walked
  std::vector<Problem> problems;  // files first, then by RIN in chain order

  bool clean() const { return problems.empty(); }
  // "12 individuals, 4 with notes in 9 note records: no problems found"
  std::string summary() const;
};

// Notes of more than this many lines are refused by textloom's import.
inline constexpr long kNoteLineLimit = 704;

// Checks the database in `dir` (as given on the command line; empty means
// the current directory) without writing anything. Individuals are RIN 1 to
// (INDIV2.DAT length / 92) - 1; each note record is read at most once.
// A database that cannot be read (no INDIV2.DAT, a directory that does not
// exist, a failing read) raises paf::Failure naming the path.
Report checkDatabase(std::string_view dir);

}  // namespace notescan
