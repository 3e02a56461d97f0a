// The start screen, its keys, and the terminated screen that ends a run.

#include <gtest/gtest.h>

#include "support/session_driver.h"
#include "support/session_walk.h"

using app::SessionState;
using console::Colour;
using console::Key;
using testing_support::Flow;
using testing_support::ScreenLayout;
using testing_support::SessionRun;
using testing_support::Walk;
using testing_support::walk;

namespace {

// The expected start screen, built as text and colours together so that a test can compare both
// with the console's dumps. Rows and columns count from 1.
ScreenLayout startScreen() {
  ScreenLayout s;
  // The last row is made of three pieces because its colour changes midway: "Press <" fills
  // columns 15 to 21, so the bright C stands in column 22 and the grey rest follows from 23.
  s.at(1, 29, "TEXTLOOM.EXE")
      .at(2, 21, "Version 2.8a, 18 May 1994")
      .at(3, 20, "A QUILLKIT Importing Utility")
      .at(8, 10, "This program will add data from any ASCII Text file to")
      .at(9, 10, "your internal PAF notes.  It will not edit but can only")
      .at(10, 10, "extend or add to your existing notes.")
      .at(12, 10, "NOTE that you _ARE WRITING_ to your PAF data with this")
      .at(13, 10, "program so be sure to HAVE A GOOD CURRENT BACKUP before")
      .at(14, 10, "proceeding.")
      .at(16, 10, "Do not use this program to enter notes if NOTESCAN.EXE ")
      .at(17, 10, "indicates an existing problem with your notes.")
      .at(19, 10, "The author assumes no liability for files damaged by the")
      .at(20, 10, "use of this program.")
      .at(23, 15, "Press <")
      .then("C", Colour::Bright)
      .then(">ontinue, any other key aborts.", Colour::Grey);
  return s;
}

ScreenLayout terminatedScreen() {
  ScreenLayout s;
  s.at(2, 34, "* TERMINATED *", Colour::Bright)
      .at(5, 11, "You have just used TEXTLOOM.EXE but have not entered any text")
      .at(6, 27, "files into your PAF notes.");
  return s;
}

}  // namespace

TEST(StartScreen, ShowsBannerAndDisclaimerWithBrightContinueKey) {
  Flow f;
  Walk w = walk(f.session, SessionState::Start);
  // No key is queued, so the walk stops at the start screen; the question mark ends a path that is
  // waiting for input.
  EXPECT_EQ(w.path, "Start?");
  EXPECT_EQ(f.console.dump(), startScreen().text());
  EXPECT_EQ(testing_support::colourDump(f.console), startScreen().colours());
  // The trap is armed only once the user has continued, as the next test checks.
  EXPECT_FALSE(f.session.trapArmed);
}

TEST(StartScreen, OnlyCContinuesEveryOtherKeyTerminates) {
  struct Case {
    const char* name;
    Key key;
    bool continues;
  };
  const Case cases[] = {
      {"C", Key::character('C'), true},       {"c", Key::character('c'), true},
      {"Enter", console::keys::Enter, false}, {"Escape", console::keys::Escape, false},
      {"x", Key::character('x'), false},      {"F1", console::keys::F1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session and console for each key, so that no screen, key or beep carries over from
    // the case before.
    Flow f;
    f.console.key(c.key);
    Walk w = walk(f.session, SessionState::Start);
    if (c.continues) {
      // The entry screen, without a trace of the banner, asks for the database.
      EXPECT_EQ(w.path, "Start > ReEntry > Entry > DatabaseInput?");
      EXPECT_TRUE(f.session.trapArmed);
      ScreenLayout entry;
      entry.at(3, 14, "Drive:\\path\\ of PAF Data Files : ")
          .at(5, 14, "Drive\\Path\\ of input Text File : ")
          .at(7, 14, "Name.ext of input Text File    : ");
      EXPECT_EQ(f.console.dump(), entry.text());
      // The prompt starts in column 14 and is 33 characters long with its trailing space, so input
      // begins in column 14 + 33 = 47.
      EXPECT_EQ(f.console.cursor(), (console::Position{3, 47}));
    } else {
      EXPECT_EQ(w.path, "Start > Terminated > Exit");
      EXPECT_EQ(f.console.dump(), terminatedScreen().text());
      EXPECT_EQ(testing_support::colourDump(f.console), terminatedScreen().colours());
    }
    // The key is kept as it was typed: a lower-case c is not turned into C, though both continue.
    EXPECT_EQ(f.session.v.LastKey, c.key);
    EXPECT_EQ(f.console.beeps(), 0);
  }
}

TEST(StartScreen, AbortedProgramExitsWithCodeZero) {
  SessionRun r;
  r.console.key(console::keys::F1);
  r.run();
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.exitCode, 0);
  // substr counts from 0, so offset 26 is column 27, where the terminated screen puts this
  // 26-character line.
  EXPECT_EQ(r.console.row(6).substr(26, 26), "files into your PAF notes.");
}
