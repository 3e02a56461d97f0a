#include "tools/notescan/check.h"

#include <cstdio>

#include "paf/individual.h"
#include "paf/journal.h"
#include "paf/notes.h"
#include "tools/notescan/chain_walk.h"
#include "tools/notescan/database.h"
#include "tools/notescan/note_text.h"

namespace notescan {

namespace {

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
  Checker(std::string_view dir, Report& report) : dir_(dir), db_(dir), report_(report) {}

  void run() {
    checkFiles();
    ChainWalker walker(db_.notes, ChainWalker::Sharing::Report);
    lastRecord_ = walker.lastRecordInFile();
    report_.individuals = db_.individuals;
    for (long rin = 1; rin <= db_.individuals; ++rin) {
      int link = paf::readIndividual(db_.indiv, static_cast<double>(rin)).noteLink();
      if (link != 0) checkNotes(walker, static_cast<int>(rin), link);
    }
  }

 private:
  void fileProblem(ProblemKind kind, const std::string& line) {
    report_.problems.push_back({kind, 0, 0, line});
  }
  void problem(ProblemKind kind, int rin, int record, const std::string& text) {
    report_.problems.push_back({kind, rin, record, "RIN " + std::to_string(rin) + ": " + text});
  }

  void checkFiles() {
    if (paf::presenceTest(databaseFile(dir_, paf::kJournalName)))
      fileProblem(ProblemKind::InterruptedImport,
                  std::string(paf::kJournalName) +
                      ": an import was interrupted; textloom undoes it when it next opens this database");
    uint64_t indivLength = db_.indiv.length();
    if (indivLength % paf::kIndividualRecordSize != 0)
      fileProblem(ProblemKind::FileLength, "INDIV2.DAT: its length, " +
                                               plural(static_cast<long>(indivLength), "byte", "bytes") +
                                               ", is not a whole number of 92-byte records");
    uint64_t notesLength = db_.notes.length();
    if (notesLength % paf::kNoteRecordSize != 0)
      fileProblem(ProblemKind::FileLength, "NOTES2.DAT: its length, " +
                                               plural(static_cast<long>(notesLength), "byte", "bytes") +
                                               ", is not a whole number of 256-byte note records");
    highest_ = paf::readHighestNoteRecord(db_.notes);
    if (highest_ > paf::kMaxNoteRecord)
      fileProblem(ProblemKind::HeaderNumber, "NOTES2.DAT: its header names " + std::to_string(highest_) +
                                                 " as the highest note record, above 32767");
  }

  void checkNotes(ChainWalker& walker, int rin, int noteLink) {
    ++report_.withNotes;
    paf::NoteLineCounter lines;
    uint8_t before = 0;  // the text byte before the next one, across records
    bool lastEmpty = false;
    ChainEnd end = walker.walk(rin, noteLink, [&](const ChainMember& m) {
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
      checkTextBytes(rin, m.record, t, before);
      lines.add(t.bytes);
      lastEmpty = t.empty();
    });

    const std::string from = end.from == 0 ? "the note link" : "note record " + std::to_string(end.from);
    switch (end.kind) {
      case ChainEnd::Kind::NoNotes:
        break;
      case ChainEnd::Kind::Complete:
        if (lastEmpty)
          problem(ProblemKind::EmptyLastRecord, rin, end.record,
                  "the notes end in note record " + std::to_string(end.record) + ", which holds no text");
        break;
      case ChainEnd::Kind::BadLink:
        problem(ProblemKind::BadLink, rin, end.from,
                from + " holds " + std::to_string(end.link) + ", not a note record number (1 to 32767)");
        break;
      case ChainEnd::Kind::Loop:
        problem(ProblemKind::Loop, rin, end.record,
                "the notes loop: " + from + " links back to note record " + std::to_string(end.record));
        break;
      case ChainEnd::Kind::Shared:
        problem(ProblemKind::SharedRecord, rin, end.record,
                "note record " + std::to_string(end.record) + " is also in the notes of RIN " +
                    std::to_string(end.owner));
        break;
      case ChainEnd::Kind::BeyondEnd:
        if (end.record > highest_) aboveHighest(rin, end.record);
        problem(ProblemKind::BeyondEnd, rin, end.record,
                "note record " + std::to_string(end.record) + " lies beyond the end of NOTES2.DAT" +
                    (lastRecord_ < 0 ? std::string(", which holds no note records")
                                     : ", whose last note record is " + std::to_string(lastRecord_)));
        break;
    }
    if (lines.count() > kNoteLineLimit)
      problem(ProblemKind::TooManyLines, rin, 0,
              "the notes hold " + std::to_string(lines.count()) + " lines, more than " +
                  std::to_string(kNoteLineLimit));
  }

  void aboveHighest(int rin, int record) {
    problem(ProblemKind::AboveHighest, rin, record,
            "note record " + std::to_string(record) + " lies above the highest note record, " +
                std::to_string(highest_) + ", that the NOTES2.DAT header names");
  }

  // Text is made of the codes 32 to 127, the NULs that end lines and the
  // flags that begin them; a flag 0x01 stands only right after a NUL or at
  // the start of the text.
  void checkTextBytes(int rin, int record, const MemberText& t, uint8_t& before) {
    long bad = 0;
    size_t firstAt = 0;
    uint8_t firstByte = 0;
    for (size_t i = 0; i < t.bytes.size(); ++i) {
      uint8_t b = t.bytes[i];
      bool ok = (b >= 32 && b <= 127) || b == 0 || (b == paf::kEmptyLineBeforeFlag && before == 0);
      if (!ok && bad++ == 0) {
        firstAt = MemberText::recordOffset(i);
        firstByte = b;
      }
      before = b;
    }
    if (bad > 0)
      problem(ProblemKind::BadTextByte, rin, record,
              "note record " + std::to_string(record) + " holds " + plural(bad, "byte", "bytes") +
                  " outside 32 to 127 in its text, the first " + hexByte(firstByte) + " at offset " +
                  std::to_string(firstAt));
  }

  std::string dir_;
  Database db_;
  Report& report_;
  long highest_ = 0;
  int64_t lastRecord_ = -1;
};

}  // namespace

std::string Report::summary() const {
  std::string s = plural(individuals, "individual", "individuals") + ", " + std::to_string(withNotes) +
                  " with notes in " + plural(noteRecords, "note record", "note records") + ": ";
  if (problems.empty()) return s + "no problems found";
  return s + plural(static_cast<long>(problems.size()), "problem", "problems") + " found";
}

Report checkDatabase(std::string_view dir) {
  Report report;
  Checker(dir, report).run();
  return report;
}

}  // namespace notescan
