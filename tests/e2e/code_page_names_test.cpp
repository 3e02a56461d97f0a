// Names stored in PAF's code page (437) on the real program's screens: shown
// as their characters on a UTF-8 terminal and as "?" on an ASCII one, the
// surname in capitals; a name typed with such a character finds the name
// stored with its byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pty_terminal.h"
#include "screens.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using e2e::Screen;
using testing_support::PafBuilder;
using testing_support::TempDir;

// RIN 1 is Jürgen Käthe Müller, stored with 0x81 for ü and 0x84 for ä; RIN 2
// has the same surname and another given name.
void writeDatabase(const TempDir& dir) {
  PafBuilder b;
  b.person({.surname = "M\x81ller", .given1 = "J\x81rgen", .given2 = "K\x84the", .sex = 'M'});
  b.person({.surname = "M\x81ller", .given1 = "Anna", .given2 = "", .sex = 'F'});
  std::filesystem::create_directory(dir / "paf");
  b.write(dir / "paf");
  testing_support::writeFile(dir / "story.txt", std::string("A line.\r\n"));
}

struct LocaleCase {
  std::string name;
  bool utf8;
  std::string names;  // row 4 from column 25, in UTF-8
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class CandidateNames : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(CandidateNames, BytesAbove127AreTheirCodePageCharacters) {
  const LocaleCase& c = GetParam();
  TempDir dir;
  writeDatabase(dir);
  PtyTerminal t(dir.path(), {.utf8 = c.utf8});
  ASSERT_TRUE(e2e::reachSelectionScreen(t));
  t.type("1\r");
  // at() reads every character beyond ASCII as "?"; characters() tells them.
  ASSERT_TRUE(e2e::waitForExactScreen(t, e2e::candidateScreen(" 1 ", "M?LLER, J?rgen K?the"), {{10, 56}}));
  EXPECT_EQ(t.characters(4, 25, 21), c.names) << t.dump();
}

INSTANTIATE_TEST_SUITE_P(Terminals, CandidateNames,
                         ::testing::Values(LocaleCase{"utf8", true, "MÜLLER, Jürgen Käthe "},
                                           LocaleCase{"ascii", false, "M?LLER, J?rgen K?the "}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

TEST(TypedNames, ANameTypedWithUmlautsFindsTheNameStoredInTheCodePage) {
  TempDir dir;
  writeDatabase(dir);
  PtyTerminal t(dir.path(), {.utf8 = true});
  ASSERT_TRUE(e2e::reachSelectionScreen(t));
  t.type("\r");
  ASSERT_TRUE(t.waitForScreen({}, {{4, 43}}));
  // Each typed character takes one cell, and the cursor one step.
  t.type("müller");
  ASSERT_TRUE(t.waitForScreen({{4, 43, "m?ller"}}, {{4, 49}}));
  EXPECT_EQ(t.characters(4, 43, 6), "müller");
  t.type("\rjürgen\r");
  ASSERT_TRUE(e2e::waitForExactScreen(t, e2e::candidateScreen(" 1 ", "M?LLER, J?rgen K?the"), {{10, 56}}));
  EXPECT_EQ(t.characters(4, 25, 20), "MÜLLER, Jürgen Käthe");

  // No one else is offered; the not-found line shows the names as typed,
  // the surname in capitals.
  t.type("NC");
  ASSERT_TRUE(t.waitForText(14, 20, "Press <S>earch again or <Q>uit."));
  ASSERT_TRUE(t.waitForText(10, 24, "M?LLER, J?rgen not found."));
  EXPECT_EQ(t.characters(10, 24, 25), "MÜLLER, Jürgen not found.");
  t.type("Q");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
}

}  // namespace
