#pragma once
// Checks what an import left in INDIV2.DAT and NOTES2.DAT, against the files
// as they were before it. Like the PAF builder, it states the layouts on its
// own rather than taking them from the code under test.

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testing_support {

struct DatabaseImage {
  Bytes indiv;
  Bytes notes;
  // INDIV2.DAT and NOTES2.DAT of dir (either name case); a missing file is empty.
  static DatabaseImage of(const std::filesystem::path& dir);
};

// The faults of an import into the notes of `importedRins`, one per line;
// empty when the files are sound:
// - every chain of every individual ends, and no note record belongs to two
//   chains or lies above highestNoteRecord;
// - highestNoteRecord was not lowered and covers every note record written;
// - each imported chain begins with the note text it held before (tidied) and
//   goes on with well-formed lines only, NUL bytes after the last;
// - every other byte is as it was: INDIV2.DAT except the noteLink of an
//   imported individual that had none, NOTES2.DAT except the header count,
//   the tidied tails of the imported chains, their last records and records
//   above the old highestNoteRecord.
std::string importFaults(const DatabaseImage& before, const DatabaseImage& after,
                         const std::vector<int>& importedRins);

// The note records of the chain from `link`, as "11->12->end" ("none" for
// link 0); a record seen twice ends the text with "->loop".
std::string chainText(const Bytes& notes, int link);
// The noteLink of rin in INDIV2.DAT bytes.
int noteLinkOf(const Bytes& indiv, int rin);
// The text bytes of a chain in chain order: 254 of each record, NULs kept.
Bytes noteTextOf(const Bytes& notes, int link);
// The lines of a chain's note text: a line flagged 0x01 is preceded by "".
std::vector<std::string> noteLinesOf(const Bytes& notes, int link);
// The highestNoteRecord field of NOTES2.DAT bytes, read as digits.
long highestNoteRecordOf(const Bytes& notes);

}  // namespace testing_support
