// notescan check: damage is reported with exit 1, notices of what is not
// damage with exit 0, and every state that textloom itself leaves checks
// without damage. All on real files.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/notescan_fixture.h"
#include "support/whole_session.h"

using namespace notescan_testing;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// One damaged or unusual database and the report it must give. The lines in expected are compared
// in order, so they also fix the order in which problems are reported.
struct CheckCase {
  const char* name;
  // Receives a builder that already holds the family of three individuals, and adds notes or links
  // to it.
  std::function<void(PafBuilder&)> build;
  std::function<void(const fs::path&)> after;  // changes to the written files, or nullptr
  std::vector<std::string> expected;           // the report's lines
};

// Checks each case as a function and through the command line: the same
// lines, the summary after them, exit 1 exactly when there is damage, and
// nothing written.
void expectReports(const std::vector<CheckCase>& cases, bool damage) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PafBuilder b = family();
    c.build(b);
    b.write(dir.path());
    // Changes such as cutting a file short are made on disk, after the builder has written a
    // well-formed set of files.
    if (c.after) c.after(dir.path());
    // The picture is taken after those changes, so any later difference comes from the check, run
    // once as a function and once from the command line.
    const testing_support::Files before = testing_support::filesIn(dir.path());
    notescan::Report r = notescan::checkDatabase(dir.typed());
    EXPECT_EQ(problemLines(r), joined(c.expected));
    EXPECT_EQ(r.damaged(), damage);
    CliRun run = notescanRun({"check", dir.typed()});
    EXPECT_EQ(run.code, damage ? 1 : 0);
    EXPECT_EQ(run.out, joined(c.expected) + r.summary() + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(testing_support::filesIn(dir.path()) == before) << "the check wrote";
  }
}

void truncateTo(const fs::path& file, size_t n) { fs::resize_file(file, n); }

TEST(CheckDatabase, ReportsEachKindOfDamage) {
  // A chain can be broken in its links, in its numbers against the header, or in its numbers
  // against the length of the file. The last two are separate tests, so a database without
  // NOTES2.DAT fails both and gives two lines for one link.
  const std::vector<CheckCase> cases = {
      {"loop of two records",
       [](PafBuilder& b) {
         // Records 1 and 2 point at each other. The message names the record whose link closes the
         // loop and the record it returns to.
         b.noteRecord(1, noteRec(2, lines({"A"})));
         b.noteRecord(2, noteRec(1, lines({"B"})));
         b.noteLink(1, 1);
         b.highestNoteRecord(2);
       },
       nullptr,
       {"RIN 1: the notes loop: note record 2 links back to note record 1"}},
      {"record linking to itself",
       [](PafBuilder& b) {
         // The shortest loop: the first record already leads back to itself.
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
         // Records 1 to 24 lead into a loop of 25 to 50. A check that compared each record only
         // with the first of the chain would never see it close.
         b.noteLink(1, 1);
         b.highestNoteRecord(50);
       },
       nullptr,
       {"RIN 1: the notes loop: note record 50 links back to note record 25"}},
      {"chain running into the chain of another individual",
       [](PafBuilder& b) {
         // Record 2 is reached from record 1 and from record 3. RIN 1 comes first and is taken as
         // the owner, so the problem is reported for RIN 3.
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
         // Here the shared record is the first of both chains, so the clash shows at the note link
         // itself and not inside a chain.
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
         // The number is stored in 16 bits and read as signed: 40000 - 65536 = -25536, the value
         // that the report shows.
         b.noteRecord(1, noteRec(40000, lines({"A"})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: note record 1 holds -25536, not a note record number (1 to 32767)"}},
      {"member above the highest note record of the header",
       [](PafBuilder& b) {
         // Record 3 is present in the file, so only the header's lower number, 2, makes it a
         // problem.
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
         b.noteRecord(1, noteRec(3, lines({"A"})));
         b.noteLink(1, 1);
         // The header allows record 3, so only the length of the file can give it away. 3 * 256
         // bytes hold the header and note records 1 and 2.
         b.highestNoteRecord(3);
       },
       [](const fs::path& d) { truncateTo(d / "NOTES2.DAT", 3 * 256); },
       {"RIN 1: note record 3 lies beyond the end of NOTES2.DAT, whose last note record is 2"}},
      {"member far beyond the end of a 27 KB NOTES2.DAT, below its header's count",
       [](PafBuilder& b) {
         b.noteRecord(1, noteRec(30000, lines({"A"})));
         b.noteLink(1, 1);
         // 32000 keeps record 30000 below the header's number. The file is cut to 106 * 256 =
         // 27136 bytes, which hold records 0 to 105.
         b.highestNoteRecord(32000);
       },
       [](const fs::path& d) { truncateTo(d / "NOTES2.DAT", 106 * 256); },
       {"RIN 1: note record 30000 lies beyond the end of NOTES2.DAT, whose last note record is 105"}},
      {"notes without a NOTES2.DAT",
       [](PafBuilder& b) { b.noteLink(3, 1); },
       [](const fs::path& d) { fs::remove(d / "NOTES2.DAT"); },
       {"RIN 3: note record 1 lies above the highest note record, 0, that the NOTES2.DAT header names",
        "RIN 3: note record 1 lies beyond the end of NOTES2.DAT, which holds no note records"}},
      {"INDIV2.DAT ending in a part of a record",
       [](PafBuilder&) {},
       [](const fs::path& d) { appendBytes(d / "INDIV2.DAT", 40); },
       {"INDIV2.DAT: its length, 408 bytes, is not a whole number of 92-byte records"}},
      {"NOTES2.DAT ending in a lone first half",
       [](PafBuilder&) {},
       [](const fs::path& d) { appendBytes(d / "NOTES2.DAT", 128, 0); },
       {"NOTES2.DAT: its length, 640 bytes, is not a whole number of 256-byte note records"}},
      {"journal of an unfinished import",
       [](PafBuilder&) {},
       [](const fs::path& d) { writeFile(d / "textloom.jnl", std::string("TLJRNL01")); },
       {"textloom.jnl: an import was interrupted; textloom undoes it when it next opens this database"}},
      {"damage and notices together",
       [](PafBuilder& b) {
         // The 705 lines alone would exit with 0, and the -1 link makes it 1. The notice still
         // appears, in the order of the RINs and not after the damage.
         b.notes(1, manyLines(705));
         b.noteLink(2, -1);
       },
       nullptr,
       {"RIN 1: notice: the notes hold 705 lines, more than 704",
        "RIN 2: the note link holds -1, not a note record number (1 to 32767)"}},
  };
  expectReports(cases, true);
}

TEST(CheckDatabase, NoticesWhatIsNotDamageWithoutFailing) {
  // All of these give lines in the report and yet exit with 0, so a caller that looks only at the
  // exit code does not hear of them.
  const std::vector<CheckCase> cases = {
      {"chain ending in an empty record",
       [](PafBuilder& b) {
         // Record 2 is linked properly and ends the chain, but it has no text of its own.
         b.noteRecord(1, noteRec(2, lines({"A"})));
         b.noteRecord(2, noteRec(0, {}));
         b.noteLink(1, 1);
         b.highestNoteRecord(2);
       },
       nullptr,
       {"RIN 1: notice: the notes end in note record 2, which holds no text"}},
      {"705 lines",
       [](PafBuilder& b) { b.notes(2, manyLines(705)); },
       nullptr,
       {"RIN 2: notice: the notes hold 705 lines, more than 704"}},
      {"704 stored lines, one after an empty line, count 705",
       [](PafBuilder& b) {
         // The 704 lines plus one empty line make 705. The empty line has no stored line of its
         // own and lives on as the flag of the line after it, but it still counts towards the
         // limit.
         auto ls = manyLines(704);
         ls.insert(ls.begin() + 10, "");
         b.notes(1, ls);
       },
       nullptr,
       {"RIN 1: notice: the notes hold 705 lines, more than 704"}},
      {"control codes in a line; a byte above 127 is a character",
       [](PafBuilder& b) {
         // Offsets count from the start of the note record, link included: 0x00 is at 2, 'A' at 3
         // and 0x07 at 4. The second code is 0x1B, while 0xE9 is not counted.
         b.noteRecord(1, noteRec(0, text({0x00, 'A', 0x07, 'B', 0xE9, 0x1B, 0x00})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: notice: note record 1 holds 2 control codes in its text, the first 0x07 at offset 4"}},
      {"empty-line flag inside a line",
       [](PafBuilder& b) {
         // 0x01 is a flag only at the start of a line. After the 'A', at offset 4, it is an
         // ordinary control code.
         b.noteRecord(1, noteRec(0, text({0x00, 'A', 0x01, 'B', 0x00})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: notice: note record 1 holds 1 control code in its text, the first 0x01 at offset 4"}},
      {"stray bytes after the end of the text in a first half",
       [](PafBuilder& b) {
         // The run takes offsets 4 to 6, so the text ends there and 'x' and 'y' at 7 and 8 are
         // left over.
         b.noteRecord(1, noteRec(0, text({0x00, 'A', 0x00, 0x00, 0x00, 'x', 'y'})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: notice: note record 1 has stray bytes after the end of the text in its first half"}},
      {"text in the second half after the text ended in the first",
       [](PafBuilder& b) {
         // The text "A" ends in the first half, where the rest is NUL. That makes the whole second
         // half stray, including byte 133 set below.
         Bytes r = noteRec(0, lines({"A"}));
         r[128 + 5] = 0x07;  // cleared by the tidying, so no control code either
         b.noteRecord(1, r);
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: notice: note record 1 has stray bytes in its second half after the text ended in its first "
        "half"}},
      {"stray bytes after the end of the text in a second half",
       [](PafBuilder& b) {
         // A line of 124 characters fills the first half's 126 text bytes.
         Bytes t = lines({std::string(124, 'a'), "B"});
         // "B" with its flag and its NUL takes bytes 128 to 130. Two more NULs complete a run from
         // 130 to 132, and 'q' at 133 lies after it.
         t.insert(t.end(), {0x00, 0x00, 'q'});
         b.noteRecord(1, noteRec(0, t));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       nullptr,
       {"RIN 1: notice: note record 1 has stray bytes after the end of the text in its second half"}},
      {"header naming a highest note record above 32767",
       [](PafBuilder&) {},
       [](const fs::path& d) { overwrite(d / "NOTES2.DAT", 1, "40000     "); },
       {"NOTES2.DAT: notice: its header names 40000 as the highest note record, above 32767: no note "
        "record can be added"}},
  };
  // The last case above also belongs here: a header number above 32767 keeps new records out but
  // harms no existing notes.
  expectReports(cases, false);
}

TEST(CheckDatabase, FindsNothingInSoundNotes) {
  struct Case {
    const char* name;
    std::function<void(PafBuilder&)> build;
    std::string summary;
  };
  std::string everyHighByte;
  // All 128 values above 127, to show that none of them is taken for a control code.
  for (int b = 128; b < 256; ++b) everyHighByte += static_cast<char>(b);
  // The summary is compared as a whole, so these cases also fix how many note records are counted
  // and the singular "1 note record". A line of 252 characters with its flag and NUL fills the 254
  // text bytes exactly, leaving no run of NULs at the end, and that must be no problem.
  const std::vector<Case> cases = {
      {"no notes at all", [](PafBuilder&) {},
       "3 individuals, 0 with notes in 0 note records: no problems found"},
      {"notes over several records, with empty lines",
       [](PafBuilder& b) {
         // Two empty lines far apart, each of them kept as a flag on the line that follows it.
         auto ls = manyLines(40, "a longer line of note text, number ");
         ls.insert(ls.begin() + 3, "");
         ls.insert(ls.begin() + 20, "");
         b.notes(1, ls);
         b.notes(3, {"One line"});
       },
       "3 individuals, 2 with notes in 8 note records: no problems found"},
      {"704 lines, one of them after an empty line",
       [](PafBuilder& b) {
         // 703 lines and one empty line count 704, which is exactly the limit and must give no
         // notice.
         auto ls = manyLines(703);
         ls.insert(ls.begin() + 1, "");
         b.notes(2, ls);
       },
       "3 individuals, 1 with notes in 28 note records: no problems found"},
      {"text filling its last record to the end", [](PafBuilder& b) { b.notes(1, {std::string(252, 'w')}); },
       "3 individuals, 1 with notes in 1 note record: no problems found"},
      {"text after a NUL left in a record that held none, and a byte 127",
       [](PafBuilder& b) {
         // Unlike the flag after a letter in the notices test, this 0x01 follows a NUL and is
         // accepted. 0x7F is accepted as well.
         b.noteRecord(1, noteRec(0, text({0x00, 0x01, 'A', 0x7F, 0x00})));
         b.noteLink(1, 1);
         b.highestNoteRecord(1);
       },
       "3 individuals, 1 with notes in 1 note record: no problems found"},
      {"header above every record in the file",
       [](PafBuilder& b) {
         // The header may name more records than the notes use. Only a chain that goes above its
         // number is damage.
         b.notes(1, {"A"});
         b.highestNoteRecord(9);
       },
       "3 individuals, 1 with notes in 1 note record: no problems found"},
      {"every byte from 128 to 255, and accented letters as PAF stores them",
       [&](PafBuilder& b) {
         b.notes(2, {everyHighByte, "M\x81ller, Andr\x82 and Gro\xE1"});
       },
       "3 individuals, 1 with notes in 1 note record: no problems found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PafBuilder b = family();
    c.build(b);
    b.write(dir.path());
    notescan::Report r = notescan::checkDatabase(dir.typed());
    // Neither damage nor a notice may appear, which is stricter than the exit code checked below.
    EXPECT_EQ(problemLines(r), "");
    EXPECT_EQ(r.summary(), c.summary);
    EXPECT_EQ(notescanRun({"check", dir.typed()}).code, 0);
  }
}

TEST(CheckDatabase, CountsWholeIndividualRecordsAndNamesProblemsPerRin) {
  TempDir dir;
  PafBuilder b = family();
  // Record 1 loops on itself and two individuals point to it. The loop is reported once, for RIN
  // 1, and RIN 3 gets the shared record instead of a second loop.
  b.noteRecord(1, noteRec(1, lines({"A"})));
  b.noteLink(1, 1);
  b.noteLink(3, 1);
  b.highestNoteRecord(1);
  b.notes(2, manyLines(710));
  b.write(dir.path());
  // A part record at the end holds no individual to check.
  appendBytes(dir / "INDIV2.DAT", 91, 0xFF);
  notescan::Report r = notescan::checkDatabase(dir.typed());
  EXPECT_EQ(r.individuals, 3);
  // RIN 3 counts as having notes although its only record already belongs to RIN 1.
  EXPECT_EQ(r.withNotes, 3);
  ASSERT_EQ(r.problems.size(), 4u) << problemLines(r);
  // Problems of a whole file come before those of the individuals, which follow in the order of
  // their RINs.
  EXPECT_EQ(r.problems[0].kind, notescan::ProblemKind::FileLength);
  EXPECT_EQ(r.problems[1].kind, notescan::ProblemKind::Loop);
  EXPECT_EQ(r.problems[1].rin, 1);
  EXPECT_EQ(r.problems[2].kind, notescan::ProblemKind::TooManyLines);
  EXPECT_EQ(r.problems[2].rin, 2);
  EXPECT_EQ(r.problems[3].kind, notescan::ProblemKind::SharedRecord);
  EXPECT_EQ(r.problems[3].rin, 3);
  EXPECT_EQ(r.problems[3].record, 1);
  // The number of note records is taken from the report, because it depends on how the builder
  // spreads the 710 lines. The four entries split into 3 problems and 1 notice.
  EXPECT_EQ(r.summary(), "3 individuals, 3 with notes in " + std::to_string(r.noteRecords) +
                             " note records: 3 problems found, 1 notice");
}

TEST(CheckDatabase, RefusesADirectoryWithoutADatabase) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    // Empty for the temporary directory itself. Only the last case names a directory that is not
    // there.
    std::string sub;  // the directory checked, inside the temporary one
  };
  const std::vector<Case> cases = {
      {"no INDIV2.DAT", [](const fs::path& d) { family().writeWithout(d, {"INDIV2.DAT"}); }, ""},
      {"an empty INDIV2.DAT", [](const fs::path& d) { writeFile(d / "INDIV2.DAT", Bytes{}); }, ""},
      {"a directory that does not exist", [](const fs::path&) {}, "nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir.path());
    try {
      notescan::checkDatabase((dir / c.sub).string());
      // Reached only if no exception came. A failure of another type would leave the try block and
      // fail the test by itself.
      ADD_FAILURE() << "no failure";
    } catch (const paf::Failure& f) {
      // The message must name the file that was looked for, in lower case, so that the user can
      // tell a wrong directory from damage.
      EXPECT_NE(std::string(f.what()).find("indiv2.dat"), std::string::npos) << f.what();
    }
    // A refusal must not leave a database behind: INDIV2.DAT may be absent or empty, but it may
    // not have gained any content.
    EXPECT_FALSE(fs::exists(dir / "INDIV2.DAT") && fs::file_size(dir / "INDIV2.DAT") > 0);
  }
}

// ------------------------------------------- what textloom itself leaves

using testing_support::Input;
using testing_support::K;
using testing_support::L;

// Every line gets CR LF, the last one too, so the text never ends in an unfinished line.
std::string textOf(const std::vector<std::string>& ls) {
  std::string s;
  for (const auto& l : ls) s += l + "\r\n";
  return s;
}

// One whole session: the database before it, the text file, the keys, and the notices that may
// remain. There is no field for damage, because none is allowed in any case.
struct LeftCase {
  const char* name;
  std::function<void(PafBuilder&)> build;
  std::function<void(const fs::path&)> after;  // changes to the written files, or nullptr
  std::string text;                            // TEXT.TXT
  // K is a single key and L a typed line. Each script must carry the session to its end, since the
  // test requires that it did not stop early.
  std::vector<Input> script;                   // after the target choice's screen
  std::vector<std::string> notices;            // the report's lines after the session
};

TEST(CheckDatabase, EveryStateThatTextloomLeavesHasNoDamage) {
  // Imports to RIN 2 alone and then ends. Most cases use it, while those that run into a limit
  // need two more keys before the final "n".
  const std::vector<Input> oneThenNo = {K("s"), L("2"), K("y"), K("n")};
  // In the case of the nearly full file the header stands at 32766, so only record 32767 is free.
  // Four lines of 70 characters take 4 * 72 = 288 bytes, more than the 254 of one record, so the
  // import has to stop there and still leave a sound chain.
  const std::vector<LeftCase> cases = {
      {"a first note", [](PafBuilder&) {}, nullptr, textOf({"Hello", "", "World"}), oneThenNo, {}},
      {"notes over several records added to",
       [](PafBuilder& b) { b.notes(2, manyLines(30, "an older line of the notes, number ")); },
       nullptr,
       textOf(manyLines(40, "a new line of the text, number ")),
       oneThenNo,
       {}},
      {"an import to all individuals",
       [](PafBuilder& b) { b.notes(1, {"Old"}); },
       nullptr,
       textOf({"For everyone"}),
       {K("a"), K("y"), K("n")},
       {}},
      {"an import stopped at the line limit: 704 lines and the separator flag count 705",
       [](PafBuilder&) {},
       nullptr,
       textOf(manyLines(800)),
       {K("s"), L("2"), K("y"), K("p"), K(" "), K("n")},
       {"RIN 2: notice: the notes hold 705 lines, more than 704"}},
      {"an import stopped at the line limit of notes near it",
       [](PafBuilder& b) { b.notes(2, manyLines(700, "old ")); },
       nullptr,
       textOf(manyLines(20)),
       {K("s"), L("2"), K("y"), K("p"), K(" "), K("n")},
       {"RIN 2: notice: the notes hold 705 lines, more than 704"}},
      {"a text file of empty lines into an individual without notes",
       [](PafBuilder&) {},
       nullptr,
       "\r\n\r\n\r\n",
       oneThenNo,
       {"RIN 2: notice: the notes end in note record 1, which holds no text"}},
      {"a note file filled to its last record",
       [](PafBuilder& b) { b.highestNoteRecord(32766); },
       nullptr,
       textOf(std::vector<std::string>(4, std::string(70, 'x'))),
       {K("s"), L("2"), K("y"), K("p"), K("x"), K("n")},
       {}},
      {"an untidy record tidied by the note file check, which leaves note record 1 alone",
       [](PafBuilder& b) {
         // The run at offsets 4 to 6 is followed by 'x' and 'y', which would give a notice if they
         // stayed. The notes sit in record 2 because the note file check passes over record 1, and
         // the empty list of notices proves the tidying.
         b.noteRecord(2, noteRec(0, text({0x00, 'A', 0x00, 0x00, 0x00, 'x', 'y'})));
         b.noteLink(1, 2);
         b.highestNoteRecord(2);
       },
       nullptr,
       textOf({"Hello"}),
       oneThenNo,
       {}},
      {"notes holding bytes 128 to 255",
       [](PafBuilder& b) { b.notes(2, {"M\x81ller, Andr\x82 and Gro\xE1"}); },
       nullptr,
       "caf\xC3\xA9 M\xC3\xBCller\r\n",
       oneThenNo,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PafBuilder b = family();
    c.build(b);
    b.write(dir.path());
    if (c.after) c.after(dir.path());
    writeFile(dir / "TEXT.TXT", c.text);
    // The same opening for every case: it names the text file and leads to the screen where the
    // target is chosen, where the case's own keys take over.
    std::vector<Input> script = {K("c"), L(""), L(""), L("text.txt"), K("y")};
    script.insert(script.end(), c.script.begin(), c.script.end());
    testing_support::SessionOutcome o = testing_support::runWholeSession(dir.path(), script);
    // Stops the test if the session did not run through its script, since the files would then say
    // nothing about a finished import.
    ASSERT_EQ(o.stopped, "") << o.allScreens();
    // Without a change on disk the check would only be looking at the builder's own files and
    // would pass for no reason.
    EXPECT_TRUE(o.after != o.before) << "nothing was imported";
    notescan::Report r = notescan::checkDatabase(dir.typed());
    // Notices must match exactly, so a new one that textloom starts to cause shows up here even
    // though it is no damage.
    EXPECT_EQ(problemLines(r), joined(c.notices));
    EXPECT_FALSE(r.damaged());
    EXPECT_EQ(notescanRun({"check", dir.typed()}).code, 0);
  }
}

}  // namespace
