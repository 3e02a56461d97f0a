// Choosing one individual within a whole run of the program: from the start
// screen through the entry, the checks and the target choice to the
// candidate, its acceptance, the import and the finished screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/paf_builder.h"
#include "support/selection_fixture.h"
#include "support/session_driver.h"
#include "support/temp_dir.h"

using testing_support::Bytes;
using testing_support::named;
using testing_support::PafBuilder;
using testing_support::readFile;
using testing_support::SessionRun;

namespace {

struct Choice {
  const char* name;
  std::vector<std::string> lines;  // typed at the selection screen
  std::string keysToCandidate;     // keys after the lines, up to the wanted candidate
  int rin;                         // the individual that receives the text
  std::string candidateRow4;
};

const Choice kChoices[] = {
    {"typed RIN", {"2"}, "", 2, "         RIN  2         JONES, Ann"},
    {"name search, second match", {"", "smith", "john"}, "nc", 3, "         RIN  3         SMITH, John Paul"},
};

class SelectionSessionTest : public ::testing::Test {
 protected:
  SelectionSessionTest() {
    db.person(named("Smith", "John"));
    db.person(named("Jones", "Ann", "", 'F'));
    db.person(named("Smith", "John", "Paul"));
    db.highestNoteRecord(10);
    db.write(dir.path());
    testing_support::writeFile(dir / "notes.txt", std::string("Hello\r\n"));
  }
  // Start, entry with the current directory for both, confirmation, the
  // checks, and S at the target choice.
  static void scriptToSelection(SessionRun& r) {
    r.console.keys("c").line("").line("").line("notes.txt").key(console::keys::Enter).keys("s");
  }
  static void scriptChoice(SessionRun& r, const Choice& c) {
    for (const auto& l : c.lines) r.console.line(l);
    r.console.keys(c.keysToCandidate);
  }

  testing_support::TempDir dir;
  testing_support::ScopedCwd cwd{dir.path()};
  PafBuilder db;
};

TEST_F(SelectionSessionTest, CandidateIsShownAfterTheTargetChoice) {
  for (const auto& c : kChoices) {
    SessionRun r;
    scriptToSelection(r);
    scriptChoice(r, c);
    r.run();
    EXPECT_NE(r.error, "") << c.name << ": waits at the question";
    EXPECT_EQ(testing_support::trimmedRow(r.console, 4), c.candidateRow4) << c.name << "\n"
                                                                          << r.console.dump();
    EXPECT_EQ(r.console.text(10, 16, 40), "Is this the individual you want [Y/N] ? ") << c.name;
  }
}

TEST_F(SelectionSessionTest, AcceptedCandidateReceivesTheText) {
  const Bytes indivBefore = db.indivBytes();
  for (const auto& c : kChoices) {
    db.write(dir.path());
    SessionRun r;
    scriptToSelection(r);
    scriptChoice(r, c);
    r.console.keys("y");
    r.run();
    // The run waits at the finished screen's question.
    EXPECT_NE(r.error, "") << c.name;
    EXPECT_EQ(r.console.text(2, 32, 14), "** FINISHED **") << c.name << "\n" << r.console.dump();
    EXPECT_EQ(r.console.text(8, 20, 43), "Would you like to add another file [Y/N] ? ") << c.name;
    EXPECT_EQ(r.session.v.TargetRin, c.rin) << c.name;

    // A new chain in note record 11: its link, the flagged line, NULs.
    PafBuilder expected = db;
    Bytes record(256, 0);
    const std::string text = std::string("\0\0\x01Hello\0", 9);
    std::copy(text.begin(), text.end(), record.begin());
    expected.noteRecord(11, record);
    expected.highestNoteRecord(11);
    expected.noteLink(c.rin, 11);
    EXPECT_EQ(testing_support::hexDump(readFile(dir / "NOTES2.DAT")),
              testing_support::hexDump(expected.notesBytes()))
        << c.name;
    EXPECT_EQ(readFile(dir / "INDIV2.DAT"), expected.indivBytes()) << c.name;
    EXPECT_NE(readFile(dir / "INDIV2.DAT"), indivBefore) << c.name;
  }
}

}  // namespace
