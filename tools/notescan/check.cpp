/*
 * Checks one database and gathers what it finds in a Report, as damage or as mere notices. The
 * files as a whole are looked at first, which also reads the highest note record that the later
 * tests compare against. Then the individuals are taken in order of RIN, and each one with a note
 * link has its chain walked: a callback examines the text of every member visited, and the way the
 * walk ended is turned into a problem afterwards. Nothing here catches a failure to open or read,
 * so it reaches the caller instead of a report.
 */
#include "tools/notescan/check.h"

#include <cstdio>

#include "paf/individual.h"
#include "paf/journal.h"
#include "paf/note_chain.h"
#include "paf/notes.h"
#include "tools/notescan/database.h"
#include "tools/notescan/note_text.h"

namespace notescan {

namespace {

// Only exactly 1 takes the singular; 0 gives "0 bytes".
std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string hexByte(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// The problems of one database, gathered as they are found.
class Checker {
 public:
  Checker(std::string_view dir, Report& report) : dir_(dir), db_(openDatabase(dir)), report_(report) {}

  void run() {
    checkFiles();
    // One walker serves the whole loop: with Sharing::Report it has to remember the records of
    // earlier individuals to tell that a later chain runs into them.
    paf::ChainWalker walker(db_->notes(), paf::ChainWalker::Sharing::Report);
    report_.individuals = static_cast<long>(db_->individualCount());
    for (long rin = 1; rin <= report_.individuals; ++rin) {
      int link = paf::readIndividual(db_->individuals(), static_cast<double>(rin)).noteLink();
      if (link != 0) checkNotes(walker, static_cast<int>(rin), link);
    }
  }

 private:
  // Each problem passes through here, so the wording and isDamage cannot disagree: damage reads
  // "RIN 7: ...", anything milder "RIN 7: notice: ...".
  void add(ProblemKind kind, int rin, int record, const std::string& where, const std::string& text) {
    report_.problems.push_back({kind, rin, record, where + (isDamage(kind) ? ": " : ": notice: ") + text});
  }
  // RIN 0 and record 0 stand for a problem of the file as a whole, as individuals are counted from
  // 1.
  void fileProblem(ProblemKind kind, std::string_view file, const std::string& text) {
    add(kind, 0, 0, std::string(file), text);
  }
  void problem(ProblemKind kind, int rin, int record, const std::string& text) {
    add(kind, rin, record, "RIN " + std::to_string(rin), text);
  }

  void checkFiles() {
    if (paf::presenceTest(databaseFile(dir_, paf::kJournalName)))
      fileProblem(ProblemKind::InterruptedImport, paf::kJournalName,
                  "an import was interrupted; textloom undoes it when it next opens this database");
    uint64_t indivLength = db_->individuals().length();
    if (indivLength % paf::kIndividualRecordSize != 0)
      fileProblem(ProblemKind::FileLength, paf::fileName(paf::PafFile::Individuals),
                  "its length, " + plural(static_cast<long>(indivLength), "byte", "bytes") +
                      ", is not a whole number of 92-byte records");
    uint64_t notesLength = db_->notes().length();
    if (notesLength % paf::kNoteRecordSize != 0)
      fileProblem(ProblemKind::FileLength, paf::fileName(paf::PafFile::Notes),
                  "its length, " + plural(static_cast<long>(notesLength), "byte", "bytes") +
                      ", is not a whole number of 256-byte note records");
    // Must happen before any chain is walked, because highest_ is still 0 until then and every
    // note record would count as above it.
    highest_ = paf::readHighestNoteRecord(db_->notes());
    if (highest_ > paf::kMaxNoteRecord)
      fileProblem(ProblemKind::FullNoteFile, paf::fileName(paf::PafFile::Notes),
                  "its header names " + std::to_string(highest_) +
                      " as the highest note record, above 32767: no note record can be added");
  }

  void checkNotes(paf::ChainWalker& walker, int rin, int noteLink) {
    ++report_.withNotes;
    paf::NoteLineCounter lines;
    // Starting at 0 makes the beginning of the text look like the place after a NUL, where a 0x01
    // flag is allowed. It lives outside the callback because a line may end with the last byte of
    // one record and the flag of the next line open the following one.
    uint8_t before = 0;  // the text byte before the next one, across records
    // Overwritten by each member, so after the walk it speaks of the last one visited.
    bool lastEmpty = false;
    paf::ChainEnd end = walker.walk(
        noteLink,
        [&](const paf::ChainMember& m) {
          ++report_.noteRecords;
          if (m.record > highest_) aboveHighest(rin, m.record);
          MemberText t = memberText(m);
          const std::string at = "note record " + std::to_string(m.record);
          if (t.strayInFirst)
            problem(ProblemKind::StrayBytes, rin, m.record,
                    at + " has stray bytes after the end of the text in its first half");
          if (t.strayAfterEnd)
            problem(ProblemKind::StrayBytes, rin, m.record,
                    at + " has stray bytes in its second half after the text ended in its first half");
          if (t.strayInSecond)
            problem(ProblemKind::StrayBytes, rin, m.record,
                    at + " has stray bytes after the end of the text in its second half");
          // Passes `before` by reference; the members must therefore be checked in chain order.
          checkTextBytes(rin, m.record, t, before);
          lines.add(t.bytes);
          lastEmpty = t.empty();
        },
        rin);

    switch (end.kind) {
      case paf::ChainEnd::Kind::NoNotes:
        break;
      case paf::ChainEnd::Kind::Complete:
        // An empty record matters only where the chain ended properly; after a broken link the
        // last member visited need not be the end of the notes.
        if (lastEmpty)
          problem(ProblemKind::EmptyLastRecord, rin, end.record,
                  "the notes end in note record " + std::to_string(end.record) + ", which holds no text");
        break;
      case paf::ChainEnd::Kind::BadLink:
        // Filed under the record that holds the link, since the link itself names no record.
        problem(ProblemKind::BadLink, rin, end.from, paf::chainDamageText(end));
        break;
      case paf::ChainEnd::Kind::Loop:
        problem(ProblemKind::Loop, rin, end.record, paf::chainDamageText(end));
        break;
      case paf::ChainEnd::Kind::Shared:
        problem(ProblemKind::SharedRecord, rin, end.record, paf::chainDamageText(end));
        break;
      case paf::ChainEnd::Kind::BeyondEnd:
        // Makes the test that the callback makes for visited members, so a single link can yield
        // two problems: one for the header's count and one for the file's length.
        if (end.record > highest_) aboveHighest(rin, end.record);
        problem(ProblemKind::BeyondEnd, rin, end.record, paf::chainDamageText(end));
        break;
    }
    // Tested however the walk ended; for a broken chain the count covers the members that were
    // reached.
    if (lines.count() > paf::kNoteLineLimit)
      problem(ProblemKind::TooManyLines, rin, 0,
              "the notes hold " + std::to_string(lines.count()) + " lines, more than " +
                  std::to_string(paf::kNoteLineLimit));
  }

  void aboveHighest(int rin, int record) {
    problem(ProblemKind::AboveHighest, rin, record, paf::aboveHighestText(record, highest_));
  }

  // Text is made of characters, the NULs that end lines and the flags that
  // begin them; a flag 0x01 stands only right after a NUL or at the start of
  // the text. Bytes 128 to 255 are characters of PAF's code page.
  void checkTextBytes(int rin, int record, const MemberText& t, uint8_t& before) {
    // The codes are counted and only the first is described, so a record full of them gives one
    // notice instead of hundreds.
    long bad = 0;
    size_t firstAt = 0;
    uint8_t firstByte = 0;
    for (size_t i = 0; i < t.bytes.size(); ++i) {
      uint8_t b = t.bytes[i];
      // For the bytes 0x41 0x00 0x01 0x01 the first 0x01 passes because a NUL precedes it, while
      // the second follows a 0x01 and is counted as a control code.
      bool ok = b >= 32 || b == 0 || (b == paf::kEmptyLineBeforeFlag && before == 0);
      if (!ok && bad++ == 0) {
        // The index counts text bytes only; recordOffset turns it into the place within the stored
        // record, which is what the message names.
        firstAt = MemberText::recordOffset(i);
        firstByte = b;
      }
      before = b;
    }
    if (bad > 0)
      problem(ProblemKind::ControlByte, rin, record,
              "note record " + std::to_string(record) + " holds " +
                  plural(bad, "control code", "control codes") + " in its text, the first " +
                  hexByte(firstByte) + " at offset " + std::to_string(firstAt));
  }

  std::string dir_;
  std::unique_ptr<paf::Database> db_;
  Report& report_;
  long highest_ = 0;
};

}  // namespace

// There is no default case, so a compiler can warn when a new kind is not sorted into either
// group; a value outside the list counts as damage.
bool isDamage(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::FileLength:
    case ProblemKind::InterruptedImport:
    case ProblemKind::BadLink:
    case ProblemKind::Loop:
    case ProblemKind::SharedRecord:
    case ProblemKind::AboveHighest:
    case ProblemKind::BeyondEnd:
      return true;
    case ProblemKind::FullNoteFile:
    case ProblemKind::EmptyLastRecord:
    case ProblemKind::TooManyLines:
    case ProblemKind::ControlByte:
    case ProblemKind::StrayBytes:
      return false;
  }
  return true;
}

bool Report::damaged() const {
  for (const Problem& p : problems)
    if (isDamage(p.kind)) return true;
  return false;
}

// With 3 individuals, 2 of them with notes in 5 records, one loop and two stray-byte notices this
// gives "3 individuals, 2 with notes in 5 note records: 1 problem found, 2 notices". Notices alone
// still read "no problems found", followed by their number.
std::string Report::summary() const {
  long damage = 0;
  for (const Problem& p : problems) damage += isDamage(p.kind) ? 1 : 0;
  const long notices = static_cast<long>(problems.size()) - damage;
  std::string s = plural(individuals, "individual", "individuals") + ", " + std::to_string(withNotes) +
                  " with notes in " + plural(noteRecords, "note record", "note records") + ": " +
                  (damage == 0 ? std::string("no problems") : plural(damage, "problem", "problems")) +
                  " found";
  if (notices > 0) s += ", " + plural(notices, "notice", "notices");
  return s;
}

Report checkDatabase(std::string_view dir) {
  Report report;
  // The temporary Checker writes into `report` by reference and is gone, with its open database,
  // before the report is returned.
  Checker(dir, report).run();
  return report;
}

}  // namespace notescan
