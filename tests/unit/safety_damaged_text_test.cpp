// Whole sessions with text files that are no plain text, and with a text
// file that changes between the pre-checks and the import: no crash, no
// hang, only printable characters stored, and a refused file leaves the
// notes as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"
#include "support/whole_session.h"

using namespace testing_support;

namespace {

// Pseudo-random bytes, the same on every run.
std::string randomBytes(size_t n, uint32_t seed, bool withCtrlZ) {
  std::string out;
  uint32_t x = seed;
  while (out.size() < n) {
    x = x * 1664525u + 1013904223u;
    auto b = static_cast<char>(x >> 24);
    if (withCtrlZ || b != '\x1a') out += b;
  }
  return out;
}

// The characters that an import may store from a text file: the printable
// ones before the first Ctrl-Z, in order, and blanks for each tab.
std::string printableBeforeCtrlZ(const std::string& text) {
  std::string kept;
  for (char ch : text.substr(0, text.find('\x1a')))
    if (static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) <= 127) kept += ch;
  return kept;
}
size_t tabsBeforeCtrlZ(const std::string& text) {
  const std::string before = text.substr(0, text.find('\x1a'));
  return static_cast<size_t>(std::count(before.begin(), before.end(), '\t'));
}
std::string withoutBlanks(std::string s) {
  std::erase(s, ' ');
  return s;
}
size_t blanksOf(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), ' ')); }

// RIN 1 with notes, RIN 2 without.
PafBuilder database() {
  PafBuilder b;
  Person p;
  p.surname = "Abel";
  b.person(p);
  p.surname = "Baker";
  b.person(p);
  b.notes(1, {"An old note"});
  b.highestNoteRecord(3);
  return b;
}

std::vector<Input> operator+(std::vector<Input> a, const std::vector<Input>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Input> kEntry = {K("c"), L(""), L(""), L("text.txt"), K("y")};
// The target choice and RIN 1, its confirmation, and N after the import.
const std::vector<Input> kIntoRin1 = {K("s"), L("1"), K("y"), K("n")};
const std::vector<Input> kIntoRin2 = {K("s"), L("2"), K("y"), K("n")};
// P at the size warning, P at the long-line notice.
const std::vector<Input> kProceed = {K("p")};
// R at the reading notice: the bytes above 127 that are not UTF-8 removed.
const std::vector<Input> kRemove = {K("r")};

const std::vector<std::string> kFinished = {
    " 2|                               ** FINISHED **",
    " 8|                   Would you like to add another file [Y/N] ?"};
const std::vector<std::string> kLongLines = {
    "12|              Your lines are more than 80 characters long !"};
const std::vector<std::string> kNotText = {"10|              Your file seems to not be an ASCII text file.",
                                           "12|                        <R>estart or <Q>uit ?",
                                           " 2|                                 * TERMINATED *"};

enum class Expect {
  Unchanged,    // the files are byte for byte as before
  StoredInRin,  // the printable characters of the text (before any Ctrl-Z) follow RIN's old notes
};

struct TextCase {
  const char* name;
  std::string text;
  std::vector<Input> script;  // after the entry
  std::vector<std::string> rows;
  Expect expect;
  int rin = 1;
  // Changes the text file just before the import starts, if given.
  std::function<void(const std::filesystem::path&)> beforeImport = nullptr;
  std::string textAtImport = {};  // the file as the import finds it
};

TEST(SafetyDamagedText, NoCrashNoHangAndOnlyPrintableCharactersStored) {
  const std::string oneMiB = "A\r\n" + std::string(1 << 20, 'x');
  const std::string binary = randomBytes(4000, 7, true);
  const std::string binaryLarge = randomBytes(30000, 11, false);
  ASSERT_LT(binary.find('\x1a'), 2000u) << "the random bytes should hold an early Ctrl-Z";
  const std::string grown = "Hello\r\n" + std::string(10000, 'g') + "\r\nWorld\r\n";

  const std::vector<TextCase> cases = {
      {"random bytes: the printable ones before the first Ctrl-Z are stored", binary,
       kProceed + kRemove + kIntoRin1, kLongLines + kFinished, Expect::StoredInRin},
      {"random bytes without a Ctrl-Z, 30000 of them", binaryLarge, kProceed + kProceed + kRemove + kIntoRin1,
       std::vector<std::string>{"11|           The file you are importing is  30000  bytes long."} +
           kLongLines + kFinished,
       Expect::StoredInRin},
      {"one line of 1 MiB: the file is refused and the notes stay as they were", oneMiB,
       kProceed + kProceed + std::vector<Input>{K("s"), L("1"), K("y"), K("q")},
       std::vector<std::string>{"11|           The file you are importing is  1048579  bytes long."} +
           kLongLines + kNotText,
       Expect::Unchanged},
      {"one line of 1 MiB into an individual without notes", oneMiB,
       kProceed + kProceed + std::vector<Input>{K("s"), L("2"), K("y"), K("q")}, kLongLines + kNotText,
       Expect::Unchanged},
      {"NUL bytes only: no line, the notes as they were", std::string(5000, '\0'), kIntoRin1, kFinished,
       Expect::Unchanged},
      {"carriage returns only: empty lines up to the limit, nothing stored", std::string(1000, '\r'),
       std::vector<Input>{K("s"), L("1"), K("y"), K("p"), K("x"), K("n")},
       std::vector<std::string>{" 2|You have reached the limit of 704 note lines for RIN # 1"} + kFinished,
       Expect::Unchanged},
      {"Ctrl-Z first: nothing is read", "\x1aHello\r\n", kIntoRin1, kFinished, Expect::Unchanged},
      {"Ctrl-Z first into an individual without notes: a record without a line", "\x1aHello\r\n", kIntoRin2,
       kFinished, Expect::StoredInRin, 2},
      {"the file grows after the pre-checks: the import takes what it finds", "Hello\r\n", kIntoRin1,
       kFinished, Expect::StoredInRin, 1, [&](const std::filesystem::path& f) { writeFile(f, grown); },
       grown},
      {"the file shrinks to nothing after the pre-checks", "Hello\r\nWorld\r\n", kIntoRin1, kFinished,
       Expect::Unchanged, 1, [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 0); }, ""},
      {"the file is cut inside a line after the pre-checks", "Hello\r\nWorld\r\n", kIntoRin1, kFinished,
       Expect::StoredInRin, 1, [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 3); },
       "Hel"},
      {"the file is removed after the pre-checks: the import stops silently",
       "Hello\r\n",
       std::vector<Input>{K("s"), L("1"), K("y"), K("q")},
       {"10|                             ** STANDBY **",
        " 2|                                 * TERMINATED *"},
       Expect::Unchanged,
       1,
       [](const std::filesystem::path& f) { std::filesystem::remove(f); }},
  };

  for (const auto& c : cases) {
    TempDir dir;
    database().write(dir.path());
    writeFile(dir / "TEXT.TXT", c.text);
    std::function<void(app::SessionState)> hook;
    if (c.beforeImport) {
      hook = [&, done = false](app::SessionState state) mutable {
        if (state == app::SessionState::Import && !done) c.beforeImport(dir / "TEXT.TXT");
        done = done || state == app::SessionState::Import;
      };
    }
    const SessionOutcome o = runWholeSession(dir.path(), kEntry + c.script, hook);
    const std::string where = std::string(c.name) + "\n" + o.allScreens();
    EXPECT_EQ(o.stopped, "") << where;
    EXPECT_EQ(o.missingRows(c.rows), "") << where;
    // Nothing but the notes changes: no journal, no REPEAT.$$$, the text file
    // as the import found it.
    Files expectedFiles = o.before;
    if (c.beforeImport) {
      if (std::filesystem::exists(dir / "TEXT.TXT"))
        expectedFiles["TEXT.TXT"] = bytesOf(c.textAtImport);
      else
        expectedFiles.erase("TEXT.TXT");
    }
    if (c.expect == Expect::Unchanged) {
      EXPECT_TRUE(o.after == expectedFiles) << c.name << ": the files are as before";
      continue;
    }
    for (const char* name : {"INDIV2.DAT", "NOTES2.DAT"}) expectedFiles[name] = o.after.at(name);
    EXPECT_TRUE(o.after == expectedFiles) << c.name << ": only the notes change";
    EXPECT_EQ(o.faults({c.rin}), "") << c.name;
    const DatabaseImage before = o.image(o.before), after = o.image(o.after);
    const std::vector<std::string> old = noteLinesOf(before.notes, noteLinkOf(before.indiv, c.rin));
    const std::vector<std::string> lines = noteLinesOf(after.notes, noteLinkOf(after.indiv, c.rin));
    std::string stored;
    for (size_t i = old.size(); i < lines.size(); ++i) stored += lines[i];
    const std::string& text = c.beforeImport ? c.textAtImport : c.text;
    const std::string expected = printableBeforeCtrlZ(text);
    // A tab becomes 1 to 8 blanks, by where it stands in its line.
    const size_t tabs = tabsBeforeCtrlZ(text), blanks = blanksOf(stored);
    const size_t fewest = blanksOf(expected) + tabs, most = blanksOf(expected) + 8 * tabs;
    EXPECT_TRUE(withoutBlanks(stored) == withoutBlanks(expected) && blanks >= fewest && blanks <= most)
        << c.name << ": stored " << stored.size() << " characters, not " << expected.size() << " and " << tabs
        << " tabs; first stored: " << stored.substr(0, 60);
  }
}

}  // namespace
