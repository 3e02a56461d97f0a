// notescan show and dump: note text decoded into lines, names and notes
// printed as UTF-8 or, with --raw, as stored, and damaged notes printed up
// to the damage.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paf/notes.h"
#include "support/notescan_fixture.h"
#include "tools/notescan/note_text.h"
#include "tools/notescan/show.h"

using namespace notescan_testing;
using testing_support::TempDir;

namespace {

// --------------------------------------------------------- text of notes

TEST(NoteLines, DecodeAsTheLineCountHasIt) {
  struct Case {
    const char* name;
    Bytes text;
    std::vector<std::string> lines;
    // False only for text without a leading flag byte: noteLines still decodes it to "AB" and "C",
    // but the case is left out of the comparison with countNoteLines.
    bool wellFormed;  // the line count agrees
  };
  // Each line is stored as a flag byte, its characters and a NUL. So 00 'A' 00, 00 00, 00 'B' 00
  // decodes to "A", "" and "B": the middle pair is a flag and an end with nothing between them.
  // The same zeros with no text after them are padding and give no lines.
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
  // At 300 characters the line is longer than one note record can hold, so it has to be joined
  // again across records. The control code at its end lies beyond the join.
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
  // RIN 2 has no notes and prints its name alone, with code 0. The space after "Mary" stays
  // although no second given name follows.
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
  CliRun r = notescanRun({"dump", dir.typed()});
  EXPECT_EQ(r.code, 0) << r.err;
  // RIN 2 is absent because dump passes over individuals without notes. Note lines are indented by
  // two spaces, but an empty line gets no indent.
  EXPECT_EQ(r.out,
            "RIN 1: SMITH, John Henry\n  First line\n\n  After an empty line\n"
            "RIN 3: BROWN, Alan \n  Only line\n  " +
                std::string(300, 'L') + "\\x07\n");
}

TEST(Show, PrintsDamagedNotesUpToTheDamageAndSaysWhere) {
  TempDir dir;
  PafBuilder b = family();
  const std::string a(252, 'a'), bb(252, 'b');  // each fills its record
  // The two records link to each other. RIN 1 enters at record 1 and reads a, then b; RIN 2 enters
  // at record 2 and reads b, then a. Each walk ends where the next link would return to a record
  // it has already read.
  b.noteRecord(1, noteRec(2, lines({a})));
  b.noteRecord(2, noteRec(1, lines({bb})));
  b.noteLink(1, 1);
  b.noteLink(2, 2);  // shares record 2: shown whole all the same
  b.highestNoteRecord(2);
  b.write(dir.path());
  CliRun show = notescanRun({"show", dir.typed(), "1"});
  // Damage gives code 1, not 2, and the readable text still goes to stdout while the message goes
  // to stderr.
  EXPECT_EQ(show.code, 1);
  EXPECT_EQ(show.out, "SMITH, John Henry\n" + a + "\n" + bb + "\n");
  EXPECT_EQ(show.err,
            "notescan: RIN 1: the notes loop: note record 2 links back to note record 1; "
            "the notes are shown up to there\n");
  CliRun dump = notescanRun({"dump", dir.typed()});
  EXPECT_EQ(dump.code, 1);
  EXPECT_EQ(dump.out, "RIN 1: SMITH, John Henry\n  " + a + "\n  " + bb + "\n" + "RIN 2: JONES, Mary \n  " +
                          bb + "\n  " + a + "\n");
  // The loop found at RIN 1 does not end the dump: RIN 2 is still walked and gets its own message.
  EXPECT_NE(dump.err.find("RIN 2: the notes loop: note record 1 links back to note record 2"),
            std::string::npos)
      << dump.err;
}

TEST(NotesReader, ReadingTheSameIndividualTwiceIsNoLoop) {
  TempDir dir;
  showable().write(dir.path());
  // One reader serves both calls, so records visited by the first read must not count as visited
  // in the second.
  notescan::NotesReader reader(dir.typed());
  notescan::IndividualNotes first = reader.read(1);
  notescan::IndividualNotes again = reader.read(1);
  EXPECT_EQ(again.damage, "");
  EXPECT_EQ(again.lines, first.lines);
}

// Names and notes with bytes of PAF's code page above 127: ü is 0x81 (its
// capital Ü 0x9A), é 0x82, ß 0xE1, ░ 0xB0; 0x07 and 0x7F are control codes.
PafBuilder accented() {
  PafBuilder b;
  // The literal is split after \x82 because a hex escape takes in every hex digit that follows,
  // and the "e" of the name would become part of it.
  b.person({.surname = "M\x81ller",
            .given1 = "Ren\x82"
                      "e",
            .given2 = "J\x81rgen"});
  b.notes(1, {"M\x81ller in Gro\xE1heim", "\xB0\x07\x7F"});
  return b;
}

TEST(Show, PrintsBytesAbove127AsTheirCodePageCharactersInUtf8OrRaw) {
  TempDir dir;
  accented().write(dir.path());
  const std::string db = dir.typed();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string utf8Show =
      "M\u00dcLLER, Ren\u00e9e J\u00fcrgen\nM\u00fcller in Gro\u00dfheim\n\u2591\\x07\\x7F\n";
  // Raw output still has the surname in capitals, 0x81 turned into 0x9A, but control codes go out
  // as single bytes, not as \x07 and \x7F.
  const std::string rawShow =
      "M\x9ALLER, Ren\x82"
      "e J\x81rgen\nM\x81ller in Gro\xE1heim\n\xB0\x07\x7F\n";
  // The option is accepted before or after the operands.
  const std::vector<Case> cases = {
      {{"show", db, "1"}, utf8Show},
      {{"show", "--raw", db, "1"}, rawShow},
      {{"show", db, "1", "--raw"}, rawShow},
      {{"dump", db},
       "RIN 1: M\u00dcLLER, Ren\u00e9e J\u00fcrgen\n  M\u00fcller in Gro\u00dfheim\n  \u2591\\x07\\x7F\n"},
      {{"dump", "--raw", db},
       "RIN 1: M\x9ALLER, Ren\x82"
       "e J\x81rgen\n  M\x81ller in Gro\xE1heim\n  \xB0\x07\x7F\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    CliRun r = notescanRun(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(TerminalText, KeepsPrintableAsciiAndEscapesControlCodes) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // The explicit length 3 keeps the NUL inside the string. A backslash in the text is not escaped
  // itself, so the four characters \x41 come out unchanged.
  const Case cases[] = {
      {"plain text ~", "plain text ~"},
      {"\x81\x84\x94\x9A\xE1", "\u00fc\u00e4\u00f6\u00dc\u00df"},
      {"\xB0\xC9\xFE\xFF", "\u2591\u2554\u25a0\u00a0"},
      {std::string("a\0b", 3) + "\x1F\x7F", "a\\x00b\\x1F\\x7F"},
      {"\\x41", "\\x41"},
  };
  for (const auto& c : cases) EXPECT_EQ(notescan::terminalText(c.bytes), c.shown) << c.bytes;
}

}  // namespace
