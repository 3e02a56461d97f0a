// notescan: the check of a database's notes, the text of notes, the demo
// database, and the command line with its exit codes.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "paf/notes.h"
#include "support/paf_builder.h"
#include "support/session_driver.h"
#include "support/temp_dir.h"
#include "tools/notescan/chain_walk.h"
#include "tools/notescan/check.h"
#include "tools/notescan/cli.h"
#include "tools/notescan/demo.h"
#include "tools/notescan/note_text.h"
#include "tools/notescan/show.h"

using testing_support::Bytes;
using testing_support::PafBuilder;
using testing_support::Person;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Stores the value as two bytes, low byte first. The cast through int16_t lets a case pass a
// number that does not fit: 40000 is 0x9C40, so the bytes are 0x40 and 0x9C and get16 reads them
// back as -25536. The caller must leave two bytes of room at `at`.
void put16(Bytes& b, size_t at, int v) {
  auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  b[at] = static_cast<uint8_t>(u & 0xFF);
  b[at + 1] = static_cast<uint8_t>(u >> 8);
}

// The inverse of put16. The outer cast to int16_t restores the sign, so the bytes 0xFF 0xFF give
// -1 and not 65535. The demo tests read links with it so that they do not lean on the product's
// own decoding.
int get16(const Bytes& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}

// A 256-byte note record: the link to the next record, then the text.
Bytes noteRec(int next, const Bytes& text) {
  // The record starts as all NULs, so whatever the text does not fill reads as the end of the
  // text. The text may hold at most 254 bytes, since it is copied in behind the two link bytes
  // with no check of its length.
  Bytes r(256, 0);
  put16(r, 0, next);
  std::copy(text.begin(), text.end(), r.begin() + 2);
  return r;
}

// Takes ints so that a case can mix characters with values such as 0xE9 in one list without a cast
// for each.
Bytes text(std::initializer_list<int> bytes) {
  Bytes b;
  for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// The encoding adds two bytes to each line, a flag in front and a NUL behind. So a line of 252
// characters fills the 254 text bytes of a record, and one of 124 fills the 126 of a first half.
// Several cases below rest on these sizes.
Bytes lines(const std::vector<std::string>& ls) { return testing_support::encodeNoteLines(ls); }

// Numbers the lines from 1, so the last line carries n and the length of the text can be worked
// out from the digits.
std::vector<std::string> manyLines(int n, const std::string& stem = "line ") {
  std::vector<std::string> ls;
  for (int i = 1; i <= n; ++i) ls.push_back(stem + std::to_string(i));
  return ls;
}

void appendBytes(const fs::path& file, size_t n, uint8_t value = 0x55) {
  Bytes b = readFile(file);
  b.insert(b.end(), n, value);
  writeFile(file, b);
}

// Used to cut whole records off the end. A length of 3 * 256 keeps records 0 to 2, because record
// 0 is the header.
void truncateTo(const fs::path& file, size_t n) { fs::resize_file(file, n); }

// Replaces bytes in place, so the length of the file stays the same and the file must already
// reach past the last byte written. A header field has to be given at its full width, as in
// "40000" with five spaces, or digits of the old value could remain behind the new ones.
void overwrite(const fs::path& file, size_t at, const std::string& bytes) {
  Bytes b = readFile(file);
  std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  writeFile(file, b);
}

// Three individuals without notes; each case adds its own.
PafBuilder family() {
  // The order of the calls sets the RINs: Smith is 1, Jones 2 and brown 3. With the header record
  // that makes an INDIV2.DAT of 4 * 92 = 368 bytes, from which the 408 bytes of the part record
  // case follow (368 + 40). Adding a person here changes the expected lengths, counts and
  // summaries.
  PafBuilder b;
  b.person({.surname = "Smith", .given1 = "John", .given2 = "Henry"});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F'});
  b.person({.surname = "brown", .given1 = "Alan", .given2 = ""});
  return b;
}

// Keeps the order of the report, so the tests that compare these lines also fix the order in which
// problems are named.
std::vector<std::string> problemLines(const notescan::Report& r) {
  std::vector<std::string> out;
  for (const auto& p : r.problems) out.push_back(p.line);
  return out;
}

// Turns a list into one string so that a failed comparison prints both lists whole. No problems at
// all gives the empty string, which the test of sound notes relies on.
std::string joined(const std::vector<std::string>& ls) {
  std::string s;
  for (const auto& l : ls) s += l + "\n";
  return s;
}

struct CliRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the command inside the test process with string streams in place of stdout and stderr, so a
// test can tell which of the two a text went to. Only the last test in the file starts the real
// program.
CliRun notescanRun(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = notescan::runCommand(args, out, err);
  return {code, out.str(), err.str()};
}

// ------------------------------------------------------------------ check

struct DamageCase {
  const char* name;
  // Runs before the files are written and shapes what the builder will write.
  std::function<void(PafBuilder&)> build;
  // For damage that needs the finished files, such as a wrong length, a missing file or a leftover
  // journal.
  std::function<void(const fs::path&)> after;  // changes to the written files, or nullptr
  // The complete report in order. A problem too many fails the case as much as one too few, so
  // each case also shows that one kind of damage does not set off reports of another kind.
  std::vector<std::string> expected;
};

TEST(CheckDatabase, ReportsEachKindOfDamage) {
  const std::vector<DamageCase> cases = {
      {"loop of two records",
       [](PafBuilder& b) {
         b.noteRecord(1, noteRec(2, lines({"A"})));
         b.noteRecord(2, noteRec(1, lines({"B"})));
         b.noteLink(1, 1);
         b.highestNoteRecord(2);
       },
       nullptr,
       {"RIN 1: the notes loop: note record 2 links back to note record 1"}},
      {"record linking to itself",
       [](PafBuilder& b) {
         b.noteRecord(1, noteRec(1, lines({"A"})));
         b.noteLink(2, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 2: the notes loop: note record 1 links back to note record 1"}},
      {"long chain looping back into its middle",
       [](PafBuilder& b) {
         // Each record full, so that no run of NULs adds lines to the count.
         for (int q = 1; q <= 50; ++q)
           b.noteRecord(q, noteRec(q == 50 ? 25 : q + 1, lines({std::string(252, 'x')})));
         // The chain starts at record 1, but the loop closes at 25. The walk therefore has to
         // compare each link with all the records it has passed; comparing with the first one
         // alone would never end here.
         b.noteLink(1, 1);
         b.highestNoteRecord(50);
       },
       nullptr,
       {"RIN 1: the notes loop: note record 50 links back to note record 25"}},
      {"chain running into the chain of another individual",
       [](PafBuilder& b) {
         // RIN 1 owns records 1 and 2, and record 3 of RIN 3 leads into record 2. The problem is
         // put down to RIN 3 because RIN 1 was walked first, and the message names that first
         // holder.
         b.noteRecord(1, noteRec(2, lines({"A"})));
         b.noteRecord(2, noteRec(0, lines({"B"})));
         b.noteRecord(3, noteRec(2, lines({"C"})));
         b.noteLink(1, 1);
         b.noteLink(3, 3);
         b.highestNoteRecord(3);
       },
       nullptr,
       {"RIN 3: note record 2 is also in the notes of RIN 1"}},
      {"two individuals whose notes begin at one record",
       [](PafBuilder& b) {
         b.noteRecord(1, noteRec(0, lines({"A"})));
         b.noteLink(1, 1);
         b.noteLink(2, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 2: note record 1 is also in the notes of RIN 1"}},
      {"negative note link",
       [](PafBuilder& b) { b.noteLink(1, -3); },
       nullptr,
       {"RIN 1: the note link holds -3, not a note record number (1 to 32767)"}},
      {"next record stored as 40000, which reads as negative",
       [](PafBuilder& b) {
         // put16 keeps the low 16 bits, and 40000 - 65536 = -25536 is the number the message must
         // show.
         b.noteRecord(1, noteRec(40000, lines({"A"})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: note record 1 holds -25536, not a note record number (1 to 32767)"}},
      {"member above the highest note record of the header",
       [](PafBuilder& b) {
         // Record 3 is in the file, so only the header's lower number makes it a problem. The
         // expected list holds no line about the end of the file.
         b.noteRecord(1, noteRec(0, lines({"A"})));
         b.noteRecord(3, noteRec(0, lines({"B"})));
         b.noteLink(1, 1);
         b.noteLink(2, 3);
         b.highestNoteRecord(2);
       },
       nullptr,
       {"RIN 2: note record 3 lies above the highest note record, 2, that the NOTES2.DAT header names"}},
      {"member beyond the end of NOTES2.DAT",
       [](PafBuilder& b) {
         // The header still names 3 after the file is cut to records 0 to 2, so this is the
         // reverse of the case above: within the header's number but beyond the file.
         b.noteRecord(1, noteRec(3, lines({"A"})));
         b.noteLink(1, 1);
         b.highestNoteRecord(3);
       },
       [](const fs::path& d) { truncateTo(d / "NOTES2.DAT", 3 * 256); },
       {"RIN 1: note record 3 lies beyond the end of NOTES2.DAT, whose last note record is 2"}},
      {"notes without a NOTES2.DAT",
       [](PafBuilder& b) { b.noteLink(3, 1); },
       [](const fs::path& d) { fs::remove(d / "NOTES2.DAT"); },
       {"RIN 3: note record 1 lies above the highest note record, 0, that the NOTES2.DAT header names",
        "RIN 3: note record 1 lies beyond the end of NOTES2.DAT, which holds no note records"}},
      {"chain ending in an empty record",
       [](PafBuilder& b) {
         // The text of record 1 is sound, yet a chain may not end in a record that adds nothing to
         // it.
         b.noteRecord(1, noteRec(2, lines({"A"})));
         b.noteRecord(2, noteRec(0, {}));
         b.noteLink(1, 1);
         b.highestNoteRecord(2);
       },
       nullptr,
       {"RIN 1: the notes end in note record 2, which holds no text"}},
      {"705 lines",
       [](PafBuilder& b) { b.notes(2, manyLines(705)); },
       nullptr,
       {"RIN 2: the notes hold 705 lines, more than 704"}},
      {"704 stored lines, one after an empty line, count 705",
       [](PafBuilder& b) {
         // The empty line is stored only as the flag 0x01 of the line after it. So 704 flagged
         // lines are in the file while the count comes to 705, and it is the count that the limit
         // applies to.
         auto ls = manyLines(704);
         ls.insert(ls.begin() + 10, "");
         b.notes(1, ls);
       },
       nullptr,
       {"RIN 1: the notes hold 705 lines, more than 704"}},
      {"control and high bytes in a line",
       [](PafBuilder& b) {
         // Offsets in the message count from the start of the record, link included. The text
         // begins at 2, so the flag is at 2, 'A' at 3 and 0x07 at 4. 0xE9 is the second of the two
         // bytes counted.
         b.noteRecord(1, noteRec(0, text({0x00, 'A', 0x07, 'B', 0xE9, 0x00})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: note record 1 holds 2 bytes outside 32 to 127 in its text, the first 0x07 at offset 4"}},
      {"empty-line flag inside a line",
       [](PafBuilder& b) {
         // 0x01 is accepted only where a flag belongs. Here no NUL has ended the line that began
         // with 'A', so the byte counts as a control character inside it.
         b.noteRecord(1, noteRec(0, text({0x00, 'A', 0x01, 'B', 0x00})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: note record 1 holds 1 byte outside 32 to 127 in its text, the first 0x01 at offset 4"}},
      {"stray bytes after the end of the text in a first half",
       [](PafBuilder& b) {
         // The three NULs after 'A' end the text of this half, which leaves 'x' and 'y' as stray.
         // Both are printable, so no second message about bytes outside 32 to 127 may appear.
         b.noteRecord(1, noteRec(0, text({0x00, 'A', 0x00, 0x00, 0x00, 'x', 'y'})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: note record 1 has stray bytes after the end of the text in its first half"}},
      {"text in the second half after the text ended in the first",
       [](PafBuilder& b) {
         Bytes r = noteRec(0, lines({"A"}));
         r[128 + 5] = 0x07;  // cleared by the tidying, so no byte outside 32 to 127 either
         b.noteRecord(1, r);
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: note record 1 has stray bytes in its second half after the text ended in its first half"}},
      {"stray bytes after the end of the text in a second half",
       [](PafBuilder& b) {
         // A line of 124 characters fills the first half's 126 text bytes.
         Bytes t = lines({std::string(124, 'a'), "B"});
         // The long line takes up the first half, so "B" with its flag and NUL opens the second.
         // That NUL and the two added here make a run of three, and 'q' behind it is stray.
         t.insert(t.end(), {0x00, 0x00, 'q'});
         b.noteRecord(1, noteRec(0, t));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: note record 1 has stray bytes after the end of the text in its second half"}},
      {"INDIV2.DAT ending in a part of a record",
       [](PafBuilder&) {},
       [](const fs::path& d) { appendBytes(d / "INDIV2.DAT", 40); },
       {"INDIV2.DAT: its length, 408 bytes, is not a whole number of 92-byte records"}},
      {"NOTES2.DAT ending in a lone first half",
       [](PafBuilder&) {},
       [](const fs::path& d) { appendBytes(d / "NOTES2.DAT", 128, 0); },
       {"NOTES2.DAT: its length, 640 bytes, is not a whole number of 256-byte note records"}},
      {"header naming a highest note record above 32767",
       [](PafBuilder&) {},
       [](const fs::path& d) { overwrite(d / "NOTES2.DAT", 1, "40000     "); },
       {"NOTES2.DAT: its header names 40000 as the highest note record, above 32767"}},
      {"journal of an interrupted import",
       [](PafBuilder&) {},
       [](const fs::path& d) { writeFile(d / "textloom.jnl", std::string("TLJRNL01")); },
       {"textloom.jnl: an import was interrupted; textloom undoes it when it next opens this database"}},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so that a journal or a cut file of one case cannot show up in
    // the next.
    TempDir dir;
    PafBuilder b = family();
    c.build(b);
    b.write(dir.path());
    if (c.after) c.after(dir.path());
    // Read after the damage is done and before the check runs, so that any difference found at the
    // end of the loop body was written by the check itself.
    Bytes before = readFile(dir / "NOTES2.DAT");
    notescan::Report r = notescan::checkDatabase(dir.typed());
    EXPECT_EQ(joined(problemLines(r)), joined(c.expected)) << c.name;
    EXPECT_FALSE(r.clean()) << c.name;
    EXPECT_EQ(readFile(dir / "NOTES2.DAT"), before) << c.name << ": the check wrote";
  }
}

struct CleanCase {
  const char* name;
  std::function<void(PafBuilder&)> build;
  std::string summary;
};

// The counterpart of the damage cases: it holds text that comes close to a limit or looks odd and
// must still pass. The summaries fix the number of note records too, so they depend on how many
// bytes each case encodes to.
TEST(CheckDatabase, FindsNothingInSoundNotes) {
  const std::vector<CleanCase> cases = {
      {"no notes at all", [](PafBuilder&) {},
       "3 individuals, 0 with notes in 0 note records: no problems found"},
      {"notes over several records, with empty lines",
       [](PafBuilder& b) {
         // The stem has 35 characters, so nine lines take 38 bytes and 31 take 39, flag and NUL
         // included: 342 + 1209 = 1551 bytes. At 254 to a record that is 7 records, and the single
         // line of RIN 3 brings the total to 8. The empty lines add no bytes, as they only change
         // a flag.
         auto ls = manyLines(40, "a longer line of note text, number ");
         ls.insert(ls.begin() + 3, "");
         ls.insert(ls.begin() + 20, "");
         b.notes(1, ls);
         b.notes(3, {"One line"});
       },
       "3 individuals, 2 with notes in 8 note records: no problems found"},
      {"704 lines, one of them after an empty line",
       [](PafBuilder& b) {
         // 703 lines and one empty line count exactly 704, the most allowed. They encode to 72 +
         // 810 + 6040 = 6922 bytes, which needs 28 records of 254.
         auto ls = manyLines(703);
         ls.insert(ls.begin() + 1, "");
         b.notes(2, ls);
       },
       "3 individuals, 1 with notes in 28 note records: no problems found"},
      {"text filling its last record to the end", [](PafBuilder& b) { b.notes(1, {std::string(252, 'w')}); },
       "3 individuals, 1 with notes in 1 note record: no problems found"},
      {"text after a NUL left in a record that held none, and a byte 127",
       [](PafBuilder& b) {
         // Neither the 0x01 after the leading NUL nor the 127 may be reported: the first stands
         // where a line can begin, and 127 is the top of the accepted range.
         b.noteRecord(1, noteRec(0, text({0x00, 0x01, 'A', 0x7F, 0x00})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       "3 individuals, 1 with notes in 1 note record: no problems found"},
      {"header above every record in the file",
       [](PafBuilder& b) {
         // A header number that is too high is no damage as long as no chain leads to a record
         // that is not there. Only a number that is too low is reported.
         b.notes(1, {"A"});
         b.highestNoteRecord(9);
       },
       "3 individuals, 1 with notes in 1 note record: no problems found"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PafBuilder b = family();
    c.build(b);
    b.write(dir.path());
    notescan::Report r = notescan::checkDatabase(dir.typed());
    EXPECT_EQ(joined(problemLines(r)), "") << c.name;
    EXPECT_EQ(r.summary(), c.summary) << c.name;
  }
}

TEST(CheckDatabase, CountsWholeIndividualRecordsAndNamesProblemsPerRin) {
  TempDir dir;
  PafBuilder b = family();
  // Record 1 links to itself and is also the start of two individuals' notes, so one record yields
  // two kinds of problem.
  b.noteRecord(1, noteRec(1, lines({"A"})));
  b.noteLink(1, 1);
  b.noteLink(3, 1);
  b.highestNoteRecord(1);
  b.write(dir.path());
  // A part record at the end holds no individual to check.
  appendBytes(dir / "INDIV2.DAT", 91, 0xFF);
  notescan::Report r = notescan::checkDatabase(dir.typed());
  // The 91 added bytes are one short of a record. They are reported as a wrong length but must not
  // be counted as a fourth individual.
  EXPECT_EQ(r.individuals, 3);
  EXPECT_EQ(r.withNotes, 2);
  // The shared record counts once, although two individuals lead to it.
  EXPECT_EQ(r.noteRecords, 1);
  // The problem of the file comes first, then those of the individuals by RIN. RIN 3 gets the
  // sharing problem only: the loop in record 1 has been reported under RIN 1 and is not repeated.
  ASSERT_EQ(r.problems.size(), 3u) << joined(problemLines(r));
  EXPECT_EQ(r.problems[0].kind, notescan::ProblemKind::FileLength);
  EXPECT_EQ(r.problems[1].kind, notescan::ProblemKind::Loop);
  EXPECT_EQ(r.problems[1].rin, 1);
  EXPECT_EQ(r.problems[2].kind, notescan::ProblemKind::SharedRecord);
  EXPECT_EQ(r.problems[2].rin, 3);
  EXPECT_EQ(r.problems[2].record, 1);
  EXPECT_EQ(r.summary(), "3 individuals, 2 with notes in 1 note record: 3 problems found");
}

TEST(CheckDatabase, RefusesADirectoryWithoutADatabase) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"no INDIV2.DAT", [](const fs::path& d) { family().writeWithout(d, {"INDIV2.DAT"}); }},
      {"an empty INDIV2.DAT", [](const fs::path& d) { writeFile(d / "INDIV2.DAT", Bytes{}); }},
      {"a directory that does not exist", [](const fs::path&) {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.make(dir.path());
    std::string db =
        std::string(c.name) == "a directory that does not exist" ? (dir / "nowhere").string() : dir.typed();
    try {
      notescan::checkDatabase(db);
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test through the framework.
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const paf::Failure& f) {
      EXPECT_NE(std::string(f.what()).find("INDIV2.DAT"), std::string::npos) << c.name << ": " << f.what();
    }
    // The check must not create the file it misses. The size is part of the condition because one
    // case itself puts an empty INDIV2.DAT there, which may stay.
    EXPECT_FALSE(fs::exists(dir / "INDIV2.DAT") && fs::file_size(dir / "INDIV2.DAT") > 0) << c.name;
  }
}

// --------------------------------------------------------- text of notes

TEST(NoteLines, DecodeAsTheLineCountHasIt) {
  struct Case {
    const char* name;
    Bytes text;
    std::vector<std::string> lines;
    // False for text that lacks a flag. noteLines keeps such a line whole, but the count goes by
    // flags and need not agree, so it is not compared.
    bool wellFormed;  // the line count agrees
  };
  const std::vector<Case> cases = {
      {"flag 0x01 gives an empty line first",
       text({0x01, 'A', 'B', 0x00, 0x00, 'C', 0x00}),
       {"", "AB", "C"},
       true},
      {"NULs after the last line are no lines", text({0x00, 'A', 0x00, 0x00, 0x00, 0x00}), {"A"}, true},
      {"a NUL before a flagged first line is no line", text({0x00, 0x01, 'A', 0x00}), {"", "A"}, true},
      {"a line with a flag and no characters",
       text({0x00, 'A', 0x00, 0x00, 0x00, 0x00, 'B', 0x00}),
       {"A", "", "B"},
       true},
      {"nothing but NULs", Bytes(40, 0), {}, true},
      {"no flag before the first line", text({'A', 'B', 0x00, 0x00, 'C', 0x00}), {"AB", "C"}, false},
  };
  for (const auto& c : cases) {
    // NULs have a meaning that depends on what follows. In 0, 'A', 0, 0, 0, 0, 'B', 0 the four in
    // the middle are the end of "A", a flag and NUL that make an empty line, and the flag of "B".
    // The same four NULs with nothing behind them make no line.
    EXPECT_EQ(notescan::noteLines(c.text), c.lines) << c.name;
    if (c.wellFormed) {
      EXPECT_EQ(static_cast<long>(c.lines.size()), paf::countNoteLines(c.text)) << c.name;
    }
  }
}

// A database with notes to show: names as the candidate screen shows them.
PafBuilder showable() {
  PafBuilder b = family();
  b.notes(1, {"First line", "", "After an empty line"});
  // 300 characters do not fit the 254 text bytes of a record, so this line runs across a record
  // boundary and must come out in one piece. The 0x07 at its end has to be printed as the four
  // characters \x07, not sent raw to the terminal.
  b.notes(3, {"Only line", std::string(300, 'L') + "\x07"});
  return b;
}

TEST(Show, PrintsTheNameAndOneLinePerNoteLine) {
  TempDir dir;
  showable().write(dir.path());
  struct Case {
    const char* rin;
    std::string out;
  };
  // The space after "Mary" and "Alan" is part of the name as shown when there is no second given
  // name. RIN 2 has no notes and prints its name alone, with code 0.
  const std::vector<Case> cases = {
      {"1", "SMITH, John Henry\nFirst line\n\nAfter an empty line\n"},
      {"2", "JONES, Mary \n"},
      {"3", "BROWN, Alan \nOnly line\n" + std::string(300, 'L') + "\\x07\n"},
  };
  for (const auto& c : cases) {
    CliRun r = notescanRun({"show", dir.typed(), c.rin});
    EXPECT_EQ(r.code, 0) << c.rin << r.err;
    EXPECT_EQ(r.out, c.out) << c.rin;
    EXPECT_EQ(r.err, "") << c.rin;
  }
}

TEST(Dump, IntroducesTheNotesOfEachIndividualWithItsRinAndName) {
  TempDir dir;
  showable().write(dir.path());
  // RIN 2 is left out because it has no notes. Lines are indented by two spaces, but an empty line
  // stays wholly empty.
  CliRun r = notescanRun({"dump", dir.typed()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "RIN 1: SMITH, John Henry\n  First line\n\n  After an empty line\n"
            "RIN 3: BROWN, Alan \n  Only line\n  " +
                std::string(300, 'L') + "\\x07\n");
}

TEST(Show, PrintsDamagedNotesUpToTheDamageAndSaysWhere) {
  TempDir dir;
  PafBuilder b = family();
  const std::string a(252, 'a'), bb(252, 'b');  // each fills its record
  // Records 1 and 2 link to each other, and each individual enters the ring at a different one.
  // RIN 1 reads 1 then 2, and RIN 2 reads 2 then 1.
  b.noteRecord(1, noteRec(2, lines({a})));
  b.noteRecord(2, noteRec(1, lines({bb})));
  b.noteLink(1, 1);
  b.noteLink(2, 2);  // shares record 2: shown whole all the same
  b.highestNoteRecord(2);
  b.write(dir.path());
  CliRun show = notescanRun({"show", dir.typed(), "1"});
  // Code 1 stands for damage found while reading. The text up to it still goes to stdout and the
  // reason to stderr, so the two can be redirected apart.
  EXPECT_EQ(show.code, 1);
  EXPECT_EQ(show.out, "SMITH, John Henry\n" + a + "\n" + bb + "\n");
  EXPECT_EQ(show.err,
            "notescan: RIN 1: the notes loop: note record 2 links back to note record 1; "
            "the notes are shown up to there\n");
  // Damage in the notes of RIN 1 must not end the dump. RIN 2 follows with the same two records in
  // its own order and gets its own loop message.
  CliRun dump = notescanRun({"dump", dir.typed()});
  EXPECT_EQ(dump.code, 1);
  EXPECT_EQ(dump.out, "RIN 1: SMITH, John Henry\n  " + a + "\n  " + bb + "\n" + "RIN 2: JONES, Mary \n  " +
                          bb + "\n  " + a + "\n");
  EXPECT_NE(dump.err.find("RIN 2: the notes loop: note record 1 links back to note record 2"),
            std::string::npos)
      << dump.err;
}

TEST(NotesReader, ReadingTheSameIndividualTwiceIsNoLoop) {
  TempDir dir;
  showable().write(dir.path());
  // One reader serves both reads. Records it met in the first read must not count as visited in
  // the second, or the second would report a loop at its first record.
  notescan::NotesReader reader(dir.typed());
  notescan::IndividualNotes first = reader.read(1);
  notescan::IndividualNotes again = reader.read(1);
  EXPECT_EQ(again.damage, "");
  EXPECT_EQ(again.lines, first.lines);
}

// --------------------------------------------------------------- the demo

struct NameNode {
  // The links are record numbers in the name file, which are also the indexes into the vector
  // readNameTree returns. 0 means that there is no node on that side.
  int lower;
  std::string text;
  int higher;
};

// The name tree read from the bytes, independently of the product code.
std::vector<NameNode> readNameTree(const fs::path& file) {
  Bytes b = readFile(file);
  std::vector<NameNode> nodes;
  // A node takes 21 bytes: the lower link at 0, 17 bytes of text at 2 and the higher link at 19.
  // Record 0 is kept as well, so that a link can be used as an index unchanged. A part record at
  // the end is left out.
  for (size_t at = 0; at + 21 <= b.size(); at += 21) {
    std::string t(b.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  b.begin() + static_cast<std::ptrdiff_t>(at + 19));
    // Cuts the padding off the end: spaces, control bytes and bytes above 127. Without this the
    // same name with other padding would compare as different.
    while (!t.empty() &&
           (static_cast<unsigned char>(t.back()) < 33 || static_cast<unsigned char>(t.back()) > 127))
      t.pop_back();
    for (char& ch : t)
      if (static_cast<unsigned char>(ch) > 90) ch = static_cast<char>(ch - 32);
    nodes.push_back({get16(b, at), t, get16(b, at + 19)});
  }
  return nodes;
}

// The node that a search for `key` finds, walking from the root, or 0.
int findInTree(const std::vector<NameNode>& nodes, const std::string& key) {
  // Node 1 is the root and is compared as "NAME" whatever its text says. It only directs the
  // search to one side and is never returned as a match. The vector must hold at least two nodes.
  int next = key > std::string("NAME") ? nodes[1].higher : nodes[1].lower;
  // The bound on the steps ends the search in a tree whose links form a ring, which then counts as
  // not found.
  for (int steps = 0; next > 0 && steps < 1000; ++steps) {
    // at() throws when a link points past the last node, so a bad link fails the test and does not
    // read outside the vector.
    const NameNode& n = nodes.at(static_cast<size_t>(next));
    if (key == n.text) return next;
    next = key > n.text ? n.higher : n.lower;
  }
  return 0;
}

class DemoTest : public ::testing::Test {
 protected:
  // Writes a new demo database for each test, so a test may change it freely. If an ASSERT fails
  // here, the framework skips the body of the test.
  void SetUp() override {
    CliRun r = notescanRun({"demo", db});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.err, "");
  }
  Bytes indiv(int rin) {
    // Reads the file anew on each call, so it shows the current state. Record 0 is the header,
    // which puts RIN 1 at byte 92.
    Bytes all = readFile(dir / "db" / "INDIV2.DAT");
    return Bytes(all.begin() + 92 * rin, all.begin() + 92 * (rin + 1));
  }

  // Must stay declared before db: members are initialized in the order of their declaration, and
  // db takes its path from dir.
  TempDir dir;
  std::string db = (dir / "db").string();  // created by the demo
};

TEST_F(DemoTest, IsCleanWithNotesOverSeveralRecordsAndOneIndividualNearTheLimit) {
  notescan::Report r = notescan::checkDatabase(db);
  EXPECT_TRUE(r.clean()) << joined(problemLines(r));
  EXPECT_EQ(r.individuals, 12);
  EXPECT_EQ(r.withNotes, 5);

  // Opened by halves of 128 bytes, the unit the chain walker is given here, and read only, so that
  // counting the members cannot alter the database.
  paf::RecordFile notes(db + "/NOTES2.DAT", paf::kNoteHalfSize, paf::RecordFile::Access::ReadOnly);
  notescan::ChainWalker walker(notes, notescan::ChainWalker::Sharing::Follow);
  auto members = [&](int rin) {
    int n = 0;
    // The link to the first note record is the last two bytes of the 92-byte individual record, at
    // offset 90.
    walker.walk(rin, get16(indiv(rin), 90), [&](const notescan::ChainMember&) { ++n; });
    return n;
  };
  EXPECT_GE(members(1), 2);
  EXPECT_GE(members(5), 2);
  EXPECT_EQ(members(4), 0);
  notescan::NotesReader reader(db);
  notescan::IndividualNotes diary = reader.read(notescan::kDemoNearLimitRin);
  EXPECT_EQ(static_cast<long>(diary.lines.size()), notescan::kDemoNearLimitLines);
  // Together with the next line this keeps the number of lines between 691 and 703: within the
  // limit as written, but so close that a few added lines reach it.
  EXPECT_GT(notescan::kDemoNearLimitLines, 690);
  EXPECT_LT(notescan::kDemoNearLimitLines, 704);

  // The header names the last record, and the file ends with it.
  Bytes file = readFile(dir / "db" / "NOTES2.DAT");
  std::string field(file.begin() + 1, file.begin() + 11);
  long highest = std::stol(field);
  // The number stands at the left of a ten-byte field and is padded with spaces. stol would accept
  // other layouts too, so the field is rebuilt and compared as a whole.
  EXPECT_EQ(field, std::to_string(highest) + std::string(10 - std::to_string(highest).size(), ' '));
  // One more than the highest number, since the header takes up record 0.
  EXPECT_EQ(file.size(), 256u * static_cast<size_t>(highest + 1));
  Bytes indivFile = readFile(dir / "db" / "INDIV2.DAT");
  EXPECT_EQ(std::string(indivFile.begin() + 1, indivFile.begin() + 11), "12        ");
}

TEST_F(DemoTest, NamesFormASearchTreeThatFindsEveryName) {
  std::vector<NameNode> nodes = readNameTree(dir / "db" / "NAME2.DAT");
  ASSERT_GT(nodes.size(), 3u);
  for (int rin = 1; rin <= 12; ++rin) {
    Bytes p = indiv(rin);
    // 0 would mean no name and 1 is the root, which holds none, so a real name has a node of 2 or
    // more.
    EXPECT_GT(get16(p, 0), 1) << "RIN " << rin << " has a surname";
    EXPECT_GT(get16(p, 2), 1) << "RIN " << rin << " has a given name";
    for (size_t at : {0u, 2u, 4u}) {
      int node = get16(p, at);
      if (node == 0) continue;
      // Asks for the very node the individual points to, not just for one with equal text. Two
      // nodes with the same name would fail, as the search stops at the first one it meets.
      EXPECT_EQ(findInTree(nodes, nodes.at(static_cast<size_t>(node)).text), node)
          << "RIN " << rin << " name " << nodes[static_cast<size_t>(node)].text;
    }
  }
  // Every node below the root is reached by a search for its own name.
  for (size_t n = 2; n < nodes.size(); ++n)
    EXPECT_EQ(findInTree(nodes, nodes[n].text), static_cast<int>(n)) << nodes[n].text;
  notescan::NotesReader reader(db);
  EXPECT_EQ(reader.read(1).name, "HARGREAVES, Thomas Edward");
  EXPECT_EQ(reader.read(3).name, "JENKINS, William ");
}

TEST_F(DemoTest, MarriagesLinkSpousesAndChildren) {
  Bytes marr = readFile(dir / "db" / "MARR2.DAT");
  ASSERT_EQ(marr.size() % 28, 0u);
  // Record 0 is the header here too, so four records of 28 bytes mean three marriages.
  int marriages = static_cast<int>(marr.size() / 28) - 1;
  EXPECT_EQ(marriages, 3);
  std::vector<int> children(static_cast<size_t>(marriages + 1), 0);
  for (int m = 1; m <= marriages; ++m) {
    // A marriage holds the RINs of its spouses, and each spouse holds the number of the marriage
    // at offset 76. Both directions are compared, as a link in only one of them would leave the
    // records at odds.
    int husband = get16(marr, 28 * static_cast<size_t>(m)),
        wife = get16(marr, 28 * static_cast<size_t>(m) + 2);
    EXPECT_EQ(get16(indiv(husband), 76), m) << "marriage " << m;
    EXPECT_EQ(indiv(husband)[10], 'M') << "marriage " << m;
    EXPECT_EQ(get16(indiv(wife), 76), m) << "marriage " << m;
    EXPECT_EQ(indiv(wife)[10], 'F') << "marriage " << m;
  }
  for (int rin = 1; rin <= 12; ++rin) {
    int parents = get16(indiv(rin), 78);
    // An ASSERT, because the number is used as an index into children on the next line.
    ASSERT_LE(parents, marriages);
    if (parents > 0) ++children[static_cast<size_t>(parents)];
  }
  // Three generations: the first two marriages have children, and so does
  // the marriage of two of those children.
  for (int m = 1; m <= marriages; ++m) EXPECT_GE(children[static_cast<size_t>(m)], 2) << "marriage " << m;
  // RIN 5 has both a marriage of their own and a marriage of their parents, which ties the second
  // generation to the third.
  EXPECT_GT(get16(indiv(5), 76), 0);
  EXPECT_GT(get16(indiv(5), 78), 0);
}

TEST_F(DemoTest, DatesAreStoredAsPafDates) {
  using testing_support::pafDate;
  auto at = [&](int rin, size_t offset) {
    Bytes p = indiv(rin);
    return testing_support::Date{p[offset], p[offset + 1], p[offset + 2], p[offset + 3]};
  };
  EXPECT_EQ(at(1, 11), pafDate(1842, 3, 12));
  EXPECT_EQ(at(2, 11), testing_support::Date{});
  EXPECT_EQ(at(2, 23), pafDate(1845, 6, 3));
  EXPECT_EQ(at(3, 11), pafDate(1838, 0, 0, 1));
}

TEST_F(DemoTest, WritesAShortSampleTextFile) {
  Bytes sample = readFile(dir / "db" / "SAMPLE.TXT");
  ASSERT_FALSE(sample.empty());
  EXPECT_LT(sample.size(), 20000u);
  std::string s(sample.begin(), sample.end());
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  size_t start = 0, count = 0;
  // Measures the text between one CRLF and the next. The file is known to end in CRLF from the
  // check above, so the last line is measured like the others and no text is left over.
  for (size_t end; (end = s.find("\r\n", start)) != std::string::npos; start = end + 2, ++count)
    EXPECT_LE(end - start, 80u) << s.substr(start, end - start);
  EXPECT_GE(count, 3u);
}

TEST(Demo, RefusesToOverwriteAnExistingFile) {
  // The lower-case name shows that existing files are matched without regard to case, even where
  // the file system tells "notes2.dat" and "NOTES2.DAT" apart.
  const std::vector<std::string> existing = {"INDIV2.DAT", "notes2.dat", "MARR2.DAT", "SAMPLE.TXT"};
  for (const auto& name : existing) {
    TempDir dir;
    writeFile(dir / name, std::string("keep me"));
    CliRun r = notescanRun({"demo", dir.typed()});
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_NE(r.err.find("refusing to overwrite"), std::string::npos) << name << ": " << r.err;
    EXPECT_EQ(readFile(dir / name), testing_support::bytesOf("keep me")) << name;
    // Still one entry in the directory: the demo has to look for all its files before it writes
    // the first. With SAMPLE.TXT in the way, for example, no INDIV2.DAT may be left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << name;
  }
}

// Appending SAMPLE.TXT to all individuals through the real session leaves the
// demo database sound, with the diary stopped at the line limit.
TEST_F(DemoTest, StaysSoundAfterTextloomAddsTheSampleToEveryone) {
  // The session is given the bare name SAMPLE.TXT, so the current directory must be the database's
  // for as long as the session runs.
  testing_support::ScopedCwd cwd(dir / "db");
  testing_support::SessionRun run;
  // The whole script of keys is queued before run() starts the session. It follows the prompts in
  // order, so a change to a prompt shows up here as an error with the screen dumped.
  run.console.keys("c").line("").line("").line("SAMPLE.TXT").keys("y").keys("a").keys("y");
  run.console.keys(" ");  // the limit screen of the diary
  run.console.keys("n");
  run.run();
  ASSERT_EQ(run.error, "") << run.console.dump();
  notescan::Report r = notescan::checkDatabase(db);
  // The limit counts the lines read from the text file; the empty line
  // that textloom sets before the text it adds may take the count one over.
  std::vector<std::string> structural;
  for (const auto& p : r.problems)
    if (!(p.kind == notescan::ProblemKind::TooManyLines && p.rin == notescan::kDemoNearLimitRin))
      structural.push_back(p.line);
  EXPECT_EQ(joined(structural), "");
  notescan::NotesReader reader(db);
  EXPECT_GE(reader.read(notescan::kDemoNearLimitRin).lines.size(), 704u);
  // RIN 1 had notes before, RIN 4 had none and RIN 12 is the last individual, so this covers
  // adding to a chain, starting one and reaching the end of the file.
  for (int rin : {1, 4, 12}) {
    std::vector<std::string> ls = reader.read(rin).lines;
    ASSERT_GE(ls.size(), 2u) << rin;
    // The last line of the sample must also be the last line of the notes, which shows that the
    // text was added at the end and in full.
    EXPECT_EQ(ls.back(), "Photographs of the workshop are kept in the family album.") << rin;
  }
}

// ----------------------------------------------------------- command line

TEST(CommandLine, ExitCodesAndWhereTheTextGoes) {
  // The directories are shared by the cases below, so no command among them may change one. The
  // demo case is pointed at a database on purpose and has to refuse.
  TempDir clean, damaged, empty;
  family().write(clean.path());
  PafBuilder d = family();
  d.noteLink(2, -1);
  d.write(damaged.path());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    // Any other text only has to occur somewhere in the output, so wording around it may change.
    // An empty string is the stricter demand that nothing is printed.
    std::string out;  // expected in stdout; "" = stdout stays empty
    std::string err;  // expected in stderr; "" = stderr stays empty
  };
  // Code 0 means done with nothing wrong, 1 that damage was found and 2 that the command could not
  // be carried out. What the check finds is its result and goes to stdout; refusals and wrong
  // usage go to stderr.
  const std::vector<Case> cases = {
      {"check of a sound database", {"check", clean.typed()}, 0, "no problems found", ""},
      {"check finding problems", {"check", damaged.typed()}, 1, "RIN 2: the note link holds -1", ""},
      {"check without INDIV2.DAT", {"check", empty.typed()}, 2, "", empty.typed() + "INDIV2.DAT"},
      {"check of a missing directory", {"check", empty.typed() + "nowhere"}, 2, "", "nowhere/INDIV2.DAT"},
      {"show of a RIN above the last",
       {"show", clean.typed(), "4"},
       2,
       "",
       "RIN must be a number from 1 to 3"},
      {"show of a RIN that is not a number", {"show", clean.typed(), "2x"}, 2, "", "RIN must be a number"},
      {"show of RIN 0", {"show", clean.typed(), "0"}, 2, "", "RIN must be a number"},
      {"dump of a database without notes", {"dump", clean.typed()}, 0, "", ""},
      {"demo into a database", {"demo", clean.typed()}, 2, "", "refusing to overwrite"},
      {"no command", {}, 2, "", "Usage: notescan check DIR"},
      {"unknown command", {"fix", clean.typed()}, 2, "", "unknown command \"fix\""},
      {"check without a directory", {"check"}, 2, "", "Usage:"},
      {"check of two directories", {"check", clean.typed(), clean.typed()}, 2, "", "Usage:"},
      {"show without a RIN", {"show", clean.typed()}, 2, "", "Usage:"},
      {"help", {"--help"}, 0, "Usage: notescan check DIR", ""},
      {"version", {"--version"}, 0, std::string("notescan (textloom) ") + TEXTLOOM_VERSION + "\n", ""},
  };
  for (const auto& c : cases) {
    CliRun r = notescanRun(c.args);
    EXPECT_EQ(r.code, c.code) << c.name << "\nout: " << r.out << "\nerr: " << r.err;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << c.name;
    } else {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << c.name << ": " << r.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    }
  }
}

TEST(CommandLine, TheProgramExitsWithTheCommandsCode) {
  TempDir clean, damaged, empty;
  family().write(clean.path());
  PafBuilder d = family();
  // No note record 7 was written, so the link leads nowhere and the check must end with 1.
  d.noteLink(1, 7);
  d.write(damaged.path());
  struct Case {
    const char* name;
    std::string args;
    int code;
  };
  const std::vector<Case> cases = {
      {"sound", "check " + clean.typed(), 0},
      {"damaged", "check " + damaged.typed(), 1},
      {"no database", "check " + empty.typed(), 2},
      {"help", "--help", 0},
  };
  for (const auto& c : cases) {
    // Goes through the shell to the built program, which covers the way from the command's return
    // value to the exit code of the process. The output is thrown away, as the test above has
    // compared it.
    std::string command = std::string(NOTESCAN_BINARY) + " " + c.args + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // std::system returns a wait status and not the exit code. WEXITSTATUS has a meaning only
    // after a normal exit, so a program ended by a signal must stop the test here.
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.name;
  }
}

}  // namespace
