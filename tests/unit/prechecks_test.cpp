// The text file pre-checks: the size warning, the long-line notice, their
// screens, beeps and answers, the lines they read, the files they leave
// open; and the Checks state of the session, which runs them before the note
// file check.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/import_run.h"
#include "support/paf_builder.h"
#include "support/session_driver.h"
#include "support/session_walk.h"
#include "support/temp_dir.h"

using app::outcomeName;
using app::PrecheckOutcome;
using console::Colour;
using console::Key;
using testing_support::colourDump;
using testing_support::ScreenLayout;
namespace fs = std::filesystem;
namespace keys = console::keys;

namespace {

constexpr Colour kBright = Colour::Bright;
constexpr Colour kGrey = Colour::Grey;

Key ch(char c) { return Key::character(c); }

// A text of lines of these lengths, each ended by CR LF.
std::string linesOf(const std::vector<size_t>& lengths) {
  std::string text;
  for (size_t i = 0; i < lengths.size(); ++i)
    text += std::string(lengths[i], static_cast<char>('a' + i % 26)) + "\r\n";
  return text;
}

std::string repeated(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The text filled up to exactly `size` bytes with lines of 78 characters,
// the last one cut short and without a line end.
std::string filledTo(std::string text, size_t size) {
  while (text.size() + 80 <= size) text += std::string(78, 'f') + "\r\n";
  text += std::string(size - text.size(), 'g');
  return text;
}

// The console of the pre-check tests: runs a probe each time a key is read,
// so a test can look at the screen and the open files at every wait.
class ProbeConsole : public testing_support::RecordingConsole {
 public:
  std::function<void()> onKey;
  std::function<void()> onBeep;
  Key nextKey() override {
    if (onKey) onKey();
    return RecordingConsole::nextKey();
  }
  void beep() override {
    if (onBeep) onBeep();
    RecordingConsole::beep();
  }
};

struct Wait {
  std::string screen;
  std::string colours;
  console::Position cursor;
  bool textOpen = false;  // file 1 held the text file as line input
};

class PrechecksTest : public ::testing::Test {
 protected:
  PrechecksTest() {
    session.v.TextPath = "TEXT.TXT";
    session.v.LastKey = ch('Y');  // as the confirmation leaves it
    console.onKey = [this] {
      waits.push_back({console.dump(), colourDump(console), console.cursor(), session.files.isOpen(1)});
      if (probe) probe();
    };
  }
  PrecheckOutcome run(const std::string& text, std::initializer_list<Key> answers) {
    testing_support::writeFile(dir / "TEXT.TXT", text);
    for (Key k : answers) console.key(k);
    return app::runTextPrechecks(session);
  }

  testing_support::TempDir dir;
  testing_support::ScopedCwd cwd{dir.path()};
  ProbeConsole console;
  app::Session session{console};
  std::vector<Wait> waits;
  std::function<void()> probe;
};

TEST(Prechecks, WarningsAnswersAndFiles) {
  const std::string big = filledTo(linesOf({5}), 25000);
  const std::string bigLong = filledTo(linesOf({5, 120}), 25000);
  struct Case {
    const char* name;
    std::string text;
    std::vector<Key> answers;
    PrecheckOutcome outcome;
    bool warning;
    bool notice;
    Key lastKey;                 // the key that answered; a quit is told by the outcome, not by a key
    bool readingNotice = false;  // bytes that are not UTF-8: the reading notice follows
  };
  const Case cases[] = {
      {"empty file", "", {}, PrecheckOutcome::Proceed, false, false, ch('Y')},
      {"short lines", linesOf({3, 80, 0, 12}), {}, PrecheckOutcome::Proceed, false, false, ch('Y')},
      {"19999 bytes", filledTo("", 19999), {}, PrecheckOutcome::Proceed, false, false, ch('Y')},
      {"20000 bytes, P", filledTo("", 20000), {ch('P')}, PrecheckOutcome::Proceed, true, false, ch('P')},
      {"large, p", big, {ch('p')}, PrecheckOutcome::Proceed, true, false, ch('p')},
      {"large, Q", big, {ch('Q')}, PrecheckOutcome::QuitQuiet, true, false, ch('Q')},
      {"large, q", big, {ch('q')}, PrecheckOutcome::QuitQuiet, true, false, ch('q')},
      {"large, Enter", big, {keys::Enter}, PrecheckOutcome::QuitQuiet, true, false, keys::Enter},
      {"large, F1", big, {keys::F1}, PrecheckOutcome::QuitQuiet, true, false, keys::F1},
      {"80 then 81 characters, P",
       linesOf({80, 81}),
       {ch('P')},
       PrecheckOutcome::Proceed,
       false,
       true,
       ch('P')},
      {"81 characters, p", linesOf({81}), {ch('p')}, PrecheckOutcome::Proceed, false, true, ch('p')},
      {"81 characters, Q", linesOf({81}), {ch('Q')}, PrecheckOutcome::QuitTerminated, false, true, ch('Q')},
      {"81 characters, q", linesOf({81}), {ch('q')}, PrecheckOutcome::QuitTerminated, false, true, ch('q')},
      {"81 characters, Enter",
       linesOf({81}),
       {keys::Enter},
       PrecheckOutcome::QuitTerminated,
       false,
       true,
       keys::Enter},
      {"81 characters, Escape",
       linesOf({81}),
       {keys::Escape},
       PrecheckOutcome::QuitTerminated,
       false,
       true,
       keys::Escape},
      {"81 characters, F1",
       linesOf({81}),
       {keys::F1},
       PrecheckOutcome::QuitTerminated,
       false,
       true,
       keys::F1},
      {"last line 81 without line end",
       "abc\r\n" + std::string(81, 'z'),
       {ch('P')},
       PrecheckOutcome::Proceed,
       false,
       true,
       ch('P')},
      {"long line 10th",
       linesOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 81}),
       {ch('P')},
       PrecheckOutcome::Proceed,
       false,
       true,
       ch('P')},
      {"long line 11th",
       linesOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 500}),
       {},
       PrecheckOutcome::Proceed,
       false,
       false,
       ch('Y')},
      // Line feeds alone do not end a line: this is one line of 90 characters.
      {"long line of LF-joined pieces",
       std::string(45, 'x') + "\n" + std::string(44, 'y') + "\r\n",
       {ch('P')},
       PrecheckOutcome::Proceed,
       false,
       true,
       ch('P')},
      // NUL bytes are no characters of a line.
      {"80 characters and NULs",
       std::string(40, 'x') + std::string(9, '\0') + std::string(40, 'y') + "\r\n",
       {},
       PrecheckOutcome::Proceed,
       false,
       false,
       ch('Y')},
      // A Unix text file: every line feed ends a line.
      {"LF only: 80 then 81 characters",
       std::string(80, 'x') + "\n" + std::string(81, 'y') + "\n",
       {ch('P')},
       PrecheckOutcome::Proceed,
       false,
       true,
       ch('P')},
      {"LF only: lines of 80",
       repeated(std::string(80, 'x') + "\n", 10),
       {},
       PrecheckOutcome::Proceed,
       false,
       false,
       ch('Y')},
      // UTF-8 text: a character counts once.
      {"UTF-8: 80 characters of two bytes",
       repeated("\xC3\xA9", 80) + "\r\n",
       {},
       PrecheckOutcome::Proceed,
       false,
       false,
       ch('Y')},
      {"UTF-8: 81 characters of two bytes",
       repeated("\xC3\xA9", 81) + "\n",
       {ch('p')},
       PrecheckOutcome::Proceed,
       false,
       true,
       ch('p')},
      {"a byte-order mark is no character",
       "\xEF\xBB\xBF" + std::string(80, 'x') + "\r\n",
       {},
       PrecheckOutcome::Proceed,
       false,
       false,
       ch('Y')},
      {"no UTF-8: every byte counts",
       repeated("\xC3\xA9", 40) + "\xFF\r\n",
       {ch('p'), ch('r')},
       PrecheckOutcome::Proceed,
       false,
       true,
       ch('r'),
       true},
      {"large and long, P p", bigLong, {ch('P'), ch('p')}, PrecheckOutcome::Proceed, true, true, ch('p')},
      {"large and long, P Q",
       bigLong,
       {ch('P'), ch('Q')},
       PrecheckOutcome::QuitTerminated,
       true,
       true,
       ch('Q')},
      {"large and long, q", bigLong, {ch('q')}, PrecheckOutcome::QuitQuiet, true, false, ch('q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir d;
    testing_support::ScopedCwd inDir(d.path());
    ProbeConsole con;
    app::Session s(con);
    s.v.TextPath = "TEXT.TXT";
    s.v.LastKey = ch('Y');
    bool openAtEveryWait = true;
    con.onKey = [&] { openAtEveryWait = openAtEveryWait && s.files.isOpen(1); };
    // Files 2 and 3 as a run could have left them: only a quit at the notice
    // closes them.
    testing_support::writeFile(d / "OTHER.DAT", std::string(256, 'o'));
    s.files.openRecords(2, "OTHER.DAT", 128);
    s.files.openRecords(3, "OTHER.DAT", 128);
    testing_support::writeFile(d / "TEXT.TXT", c.text);
    for (Key k : c.answers) con.key(k);

    PrecheckOutcome outcome = app::runTextPrechecks(s);

    EXPECT_STREQ(outcomeName(outcome), outcomeName(c.outcome));
    EXPECT_EQ(con.wrote({9, 30}, "*** WARNING ***"), c.warning);
    EXPECT_EQ(con.wrote({10, 29}, "***  NOTE  ***"), c.notice);
    EXPECT_EQ(con.clears(), c.warning ? 1 : 0);
    EXPECT_EQ(con.beeps(), (c.notice ? 2 : 0) + (c.readingNotice ? 2 : 0));
    EXPECT_EQ(s.v.LastKey, c.lastKey);
    EXPECT_EQ(con.keysLeft(), 0u);
    EXPECT_TRUE(openAtEveryWait);
    EXPECT_FALSE(s.files.isOpen(1));
    const bool othersClosed = outcome == PrecheckOutcome::QuitTerminated;
    EXPECT_EQ(s.files.isOpen(2), !othersClosed);
    EXPECT_EQ(s.files.isOpen(3), !othersClosed);
    EXPECT_EQ(testing_support::readFile(d / "TEXT.TXT"), testing_support::bytesOf(c.text));
  }
}

TEST_F(PrechecksTest, LinesAfterTheLongOneAreNeverRead) {
  struct Case {
    const char* name;
    std::vector<size_t> lengths;
    size_t nextLine;  // the length of the line that follows the long one
  };
  const Case cases[] = {
      {"3rd line long", {10, 20, 81, 44, 45, 46, 47, 48, 49, 50}, 44},
      {"1st line long", {300, 7, 8}, 7},
      {"10th line long", {1, 2, 3, 4, 5, 6, 7, 8, 9, 81, 33}, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    waits.clear();
    std::optional<size_t> next;
    // While the notice waits, file 1 stands right after the long line.
    probe = [&] { next = session.files.lineInput(1).skipLine(); };
    EXPECT_STREQ(outcomeName(run(linesOf(c.lengths), {ch('p')})), "Proceed");
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(next, c.nextLine);
  }
}

TEST_F(PrechecksTest, SizeWarningScreen) {
  const std::string text = filledTo("", 20000);
  ASSERT_STREQ(outcomeName(run(text, {ch('P')})), "Proceed");
  ASSERT_EQ(waits.size(), 1u);
  ScreenLayout warning;
  warning.at(9, 30, "*** WARNING ***", kBright)
      .at(11, 12, "The file you are importing is ", kGrey)
      .then(" 20000 ", kBright)
      .then(" bytes long.", kGrey)
      .at(12, 12, "If the total of lines in the text you are adding and", kGrey)
      .at(13, 12, "the lines already in this individuals note pad are", kGrey)
      .at(14, 12, "more than ", kGrey)
      .then("704 ", kBright)
      .then("then input will terminate with ", kGrey)
      .at(15, 12, "the input of line number ", kGrey)
      .then("704", kBright)
      .then(".", kGrey)
      .at(18, 20, "Do you want to <", kGrey)
      .then("P", kBright)
      .then(">roceed or <", kGrey)
      .then("Q", kBright)
      .then(">uit ?", kGrey);
  EXPECT_EQ(waits[0].screen, warning.text());
  EXPECT_EQ(waits[0].colours, warning.colours());
  EXPECT_EQ(waits[0].cursor, (console::Position{19, 1}));  // the prompt ends with a line end
  EXPECT_TRUE(waits[0].textOpen);

  // Proceeding blanks the warning and leaves the standby text on the screen.
  ScreenLayout standby;
  standby.at(12, 27, "**  STANDBY  **", kBright);
  EXPECT_EQ(console.dump(), standby.text());
  EXPECT_EQ(colourDump(console), standby.colours());
}

TEST_F(PrechecksTest, LongLineNoticeOverTheConfirmation) {
  // The confirmation screen as the entry leaves it.
  auto entry = [](auto&& put) {
    put(3, 14, "Drive:\\path\\ of PAF Data Files : ", kGrey);
    put(3, 47, "PAF\\", kBright);
    put(5, 14, "Drive\\Path\\ of input Text File : ", kGrey);
    put(5, 47, "default", kBright);
    put(7, 14, "Name.ext of input Text File    : ", kGrey);
    put(7, 47, "TEXT.TXT", kBright);
  };
  entry([&](int r, int col, const char* t, Colour co) { console::printAt(console, {r, col}, t, co); });
  console::printAt(console, {10, 17}, "Is the above data correct ? [Y/N] ", kGrey);

  ASSERT_STREQ(outcomeName(run(linesOf({2, 95}), {ch('P')})), "Proceed");
  ASSERT_EQ(waits.size(), 1u);
  ScreenLayout notice;
  entry([&](int r, int col, const char* t, Colour co) { notice.at(r, col, t, co); });
  notice.at(10, 29, "***  NOTE  ***", kBright)
      .at(12, 15, "Your lines are more than 80 characters long !", kGrey)
      .at(13, 14, "Proper display formatting in PAF may not occur !", kGrey)
      .at(15, 18, "Do you want to <", kGrey)
      .then("P", kBright)
      .then(">roceed or <", kGrey)
      .then("Q", kBright)
      .then(">uit ", kGrey);
  EXPECT_EQ(waits[0].screen, notice.text());
  EXPECT_EQ(waits[0].colours, notice.colours());
  EXPECT_EQ(waits[0].cursor, (console::Position{16, 1}));
  EXPECT_TRUE(waits[0].textOpen);
  EXPECT_EQ(console.beeps(), 2);
  EXPECT_EQ(console.clears(), 0);

  // Proceeding blanks the notice; the entry rows stay.
  ScreenLayout after;
  entry([&](int r, int col, const char* t, Colour co) { after.at(r, col, t, co); });
  EXPECT_EQ(console.dump(), after.text());
  EXPECT_EQ(colourDump(console), after.colours());
}

TEST_F(PrechecksTest, LongLineNoticeOverTheStandbyText) {
  std::vector<std::string> atBeeps;
  console.onBeep = [&] { atBeeps.push_back(console.dump()); };
  ASSERT_STREQ(outcomeName(run(filledTo(linesOf({5, 120}), 30000), {ch('P'), ch('p')})), "Proceed");
  ASSERT_EQ(waits.size(), 2u);
  // The scan runs under the standby text; the notice's beeps come first and
  // then the notice is drawn over it.
  ScreenLayout standby;
  standby.at(12, 27, "**  STANDBY  **", kBright);
  ASSERT_EQ(atBeeps.size(), 2u);
  EXPECT_EQ(atBeeps[0], standby.text());
  EXPECT_EQ(atBeeps[1], standby.text());
  ScreenLayout notice;
  notice.at(10, 29, "***  NOTE  ***", kBright)
      .at(12, 15, "Your lines are more than 80 characters long !", kGrey)
      .at(13, 14, "Proper display formatting in PAF may not occur !", kGrey)
      .at(15, 18, "Do you want to <", kGrey)
      .then("P", kBright)
      .then(">roceed or <", kGrey)
      .then("Q", kBright)
      .then(">uit ", kGrey);
  EXPECT_EQ(waits[1].screen, notice.text());
  EXPECT_EQ(waits[1].colours, notice.colours());
  EXPECT_EQ(console.dump(), ScreenLayout().text());
}

// The whole run from the start screen to the checks and on: the pre-checks
// come first, and only when they proceed is NOTES2.DAT tidied.
TEST(ChecksState, PrechecksThenNoteFileCheck) {
  testing_support::Bytes untidy(256, 'S');  // note record 2; its second half is all S
  const std::string first = std::string("\0\0\0AB\0\0\0LEFTOVER", 14);
  std::copy(first.begin(), first.end(), untidy.begin());
  std::fill(untidy.begin() + 14, untidy.begin() + 128, 'L');
  testing_support::Bytes tidied = untidy;
  std::fill(tidied.begin() + 5, tidied.end(), 0);

  ScreenLayout entry;
  entry.at(3, 14, "Drive:\\path\\ of PAF Data Files : ", kGrey)
      .then("PAF\\", kBright)
      .at(5, 14, "Drive\\Path\\ of input Text File : ", kGrey)
      .then("default", kBright)
      .at(7, 14, "Name.ext of input Text File    : ", kGrey)
      .then("TEXT.TXT", kBright);
  // After the size warning the screen was cleared; its standby text stays
  // unless the notice was drawn over it.
  ScreenLayout afterWarning;
  afterWarning.at(12, 27, "**  STANDBY  **", kBright);
  ScreenLayout afterBoth;
  for (ScreenLayout* s : {&entry, &afterWarning, &afterBoth})
    s->at(10, 14, "Import text to a <", kGrey)
        .then("S", kBright)
        .then(">pecific rin or to <", kGrey)
        .then("A", kBright)
        .then(">ll rins ?", kGrey);
  ScreenLayout terminated;
  terminated.at(2, 34, "* TERMINATED *", kBright)
      .at(5, 11, "You have just used TEXTLOOM.EXE but have not entered any text", kGrey)
      .at(6, 27, "files into your PAF notes.", kGrey);

  const std::string small = linesOf({12, 30});
  const std::string smallLong = linesOf({12, 81, 30});
  const std::string big = filledTo(linesOf({12}), 20000);
  const std::string bigLong = filledTo(linesOf({12, 120}), 20000);
  struct Case {
    const char* name;
    std::string text;
    std::vector<Key> answers;
    const ScreenLayout* screen;
    bool tidy;  // NOTES2.DAT was checked and the run waits at the target choice
  };
  const Case cases[] = {
      {"no warning", small, {}, &entry, true},
      {"notice, p", smallLong, {ch('p')}, &entry, true},
      {"warning, P", big, {ch('P')}, &afterWarning, true},
      {"warning and notice, P P", bigLong, {ch('P'), ch('P')}, &afterBoth, true},
      {"quit at the warning, q", big, {ch('q')}, &terminated, false},
      {"quit at the warning, Escape", big, {keys::Escape}, &terminated, false},
      {"quit at the notice, Q", smallLong, {ch('Q')}, &terminated, false},
      {"quit at the notice after the warning, F1", bigLong, {ch('p'), keys::F1}, &terminated, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    testing_support::ScopedCwd cwd(dir.path());
    testing_support::PafBuilder db;
    testing_support::Person p;
    p.surname = "SMITH";
    int rin = db.person(p);
    db.notes(rin, {"An old line"});
    db.noteRecord(2, untidy);
    db.highestNoteRecord(2);
    fs::create_directory(dir / "PAF");
    db.write(dir / "PAF");
    const testing_support::Bytes notesBefore = db.notesBytes();
    testing_support::writeFile(dir / "TEXT.TXT", c.text);

    testing_support::SessionRun r;
    r.console.keys("C").line("PAF").line("").line("TEXT.TXT").keys("Y");
    for (Key k : c.answers) r.console.key(k);
    r.run();

    EXPECT_EQ(r.console.dump(), c.screen->text());
    EXPECT_EQ(colourDump(r.console), c.screen->colours());
    if (c.tidy) {
      EXPECT_NE(r.error, "");  // the target choice waits for its key
    } else {
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.exitCode, 0);
    }
    testing_support::Bytes expected = notesBefore;
    if (c.tidy) std::copy(tidied.begin(), tidied.end(), expected.begin() + 2 * 256);
    const testing_support::Bytes notes = testing_support::readFile(dir / "PAF" / "NOTES2.DAT");
    EXPECT_EQ(notes, expected) << testing_support::hexDump(notes);
    for (int n : {1, 2, 3}) EXPECT_FALSE(r.session.files.isOpen(n)) << "file " << n;
  }
}

}  // namespace
