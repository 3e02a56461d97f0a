// The line limit: an individual's notes hold at most 704 lines; the import
// into that individual stops at the line that would pass it, and the notes
// are closed as after a shorter text file.

#include "import/line_limit.h"

#include <gtest/gtest.h>

#include "support/import_fixture.h"

using namespace testing_support;

namespace {

std::vector<std::string> repeated(const std::vector<std::string>& unit, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// Both ends are included, so numbered("L", 1, 800) gives 800 lines, L1 to L800.
std::vector<std::string> numbered(const char* prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// std::vector has no + of its own. The left side is taken by value, so the caller's list stays as
// it was.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The bar goes only between lines, so a leading flag shows as a bar in front: {"", "t1"} becomes
// "|t1". With from at or past the end the loop never runs and the result is "".
std::string joined(const std::vector<std::string>& lines, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < lines.size(); ++i) out += (i > from ? "|" : "") + lines[i];
  return out;
}

struct LimitCase {
  const char* name;
  std::vector<std::string> oldLines;  // RIN 1's notes; a "" before a line flags it
  std::vector<std::string> text;
  std::vector<std::string> appended;  // the lines that follow the old ones
  // Decides both whether keys are queued for the run and whether the limit screen has to turn up
  // among its screens.
  bool limitShown;
};

TEST(LineLimit, StopsAtTheLineThatWouldPassIt) {
  using namespace std::string_literals;
  const std::vector<std::string> pair = {"", "x"};  // one flagged line: counts 2
  // The 300 characters are expected back as pieces of 80, 80 and 140 but use up one line of the
  // limit. 40000 characters are more than 32 KiB, which is 32768.
  const std::string c300(300, 'c'), z40000(40000, 'z');
  std::vector<std::string> first704 = numbered("L", 1, 704);
  // The expected notes begin with a flag, so this list has 705 entries for 704 counted lines.
  first704.insert(first704.begin(), "");
  // Old notes count with their flags, so 350 pairs are 700 lines. The import counts lines of the
  // text file instead: after 700 lines, "", "", A and B reach 704 and C is left out, although only
  // one flag is stored for the two empty lines. After 702 lines, the line of 300 characters and B
  // reach 704, although they are stored as a flag and four lines.
  const LimitCase cases[] = {
      {"no notes and 800 lines: 704 stored", {}, numbered("L", 1, 800), first704, true},
      {"notes of 700 lines and 10 lines: 4 stored",
       repeated(pair, 350),
       numbered("t", 1, 10),
       {"", "t1", "t2", "t3", "t4"},
       true},
      {"notes of exactly 704 lines: nothing added", repeated(pair, 352), {"A", "B"}, {}, true},
      {"notes already over the limit: nothing added", repeated(pair, 355), {"A"}, {}, true},
      {"empty lines count although stored as flags",
       repeated(pair, 350),
       {"", "", "A", "B", "C"},
       {"", "A", "B"},
       true},
      {"a cut line counts once",
       repeated(pair, 351),
       {c300, "B", "C"},
       {"", c300.substr(0, 80), c300.substr(80, 80), c300.substr(160), "B"},
       true},
      {"704 in all: no limit", repeated(pair, 350), {"A", "B", "C", "D"}, {"", "A", "B", "C", "D"}, false},
      // The line that reaches the limit is dropped unread, however long.
      {"a line over 32 KiB after 704 lines",
       {},
       numbered("L", 1, 704) + std::vector{z40000, "after"s},
       first704,
       true},
      {"notes of 704 lines and a first line over 32 KiB", repeated(pair, 352), {z40000}, {}, true},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    Person p;
    p.surname = "Smith";
    f.db.person(p);
    // A case without old lines leaves the individual with no notes at all, so its import has to
    // start the chain instead of extending one.
    if (!c.oldLines.empty()) f.db.notes(1, c.oldLines);
    f.textLines(c.text);
    // P at the notice that the import would reach the limit, then the
    // limit screen's key.
    if (c.limitShown) f.console.keys("Px");
    f.importInto(1);
    DatabaseImage after = f.after();
    std::vector<std::string> lines = noteLinesOf(after.notes, noteLinkOf(after.indiv, 1));
    // This has to come before the comparison: with fewer lines than oldLines, joined would return
    // "", which is just what a case that appends nothing expects.
    ASSERT_GE(lines.size(), c.oldLines.size()) << c.name;
    EXPECT_EQ(joined(lines, c.oldLines.size()), joined(c.appended)) << c.name;
    EXPECT_EQ(f.trail, "Import > Finished > FinishedDecision > AnotherFile?") << c.name;
    // The P and the x must both have been read. A case that stays within the limit queues no key,
    // so an unexpected question would find none.
    EXPECT_EQ(f.console.keysLeft(), 0u) << c.name;
    // The limit screen is gone again by the time the import has finished, so it is looked for
    // among all the screens that were cleared.
    bool shown = false;
    for (const auto& screen : f.console.cleared())
      shown |= screen.find("You have reached the limit") != std::string::npos;
    EXPECT_EQ(shown, c.limitShown) << c.name;
    // When no line fits, the whole notes image has to be unchanged, not just the lines of RIN 1.
    if (c.appended.empty()) {
      EXPECT_EQ(after.notes, f.before.notes) << c.name;
    }
    EXPECT_EQ(f.faults({1}), "") << c.name;
  }
}

TEST(LineLimit, ProgressLastShowsTheLastLineKept) {
  ImportFixture f;
  Person p;
  f.db.person(p);
  f.textLines(numbered("L", 1, 800));
  f.console.keys("Px");
  f.importInto(1);
  // The screens before the limit screen and before the finished screen.
  const auto& cleared = f.console.cleared();
  // The index size() - 2 below needs at least two screens.
  ASSERT_GE(cleared.size(), 2u);
  EXPECT_NE(cleared[cleared.size() - 2].find("12|                         Processing line #  704\n"),
            std::string::npos)
      << cleared[cleared.size() - 2];
  // The line that would pass the limit is counted before it is refused, so the count ends at 705
  // while the progress display stays at 704. The other 95 of the 800 lines are not counted.
  EXPECT_EQ(f.session.v.LineCount, 705);
}

TEST(LineLimit, ScreenNamesRinAndTextFileAndItsKeyIsNotKept) {
  ImportFixture f;
  Person p;
  f.db.person(p);
  f.db.person(p);
  f.textLines(numbered("L", 1, 705));
  f.console.keys("Pq");  // a quit key only acknowledges the limit screen
  // The second individual is used so that the RIN on the screen differs from the 1 of the other
  // tests.
  f.importInto(2);
  const std::string& screen = f.console.cleared().back();
  const std::string expected =
      " 1|\n"
      " 2|You have reached the limit of 704 note lines for RIN # 2\n"
      " 3|\n"
      " 4|Input from " +
      f.session.v.TextPath +
      " terminated.\n"
      " 5|\n"
      " 6|Press any key to continue\n";
  // Only the beginning is compared; whatever follows the six expected rows is left open.
  EXPECT_EQ(screen.substr(0, expected.size()), expected) << screen;
  // Only P and q were typed, yet LastKey holds Y, so the key that acknowledged the screen has left
  // no trace in it.
  EXPECT_EQ(f.session.v.LastKey, console::Key::character('Y'));
  EXPECT_EQ(f.trail, "Import > Finished > FinishedDecision > AnotherFile?");
  EXPECT_NE(f.console.row(8).find("Would you like to add another file"), std::string::npos);
}

TEST(LineLimit, BrightItemsOfTheScreen) {
  ImportFixture f;
  Person p;
  f.db.person(p);
  f.textLines(numbered("L", 1, 705));
  f.console.keys("P");
  f.importInto(1);  // no further key: the run waits at the limit screen
  // The trail must stop inside the import. Otherwise the colours below would be read from some
  // other screen.
  ASSERT_EQ(f.trail, "Import?");
  using console::Colour;
  struct Cell {
    int row, column;
    Colour colour;
  };
  // "Input from " takes columns 1 to 11, so the path starts at column 12 and its last character is
  // at 11 plus its length.
  const int pathEnd = 11 + static_cast<int>(f.session.v.TextPath.size());
  // Each bright item is checked at its edges and just outside them. In row 2 the number 704 stands
  // in columns 31 to 33 and the blank after it is bright too; the RIN is bright together with the
  // blanks on both sides, columns 55 to 57.
  const Cell cells[] = {
      {2, 30, Colour::Grey},        {2, 31, Colour::Bright},        {2, 34, Colour::Bright},
      {2, 35, Colour::Grey},        {2, 54, Colour::Grey},          {2, 55, Colour::Bright},
      {2, 57, Colour::Bright},      {4, 11, Colour::Grey},          {4, 12, Colour::Bright},
      {4, pathEnd, Colour::Bright}, {4, pathEnd + 1, Colour::Grey}, {6, 1, Colour::Grey},
  };
  for (const auto& cell : cells)
    EXPECT_EQ(f.console.colourAt(cell.row, cell.column), cell.colour) << cell.row << "," << cell.column;
  EXPECT_EQ(f.console.text(2, 55, 3), " 1 ");
  // The prompt is 25 characters long, so the cursor stands one blank after it.
  EXPECT_EQ(f.console.cursor(), (console::Position{6, 27}));
}

TEST(LineLimit, TotalAbove704IsRefused) {
  struct Case {
    long existing;
    double lineCount;
    bool reached;
  };
  // The edge lies between 704 and 705: 700 + 4 is still allowed, 700 + 5 is not. Notes that are
  // already above the limit refuse even one line.
  const Case cases[] = {{0, 704, false}, {0, 705, true}, {700, 4, false}, {700, 5, true}, {710, 1, true}};
  for (const auto& c : cases)
    EXPECT_EQ(importer::lineLimitReached(c.existing, c.lineCount), c.reached)
        << c.existing << "+" << c.lineCount;
}

}  // namespace
