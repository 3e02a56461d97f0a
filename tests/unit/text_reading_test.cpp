// The readings of a text file, byte for byte: each file that is not UTF-8
// (and the UTF-16 ones) under every answer to the reading notice and every
// --encoding of the command line; the notices of the pre-checks for such
// files, for characters that are dropped and for files that are no plain
// text, their screens, order and answers; and what add says of them.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/text_prechecks.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/session_walk.h"
#include "support/temp_dir.h"
#include "support/whole_session.h"

using namespace testing_support;

namespace {

// RIN 1 and RIN 2, neither with notes.
void writeDatabase(const std::filesystem::path& dir) {
  PafBuilder b;
  Person p;
  p.surname = "Abel";
  b.person(p);
  p.surname = "Baker";
  b.person(p);
  b.write(dir);
}

// The note lines RIN `rin` holds, joined by "|".
std::string storedLines(const std::filesystem::path& dir, int rin = 2) {
  const DatabaseImage image = DatabaseImage::of(dir);
  std::string out;
  for (const std::string& line : noteLinesOf(image.notes, noteLinkOf(image.indiv, rin)))
    if (!line.empty()) out += (out.empty() ? "" : "|") + line;
  return out;
}

std::string utf16(std::u16string_view text, bool bigEndian) {
  std::string out;
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

struct Outcome {
  int code;
  std::string out, err;
};

Outcome add(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"add"};
  args.insert(args.end(), words.begin(), words.end());
  std::ostringstream out, err;
  int code = app::runCommandLine(args, out, err);
  return {code, out.str(), err.str()};
}

const std::vector<Input> kEntry = {K("c"), L(""), L(""), L("TEXT.TXT"), K("y")};
const std::vector<Input> kIntoRin2 = {K("s"), L("2"), K("y"), K("n")};

std::vector<Input> operator+(std::vector<Input> a, const std::vector<Input>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The stored line of one reading; nothing where a misreading gives what no
// one wants, which is only required to be stored as printable bytes.
using Stored = std::optional<std::string>;

struct ReadingCase {
  const char* name;
  std::string file;
  // The answers D, W and R to the reading notice; a file that needs none
  // (UTF-16) is imported as found, the first entry.
  std::vector<std::pair<char, std::string>> screen;
  // --encoding cp437, cp1252, utf-8, utf-16, remove.
  Stored cp437, cp1252, utf8, utf16, remove;
};

const char* const kEncodings[] = {"cp437", "cp1252", "utf-8", "utf-16", "remove"};

TEST(TextReadings, EveryReadingOnTheScreenAndTheCommandLineByteForByte) {
  // ä ü ß in code page 437; „ and á in Windows-1252.
  const std::string dos = "Heirat: J\x81rgen M\x81ller und K\x84the Gro\xE1\r\n";
  const std::string dosW = "Heirat: Jrgen Mller und K,,the Gro\xA0";
  const std::string dosR = "Heirat: Jrgen Mller und Kthe Gro";
  const std::string win = "Andr\xE9 Lef\xE8vre \x93Zo\xEB\x94 \x80 5\r\n";
  const std::string winW = "Andr\x82 Lef\x8Avre \"Zo\x89\" EUR 5";
  const std::string winR = "Andr Lefvre Zo  5";
  const std::string latin1 =
      "Jos\xE9 Pe\xF1"
      "a and Fran\xE7oise B\xE9\r\n";
  const std::string latin1W =
      "Jos\x82 Pe\xA4"
      "a and Fran\x87oise B\x82";
  const std::string latin1R = "Jos Pea and Franoise B";
  const std::u16string jose = u"\uFEFFJos\u00E9 M\u00FCller \u20AC\r\n";
  const std::string joseStored = "Jos\x82 M\x81ller EUR";
  // Ten letters of UTF-8 and one quote pasted as Windows-1252: 1 in 21.
  const std::string mostly =
      "Zo\xC3\xAB M\xC3\xBCller n\xC3\xA9"
      "e Lef\xC3\xA8vre, Andr\xC3\xA9 B\xC3\xB6hm, J\xC3\xBCrgen Gro\xC3\x9F, "
      "\xC3\x85se Pe\xC3\xB1"
      "a \x93ok\r\n";
  const std::string mostlyW =
      "Zo\x89 M\x81ller n\x82"
      "e Lef\x8Avre, Andr\x82 B\x94hm, J\x81rgen Gro\xE1, \x8Fse Pe\xA4"
      "a \"ok";
  const std::string mostlyR = "Zo Mller ne Lefvre, Andr Bhm, Jrgen Gro, se Pea ok";
  const std::string mostlyD = mostly.substr(0, mostly.size() - 2);

  const ReadingCase cases[] = {
      {"DOS code page 437",
       dos,
       {{'d', dos.substr(0, dos.size() - 2)}, {'w', dosW}, {'r', dosR}},
       dos.substr(0, dos.size() - 2),
       dosW,
       dosW,
       std::nullopt,
       dosR},
      {"Windows-1252",
       win,
       {{'D', win.substr(0, win.size() - 2)}, {'W', winW}, {'R', winR}},
       win.substr(0, win.size() - 2),
       winW,
       winW,
       std::nullopt,
       winR},
      {"Latin-1",
       latin1,
       {{'d', latin1.substr(0, latin1.size() - 2)}, {'w', latin1W}, {'r', latin1R}},
       latin1.substr(0, latin1.size() - 2),
       latin1W,
       latin1W,
       std::nullopt,
       latin1R},
      {"UTF-16 little-endian with its mark",
       utf16(jose, false),
       {{0, joseStored}},
       "\xFF\xFEJos\xE9 M\xFCller \xAC ",
       "\x98thJos\x82 M\x81ller \xAA ",
       "\x98thJos\x82 M\x81ller \xAA ",
       joseStored,
       "Jos Mller  "},
      {"UTF-16 big-endian with its mark",
       utf16(jose, true),
       {{0, joseStored}},
       "\xFE\xFFJos\xE9 M\xFCller  \xAC",
       "th\x98Jos\x82 M\x81ller  \xAA",
       "th\x98Jos\x82 M\x81ller  \xAA",
       joseStored,
       "Jos Mller  "},
      {"UTF-8 with one stray byte",
       mostly,
       {{'d', mostlyD}, {'w', mostlyW}, {'r', mostlyR}},
       mostlyD,
       std::nullopt,
       mostlyW,
       std::nullopt,
       mostlyR},
  };
  for (const ReadingCase& c : cases) {
    for (const auto& [key, stored] : c.screen) {
      SCOPED_TRACE(std::string(c.name) + ", on the screen " + (key ? std::string(1, key) : "as found"));
      TempDir dir;
      writeDatabase(dir.path());
      writeFile(dir / "TEXT.TXT", c.file);
      std::vector<Input> answers;
      if (key) answers.push_back(K(std::string(1, key)));
      // Windows-1252 has no character for 0x81: the dropped-characters
      // notice is answered with P.
      if (key && std::tolower(key) == 'w' && c.file == dos) answers.push_back(K("p"));
      const SessionOutcome o = runWholeSession(dir.path(), kEntry + answers + kIntoRin2);
      EXPECT_EQ(o.stopped, "") << o.allScreens();
      EXPECT_EQ(o.faults({2}), "");
      EXPECT_EQ(storedLines(dir.path()), stored) << hexDump(bytesOf(storedLines(dir.path())));
    }
    const Stored* byEncoding[] = {&c.cp437, &c.cp1252, &c.utf8, &c.utf16, &c.remove};
    for (size_t i = 0; i < std::size(kEncodings); ++i) {
      SCOPED_TRACE(std::string(c.name) + ", --encoding " + kEncodings[i]);
      TempDir dir;
      writeDatabase(dir.path());
      writeFile(dir / "TEXT.TXT", c.file);
      const Outcome r =
          add({"--encoding", kEncodings[i], "--rin", "2", dir.path().string(), (dir / "TEXT.TXT").string()});
      EXPECT_EQ(r.code, app::kExitDone) << r.err;
      const std::string stored = storedLines(dir.path());
      if (*byEncoding[i]) {
        EXPECT_EQ(stored, **byEncoding[i]) << hexDump(bytesOf(stored));
      } else {
        for (char ch : stored) EXPECT_GE(static_cast<unsigned char>(ch), 32u);
      }
    }
  }
}

// The reading chosen at the notice holds for every individual of an import
// to all, across the carry-over between them.
TEST(TextReadings, TheReadingHoldsForEveryIndividualOfAnImportToAll) {
  TempDir dir;
  writeDatabase(dir.path());
  writeFile(dir / "TEXT.TXT", "K\x84the Gro\xE1\r\n");
  const SessionOutcome o =
      runWholeSession(dir.path(), kEntry + std::vector<Input>{K("d"), K("a"), K("y"), K("n")});
  EXPECT_EQ(o.stopped, "") << o.allScreens();
  EXPECT_EQ(o.faults({1, 2}), "");
  EXPECT_EQ(storedLines(dir.path(), 1), "K\x84the Gro\xE1");
  EXPECT_EQ(storedLines(dir.path(), 2), "K\x84the Gro\xE1");
}

// The notices in their order: the size warning, the long-line notice, the
// reading notice; a quit at the reading notice ends the run with nothing
// written, as a quit at the long-line notice does.
TEST(TextReadings, TheReadingNoticeComesAfterTheLongLineNoticeAndItsQuitEndsTheRun) {
  std::string text = std::string(90, 'x') + "\r\nJ\x81rgen\r\n";
  while (text.size() < 20000) text += std::string(70, 'f') + "\r\n";
  for (const char* quit : {"q", "x"}) {
    SCOPED_TRACE(quit);
    TempDir dir;
    writeDatabase(dir.path());
    writeFile(dir / "TEXT.TXT", text);
    const SessionOutcome o =
        runWholeSession(dir.path(), kEntry + std::vector<Input>{K("p"), K("p"), K(quit)});
    EXPECT_EQ(o.stopped, "");
    EXPECT_EQ(o.missingRows({" 9|                             *** WARNING ***",
                             "12|              Your lines are more than 80 characters long !",
                             "12|              Your file holds 1 byte above 127 that is not UTF-8 !",
                             "13|              Line 2, the first with one, would be stored as:",
                             "14|  <D> DOS code page 437            J\x81rgen",
                             "15|  <W> Windows-1252 or Latin-1      Jrgen",
                             "16|  <R> remove them                  Jrgen",
                             "18|                 Choose <D>, <W> or <R>, or <Q>uit",
                             " 2|                                 * TERMINATED *"}),
              "")
        << o.allScreens();
    EXPECT_EQ(o.after, o.before);
  }
}

// UTF-8 texts: µ and μ both 0xE6, € and • in their ASCII forms, an emoji
// dropped and told; and a text read as it is found is stored as before.
TEST(TextReadings, Utf8TextsTakeEveryPlaceTheyHave) {
  const std::string text =
      "5 \xC2\xB5m 5 \xCE\xBCm \xE2\x82\xAC 3 \xE2\x80\xA2 a\xF0\x9F\x98\x80"
      "b\r\n";
  const std::string stored = "5 \xE6m 5 \xE6m EUR 3 * ab";
  {
    SCOPED_TRACE("on the screen: the dropped-characters notice, then P");
    TempDir dir;
    writeDatabase(dir.path());
    writeFile(dir / "TEXT.TXT", text);
    const SessionOutcome o = runWholeSession(dir.path(), kEntry + std::vector<Input>{K("p")} + kIntoRin2);
    EXPECT_EQ(o.stopped, "") << o.allScreens();
    EXPECT_EQ(o.missingRows(
                  {"12|              1 character of your file has no place in PAF's notes:",
                   "13|              it will be dropped. The first, in line 1:", "14|              U+1F600"}),
              "");
    EXPECT_EQ(storedLines(dir.path()), stored);
  }
  {
    SCOPED_TRACE("on the command line: a line on stderr, and on");
    TempDir dir;
    writeDatabase(dir.path());
    writeFile(dir / "TEXT.TXT", text);
    const std::string file = (dir / "TEXT.TXT").string();
    const Outcome r = add({"--rin", "2", dir.path().string(), file});
    EXPECT_EQ(r.code, app::kExitDone);
    EXPECT_EQ(r.err, "textloom: " + file +
                         ": 1 character has no place in PAF's notes and will be dropped (line 1: U+1F600)\n");
    EXPECT_EQ(storedLines(dir.path()), stored);
  }
}

// Without --encoding a file that needs a reading stops add before anything
// is written, --yes or not, with the readings of its first such line.
TEST(TextReadings, AddStopsForAFileThatNeedsAReading) {
  TempDir dir;
  writeDatabase(dir.path());
  writeFile(dir / "TEXT.TXT", "First line\r\nHeirat: J\x81rgen Gro\xE1\r\n");
  const std::string file = (dir / "TEXT.TXT").string();
  const Files before = filesIn(dir.path());
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "--yes" : "without --yes");
    std::vector<std::string> words = {"--rin", "2", dir.path().string(), file};
    if (yes) words.insert(words.begin(), "--yes");
    const Outcome r = add(words);
    EXPECT_EQ(r.code, app::kExitNotDone);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "textloom: " + file +
                         " holds 2 bytes above 127 that are not UTF-8; its line 2 would be stored as:\n"
                         "  --encoding cp437:  Heirat: J\xC3\xBCrgen Gro\xC3\x9F\n"
                         "  --encoding cp1252: Heirat: Jrgen Gro\xC3\xA1\n"
                         "  --encoding remove: Heirat: Jrgen Gro\n"
                         "textloom: nothing was written; give --encoding to say how to read " +
                         file + ".\n");
    EXPECT_EQ(filesIn(dir.path()), before);
  }
}

// A file that begins as a document that is no plain text: the notice on
// the screen, and add's warning, which --yes passes.
TEST(TextReadings, AFileThatIsNoPlainTextIsSaidToBeSo) {
  const std::pair<std::string, const char*> kinds[] = {
      {std::string("PK\x03\x04\x14\0\x06\0", 8), "a ZIP archive (.docx, .odt, .xlsx)"},
      {"%PDF-1.4\n", "a PDF document"},
      {"{\\rtf1\\ansi hello}\r\n", "an RTF document"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "an OLE2 document (.doc, .xls)"},
      {"\x89PNG\r\n\x1A\n", "a PNG image"},
      {"\xFF\xD8\xFF\xE0", "a JPEG image"},
      {"GIF89a", "a GIF image"},
  };
  for (const auto& [start, kind] : kinds) {
    SCOPED_TRACE(kind);
    TempDir dir;
    writeDatabase(dir.path());
    writeFile(dir / "TEXT.TXT", start + "some words\r\n");
    const SessionOutcome quit = runWholeSession(dir.path(), kEntry + std::vector<Input>{K("q")});
    EXPECT_EQ(quit.missingRows({"10|                            ***  NOTE  ***",
                                "12|              Your file is not a plain text file !",
                                "13|              Its first bytes are those of " + std::string(kind) + ".",
                                " 2|                                 * TERMINATED *"}),
              "");
    EXPECT_EQ(quit.after, quit.before);
    const std::string file = (dir / "TEXT.TXT").string();
    const Outcome r = add({"--encoding", "remove", "--rin", "2", dir.path().string(), file});
    EXPECT_EQ(r.code, app::kExitNotDone);
    EXPECT_EQ(r.err, "textloom: warning: " + file +
                         " is not a plain text file: its first bytes are those of " + kind +
                         ".\ntextloom: nothing was written; give --yes to add the file all the same.\n");
    EXPECT_EQ(add({"--yes", "--encoding", "remove", "--rin", "2", dir.path().string(), file}).code,
              app::kExitDone);
  }
  // Text that merely begins with such letters is text.
  for (const char* text : {"PK is a name\r\n", "BMW 1938\r\n", "GIF file\r\n"}) {
    TempDir dir;
    writeDatabase(dir.path());
    writeFile(dir / "TEXT.TXT", text);
    EXPECT_EQ(add({"--rin", "2", dir.path().string(), (dir / "TEXT.TXT").string()}).code, app::kExitDone)
        << text;
  }
}

}  // namespace
