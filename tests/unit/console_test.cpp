// The console operations every screen uses, on the in-memory console: line
// input and its editing, the number form, tabbing, hot-key prompts, blanking
// and where written text goes.

#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/memory_console.h"

using console::Colour;
using console::Key;
using console::MemoryConsole;
using console::Position;
namespace keys = console::keys;

namespace {

Key ch(char c) { return Key::character(c); }

// Marks every cell of a row, so that a later check can tell a cell that was written or blanked
// from one left alone. It moves the cursor, so callers place it again before the call under test.
void fill(MemoryConsole& c, int row, char mark) {
  c.moveTo({row, 1});
  c.write(std::string(80, mark));
}

TEST(ReadLine, EditingKeys) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    const char* line;
  };
  // The Enter that ends each line is not in the tables; the loop adds it. In "Left then insert",
  // two Lefts after "abc" put the cursor between a and b, so X gives "aXbc".
  const Case cases[] = {
      {"typing", {ch('a'), ch('b'), ch('c')}, "abc"},
      {"empty line", {}, ""},
      {"blanks kept as typed", {ch(' '), ch('a'), ch(' '), ch('B'), ch(' ')}, " a B "},
      {"Left then insert", {ch('a'), ch('b'), ch('c'), keys::Left, keys::Left, ch('X')}, "aXbc"},
      {"Left at the start", {keys::Left, ch('a'), ch('b')}, "ab"},
      {"Right then insert", {ch('a'), ch('c'), keys::Home, keys::Right, ch('b')}, "abc"},
      {"Right at the end", {ch('a'), ch('b'), keys::Right, ch('c')}, "abc"},
      {"Home", {ch('b'), ch('c'), keys::Home, ch('a')}, "abc"},
      {"End", {ch('a'), ch('c'), keys::Home, keys::End, ch('d')}, "acd"},
      {"Backspace", {ch('a'), ch('b'), ch('d'), keys::Backspace, ch('c')}, "abc"},
      {"Backspace in the middle", {ch('a'), ch('x'), ch('b'), keys::Left, keys::Backspace}, "ab"},
      {"Backspace at the start", {ch('a'), keys::Home, keys::Backspace}, "a"},
      {"Delete under the cursor", {ch('a'), ch('x'), ch('b'), keys::Left, keys::Left, keys::Del}, "ab"},
      {"Delete at the end", {ch('a'), keys::Del}, "a"},
      {"other keys do nothing",
       {ch('a'), keys::Escape, keys::Tab, keys::F1, keys::Up, keys::PgDn, ch('\x7f'), ch('b')},
       "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConsole con;
    fill(con, 5, '#');
    // Columns 10 to 80 are 71 cells. They start blank while columns 1 to 9 keep their marks, which
    // shows below that input never strays to the left of its start.
    console::blankArea(con, {5, 10}, 71);
    // Starting from grey makes the bright checks below mean something: the colour must come from
    // readLineAt itself.
    con.setColour(Colour::Grey);
    // The whole script is queued before the read, because readLineAt takes its keys from the
    // console's queue until it meets Enter.
    for (Key k : c.keys) con.key(k);
    con.key(keys::Enter);
    EXPECT_EQ(console::readLineAt(con, {5, 10}), c.line);
    EXPECT_EQ(con.keysLeft(), 0u);
    // Echoed in bright white; what editing removed is blanked.
    std::string line = c.line;
    // Comparing all 71 cells catches leftovers of editing: when "axb" shrinks to "ab", the third
    // cell must be blank again.
    EXPECT_EQ(con.text(5, 10, 71), line + std::string(71 - line.size(), ' '));
    EXPECT_EQ(con.text(5, 1, 9), std::string(9, '#'));
    if (!line.empty()) {
      EXPECT_EQ(con.colourAt(5, 10), Colour::Bright);
    }
    EXPECT_EQ(con.colour(), Colour::Bright);
    // The cursor ends behind the last character even when Enter came in the middle of the line:
    // "aXbc" is left with the cursor before b, yet column 14 is expected.
    EXPECT_EQ(con.cursor(), (Position{5, 10 + static_cast<int>(line.size())}));
  }
}

// The bytes of the code page that stands in for the system's own in these
// tests: a typed character is kept as "<" and the length of its UTF-8.
std::string marked(std::string_view utf8) { return "<" + std::to_string(utf8.size()); }
// An empty result means that the character is left out of the line altogether, neither stored nor
// echoed.
std::string dropped(std::string_view) { return ""; }

TEST(ReadLine, TypedCharactersBeyondAsciiEnterAsTheLineChooses) {
  struct Case {
    const char* name;
    std::string typed;  // UTF-8: each character above U+007F is one key
    console::TypedCharacterBytes bytesOf;
    std::string line;
  };
  const Case cases[] = {
      {"kept as UTF-8", "J\u00fcrgen \u0141\u20ac", nullptr, "J\u00fcrgen \u0141\u20ac"},
      {"as the line's bytes", "J\u00fcrgen \u0141\u20ac", marked, "J<2rgen <2<3"},
      {"a character without bytes is not taken", "a\u00fcb", dropped, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConsole con;
    con.line(c.typed);
    EXPECT_EQ(console::readLineAt(con, {5, 10}, c.bytesOf), c.line);
    EXPECT_EQ(con.text(5, 10, static_cast<int>(c.line.size())), c.line);
    EXPECT_EQ(con.cursor(), (Position{5, 10 + static_cast<int>(c.line.size())}));
  }
  // The line stays within its length when a character gives several bytes.
  MemoryConsole con;
  con.keys(std::string(253, 'a')).keys("\u00fc\u00fcb").key(keys::Enter);
  EXPECT_EQ(console::readLineAt(con, {3, 47}, marked), std::string(253, 'a') + "<2");
}

TEST(Keys, TypedCharactersAreKeysOfTheirOwn) {
  MemoryConsole con;
  con.keys("\u00fcY\xfc");
  Key umlaut = con.nextKey();
  EXPECT_EQ(umlaut, Key::typed(U'\u00fc'));
  EXPECT_FALSE(umlaut.none());
  EXPECT_FALSE(umlaut.isExtended());
  EXPECT_FALSE(umlaut.in("YyNn\xc3\xbc"));
  EXPECT_EQ(umlaut.upper(), umlaut);
  EXPECT_EQ(umlaut.text(), "\u00fc");
  EXPECT_EQ(con.nextKey(), ch('Y'));
  EXPECT_EQ(con.nextKey(), ch('\xfc')) << "a byte that is not UTF-8 stays a byte";
}

TEST(ReadLine, TakesAtMost255Characters) {
  MemoryConsole con;
  std::string typed(255, 'a');
  // The 256th character is dropped without ending the input; Enter still has to follow.
  con.keys(typed).keys("b").key(keys::Enter);
  EXPECT_EQ(console::readLineAt(con, {3, 47}), typed);
  // Editing goes on at the limit.
  con.keys(typed).key(keys::Backspace).keys("cd").key(keys::Enter);
  EXPECT_EQ(console::readLineAt(con, {3, 47}), std::string(254, 'a') + "c");
}

TEST(ReadLine, LongLineScrollsWithinItsRow) {
  MemoryConsole con;
  fill(con, 3, '#');
  fill(con, 4, '#');
  // Only columns 47 to 79 are blanked. Column 80 keeps its mark, which the last checks rely on.
  console::blankArea(con, {3, 47}, 33);
  std::string typed;
  // A changing letter shows which part of the line is in view; a run of one letter would look the
  // same however far it had scrolled.
  for (int i = 0; i < 100; ++i) typed += static_cast<char>('A' + i % 26);
  con.keys(typed).key(keys::Home);
  // The script ends in the middle of the input: the screen shows the start.
  EXPECT_THROW(console::readLineAt(con, {3, 47}), console::ScriptExhausted);
  EXPECT_EQ(con.text(3, 47, 33), typed.substr(0, 33));
  EXPECT_EQ(con.cursor(), (Position{3, 47}));

  // No Home this time, so the view stays at the end: characters 68 to 100 fill columns 47 to 79,
  // and the cursor rests in column 80, a cell that is never written.
  con.keys(typed).key(keys::Enter);
  EXPECT_EQ(console::readLineAt(con, {3, 47}), typed);
  EXPECT_EQ(con.text(3, 47, 33), typed.substr(typed.size() - 33));
  EXPECT_EQ(con.cursor(), (Position{3, 80}));
  // Nothing was ever written into column 80 or onto the next row.
  EXPECT_EQ(con.text(3, 80, 1), "#");
  EXPECT_EQ(con.row(4), std::string(80, '#'));
  EXPECT_EQ(con.text(3, 1, 46), std::string(46, '#'));
}

TEST(Numbers, SignDigitsAndOneTrailingBlank) {
  struct Case {
    double value;
    const char* text;
  };
  // A number that is not negative has a blank where the minus sign would stand, so 12 takes four
  // cells and -5 takes three.
  const Case cases[] = {
      {12, " 12 "},      {1234, " 1234 "},   {-5, "-5 "},    {0, " 0 "},
      {-1234, "-1234 "}, {32767, " 32767 "}, {2.5, " 2.5 "},
  };
  for (const Case& c : cases) {
    MemoryConsole con;
    fill(con, 4, '#');
    con.moveTo({4, 10});
    console::printNumber(con, c.value);
    std::string text = c.text;
    EXPECT_EQ(console::numberText(c.value), text);
    // Reading one cell more on either side shows that exactly the text was written: " 12 " fills
    // columns 10 to 13, and the marks in 9 and 14 survive.
    EXPECT_EQ(con.text(4, 9, static_cast<int>(text.size()) + 2), "#" + text + "#") << c.value;
    EXPECT_EQ(con.cursor(), (Position{4, 10 + static_cast<int>(text.size())})) << c.value;
  }
}

TEST(TabTo, SpacesUpToTheColumnOrTheColumnOfTheNextRow) {
  struct Case {
    const char* name;
    int from;
    int to;
    Position cursor;
    const char* row4;  // columns 1 to 30 afterwards
  };
  // From column 5 to 20, the 15 cells 5 to 19 are overwritten with blanks. The other two cases
  // write nothing; beyond the column only the cursor moves, to the next row.
  const Case cases[] = {
      {"before the column", 5, 20, {4, 20}, "####               ###########"},
      {"at the column", 20, 20, {4, 20}, "##############################"},
      {"beyond the column", 30, 20, {5, 20}, "##############################"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConsole con;
    fill(con, 4, '#');
    fill(con, 5, '#');
    con.moveTo({4, c.from});
    console::tabTo(con, c.to);
    EXPECT_EQ(con.cursor(), c.cursor);
    EXPECT_EQ(con.text(4, 1, 30), c.row4);
    EXPECT_EQ(con.row(5), std::string(80, '#'));
  }
}

TEST(HotKeyPrompt, PlainPiecesGreyHotKeysBrightThenGrey) {
  MemoryConsole con;
  // Bright beforehand, so that the grey of the first piece must be set by the prompt.
  con.setColour(Colour::Bright);
  con.moveTo({12, 26});
  console::printHotKeyPrompt(con, {{"<"}, console::hot("R"), {">e-enter or <"}, console::hot("Q")});
  EXPECT_EQ(con.text(12, 26, 16), "<R>e-enter or <Q");
  std::string colours;
  // One letter for each of the 16 cells, W for bright and g for grey: "<" is grey, R bright, the
  // 13 characters of ">e-enter or <" grey, Q bright.
  for (int col = 26; col < 42; ++col) colours += con.colourAt(12, col) == Colour::Bright ? 'W' : 'g';
  EXPECT_EQ(colours, "gW" + std::string(13, 'g') + "W");
  EXPECT_EQ(con.colour(), Colour::Grey);
  EXPECT_EQ(con.cursor(), (Position{12, 42}));
}

TEST(Blanking, ErasesExactlyItsWidth) {
  MemoryConsole con;
  fill(con, 2, '#');
  console::blankArea(con, {2, 10}, 5);
  // Columns 8 to 16: two marks, the five blanked cells 10 to 14, and two marks again.
  EXPECT_EQ(con.text(2, 8, 9), "##     ##");
}

TEST(Writing, RunsOnToTheNextRowAndStopsAtTheLastCell) {
  MemoryConsole con;
  // Three characters fit in columns 78 to 80; d and e go on in row 2.
  console::printAt(con, {1, 78}, "abcde");
  EXPECT_EQ(con.text(1, 78, 3), "abc");
  EXPECT_EQ(con.text(2, 1, 3), "de ");
  // Only two cells are left on the screen, so z is dropped. Had the screen scrolled up instead,
  // row 1 would now begin with the "de" of row 2.
  console::printAt(con, {25, 79}, "xyz");
  EXPECT_EQ(con.text(25, 79, 2), "xy");
  EXPECT_EQ(con.text(1, 1, 3), "   ");  // nothing wrapped round to the top
  con.clear();
  EXPECT_EQ(con.cursor(), (Position{1, 1}));
  EXPECT_EQ(con.row(25), std::string(80, ' '));
}

}  // namespace
