#pragma once
// Screens that several end-to-end scenarios expect.

#include <string>

#include "pty_terminal.h"

namespace e2e {

// The selection screen as it is first shown.
inline Screen selectionScreen() {
  return Screen()
      .text(1, 20, "NOTES TO PRINT or TRANFER")
      .text(3, 10, "1> RIN if known, else [ENTER]  : ")
      .text(4, 10, "2> Last NAME if RIN unknown    : ")
      .text(5, 10, "3> First NAME                  : ");
}

// Starts at the banner and goes on to the answer Y to the confirmation of
// the files, with the database in the directory paf and the text file `text`
// in the current one.
inline ::testing::AssertionResult confirmFiles(PtyTerminal& t, const std::string& text) {
  if (auto r = t.waitForText(23, 15, "Press <C>ontinue"); !r) return r;
  t.type("c");
  if (auto r = t.waitForScreen({}, {{3, 47}}); !r) return r;
  t.type("paf\r");
  if (auto r = t.waitForScreen({{3, 47, "paf\\"}}, {{5, 47}}); !r) return r;
  t.type("\r");
  if (auto r = t.waitForScreen({{5, 47, "default"}}, {{7, 47}}); !r) return r;
  t.type(text + "\r");
  if (auto r = t.waitForText(10, 17, "Is the above data correct ? [Y/N] "); !r) return r;
  t.type("Y");
  return ::testing::AssertionSuccess();
}

// The same with story.txt, and on to the question whether the text goes to
// a specific individual or to all.
inline ::testing::AssertionResult reachTargetChoice(PtyTerminal& t) {
  if (auto r = confirmFiles(t, "story.txt"); !r) return r;
  return t.waitForText(10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?");
}

// The same, and on to the selection screen of one individual.
inline ::testing::AssertionResult reachSelectionScreen(PtyTerminal& t) {
  if (auto r = reachTargetChoice(t); !r) return r;
  t.type("S");
  return waitForExactScreen(t, selectionScreen(), {{3, 43}});
}

// The candidate screen of an individual without dates or family: the RIN in
// the console number form (" 2 "), the names as shown, and the question.
inline Screen candidateScreen(const std::string& rin, const std::string& names) {
  return Screen()
      .text(4, 10, "RIN " + rin, true)
      .text(4, 25, names, true)
      .text(5, 25, "Born : ")
      .text(10, 16, "Is this the individual you want [")
      .then("Y", true)
      .then("/N] ? ");
}

}  // namespace e2e
