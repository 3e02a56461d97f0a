#pragma once
// The integrity check of a PAF database's notes: every individual's note
// chain is walked read-only. Damage, which makes textloom refuse an import or
// could make it lose, mix up or corrupt notes, is told apart from notices of
// states that PAF and textloom themselves leave and that textloom handles.

#include <string>
#include <string_view>
#include <vector>

namespace notescan {

enum class ProblemKind {
  // Damage.
  FileLength,         // INDIV2.DAT or NOTES2.DAT is not a whole number of records
  InterruptedImport,  // a textloom journal is left in the directory
  BadLink,            // a link of 0 or below where a note record is expected
  Loop,               // a chain names one of its records twice
  SharedRecord,       // a note record is in the chains of two individuals
  AboveHighest,       // a chain member above the header's highest note record
  BeyondEnd,          // a chain member wholly beyond the end of NOTES2.DAT
  // Notices.
  FullNoteFile,     // the NOTES2.DAT header names a highest note record above 32767
  EmptyLastRecord,  // a chain ends in a record without text
  TooManyLines,     // notes of more than 704 lines
  ControlByte,      // note text holding a control code where a character belongs
  StrayBytes,       // bytes after an end-of-text run (an untidy record)
};

// True for the kinds listed under damage above.
bool isDamage(ProblemKind kind);

struct Problem {
  ProblemKind kind;
  int rin = 0;       // 0 for a problem of a file as a whole
  int record = 0;    // the note record concerned, 0 for none
  std::string line;  // as reported: "RIN 12: note record 40 is also in ...",
                     // a notice as "RIN 3: notice: the notes hold ..."
};

struct Report {
  long individuals = 0;           // RINs 1 to this were checked
  long withNotes = 0;             // individuals whose noteLink is not 0
  long noteRecords = 0;           // chain members walked
  std::vector<Problem> problems;  // damage and notices: files first, then by RIN in chain order

  // Some problem is damage.
  bool damaged() const;
  // "12 individuals, 4 with notes in 9 note records: no problems found",
  // where a problem is damage; notices are counted after it ("..., 1 notice").
  std::string summary() const;
};

// Checks the database in `dir` (as given on the command line; empty means
// the current directory) without writing anything. Individuals are RIN 1 to
// (INDIV2.DAT length / 92) - 1; each note record is read at most once.
// A database that cannot be read (no INDIV2.DAT, a directory that does not
// exist, a failing read) raises paf::Failure naming the path.
Report checkDatabase(std::string_view dir);

}  // namespace notescan
