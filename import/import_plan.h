#pragma once
// The plan of an import: one read-only pass over INDIV2.DAT and NOTES2.DAT,
// before the import's first write, that works out what the import would do,
// exactly as the note append engine would do it: which chains it would write
// that are damaged, how many note records it would take, where the note file
// would be full, which individuals would reach the line limit, and which
// individuals' notes already end with the text they would receive.
//
// The engine's packing of lines into note records is done on a copy of
// NOTES2.DAT in memory (at most 32768 note records, 8 MiB); the two files are
// read once, in large pieces, and each text is filtered once.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paf/database.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/individual.h"

namespace importer {

// The lines of one text file as the engine takes them: as many as any
// individual can take (kNoteLineLimit), each as the notes would store its
// characters.
struct PlanText {
  std::vector<std::string> lines;  // note characters; empty for an empty line
  bool moreLines = false;          // further lines follow those in `lines`
  // The line after `lines` is longer than kLongestTextLine: the failure that
  // a run reading it raises.
  std::optional<paf::Failure> tooLong;
  // The lines the text adds, from its first line that holds a character to
  // its last; 0 when none does.
  long addedLines = 0;
};

// Reads the text file, opened and not yet read, as the engine would.
// Failures of the read are raised, except that of a line that is too long.
PlanText readPlanText(paf::LineReader& text);

// One individual of the import and the text it receives.
struct PlanTarget {
  paf::Rin rin = 0;
  size_t text = 0;  // index into the import's texts
};

// Damage in a chain that the import would write, or in one that holds a
// note record that the import would take as new.
struct NoteDamage {
  paf::Rin rin = 0;  // 0 for the note file as a whole
  int record = 0;    // the note record concerned, 0 for none
  std::string line;  // as notescan reports it: "RIN 2: note record 1 is also in the notes of RIN 1"
};

// How an import would fit the note file.
struct ImportFit {
  long imported = 0;                // targets whose run would start
  long recordsUsed = 0;             // new note records the import would take
  long highestAfter = 0;            // highestNoteRecord as the import would leave it
  std::vector<paf::Rin> lineLimit;  // targets whose notes would reach the line limit, in order
  // The target whose run would find the note file full; the import stops
  // after it.
  std::optional<paf::Rin> fullAt;
  bool fullAtReceives = false;  // that run would still store a line
  // Targets that would receive nothing because the note file is full (the
  // target that finds it full, when it stores nothing, among them).
  long receiveNothing = 0;
  // The last target that would receive something when the note file is
  // full: fullAt itself when it stores a line, else the target run before it.
  std::optional<paf::Rin> fullAfter;

  // Some target would not receive the whole text.
  bool cutShort() const { return fullAt.has_value() || !lineLimit.empty(); }
};

struct ImportPlan {
  long targets = 0;
  // Damage that refuses the import before anything is written, in notescan's
  // order (by RIN, then along the chain).
  std::vector<NoteDamage> damage;
  // Indices of the targets whose notes, when their turn comes, already end
  // with exactly the lines their text would add.
  std::vector<size_t> repeats;
  ImportFit everyTarget;      // every target imported
  ImportFit skippingRepeats;  // the repeats skipped
};

struct PlanOptions {
  // The import makes the note file check first: the plan works on NOTES2.DAT
  // as the check's tidying will leave it.
  bool noteFileCheck = false;
};

// The plan of importing texts[t.text] into t.rin for each target, in order.
// REQUIRES: `db` open (read-only or read-write); each target's RIN between 1
// and db.individualCount(); nothing written to the files while the plan
// reads them. Nothing is written. Read failures are raised; a text line that
// a run would read and that is too long raises that text's `tooLong`. When
// damage is found in a chain of a target, the fits are left empty.
ImportPlan planImport(paf::Database& db, const std::vector<PlanText>& texts,
                      const std::vector<PlanTarget>& targets, PlanOptions options = {});

// The same on the database in `dbDir` (as paf::databasePath takes it), its
// INDIV2.DAT and NOTES2.DAT opened here only to be read: a missing NOTES2.DAT
// reads as empty and is not made. REQUIRES: no other program writes the
// database meanwhile (the caller holds its lock).
ImportPlan planImportIn(const std::string& dbDir, const std::vector<PlanText>& texts,
                        const std::vector<PlanTarget>& targets, PlanOptions options = {});

// The plan's damage as the failure that refuses the import: NOTES2.DAT
// (`notesPath`) damaged, the first problem named as notescan names it and
// the others counted. Nothing when the plan found no damage.
std::optional<paf::Failure> damageFailure(const ImportPlan& plan, const std::string& notesPath);

// The notices' sentences. A number of four digits or more is grouped by
// thousands: "2,157".
std::string groupedNumber(long n);
// "1,989 of 2,157 individuals would receive nothing: the note file would be
// full after RIN 168"; empty when the note file would not be full.
std::string noteFileFullText(const ImportFit& fit, long targets);
// "168 individuals would reach the limit of 704 lines"; empty when none would.
std::string lineLimitText(const ImportFit& fit, long targets);
// "RIN 12 SMITH, John: already ends with these 14 lines; not added again"
std::string repeatSkippedText(paf::Rin rin, std::string_view name, long lines);
// "12 of 2,157 individuals already end with these 14 lines"; `lines` is
// absent when their texts differ.
std::string repeatCountText(long repeats, long targets, std::optional<long> lines);

}  // namespace importer
