// The notices of the pre-checks for text files in the real program: the
// reading notice with its three readings for a file in PAF's own code page,
// whose D stores the bytes as they are; and the notice for a word-processor
// file, which is no plain text.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pty_terminal.h"
#include "screens.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using testing_support::TempDir;

// RIN 1, without notes, in the directory paf.
void writeDatabase(const TempDir& dir) {
  testing_support::PafBuilder b;
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M'});
  std::filesystem::create_directory(dir / "paf");
  b.write(dir / "paf");
}

// Follows D from the notice into RIN 1: the screen shows how the bytes are read, the note file
// shows what is stored.
TEST(TextReadingNotice, ACodePage437FileShowsItsThreeReadingsAndDStoresItsBytes) {
  TempDir dir;
  writeDatabase(dir);
  // Four bytes lie above 127: \x81 twice, \x84 and \xE1. The letter after each of the first three
  // is no hex digit, so the escapes end there.
  const std::string line = "Heirat: J\x81rgen M\x81ller und K\x84the Gro\xE1";
  testing_support::writeFile(dir / "heirat.txt", "Eheregister 1871\r\n" + line + "\r\n");

  PtyTerminal t(dir.path(), {.utf8 = true});
  ASSERT_TRUE(e2e::confirmFiles(t, "heirat.txt"));
  ASSERT_TRUE(t.waitForScreen({{10, 29, "***  NOTE  ***"},
                               {12, 15, "Your file holds 4 bytes above 127 that are not UTF-8 !"},
                               {13, 15, "Line 2, the first with one, would be stored as:"},
                               {18, 18, "Choose <D>, <W> or <R>, or <Q>uit "}}));
  // The width counts characters, not bytes: 33 up to the sample and 36 for the sample make 69,
  // though four of its letters take two bytes each in UTF-8.
  EXPECT_EQ(t.characters(14, 3, 69), "<D> DOS code page 437            Heirat: Jürgen Müller und Käthe Groß")
      << t.dump();
  // Windows-1252 has no character for \x81, so both drop out; \x84 is a low double quote, shown as
  // two commas; \xE1 is á. That makes 36 - 2 + 1 = 35 characters, 68 with the 33 in front.
  EXPECT_EQ(t.characters(15, 3, 68), "<W> Windows-1252 or Latin-1      Heirat: Jrgen Mller und K,,the Groá");
  // All four bytes go: 36 - 4 = 32 characters, 65 with the 33 in front.
  EXPECT_EQ(t.characters(16, 3, 65), "<R> remove them                  Heirat: Jrgen Mller und Kthe Gro");
  t.type("D");
  ASSERT_TRUE(t.waitForText(10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?"));
  t.type("S");
  ASSERT_TRUE(t.waitForText(3, 10, "1> RIN if known, else [ENTER]  : "));
  t.type("1\r");
  ASSERT_TRUE(t.waitForText(10, 16, "Is this the individual you want [Y/N] ? "));
  t.type("Y");
  ASSERT_TRUE(t.waitForText(8, 20, "Would you like to add another file [Y/N] ? "));
  t.type("N");
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);

  // Read only after the program has ended. The comparison is with the raw bytes of `line`, so text
  // stored as UTF-8 would fail here.
  const auto image = testing_support::DatabaseImage::of(dir / "paf");
  EXPECT_EQ(testing_support::noteLinesOf(image.notes, testing_support::noteLinkOf(image.indiv, 1)),
            (std::vector<std::string>{"", "Eheregister 1871", line}));
}

// The 14 header bytes are passed with their length, since the string would otherwise end at the
// first NUL.
TEST(NotPlainTextNotice, AWordProcessorFileIsSaidToBeNoPlainTextAndQIsAQuit) {
  TempDir dir;
  writeDatabase(dir);
  // Taken before the program starts, to compare with after the quit.
  const testing_support::DatabaseImage before = testing_support::DatabaseImage::of(dir / "paf");
  // The start of a .docx: a ZIP archive's first local file header.
  testing_support::writeFile(dir / "letter.docx", std::string("PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0", 14) +
                                                      "[Content_Types].xml" + std::string(200, '\x9C'));

  PtyTerminal t(dir.path(), {.utf8 = true});
  ASSERT_TRUE(e2e::confirmFiles(t, "letter.docx"));
  ASSERT_TRUE(t.waitForScreen({{10, 29, "***  NOTE  ***"},
                               {12, 15, "Your file is not a plain text file !"},
                               {13, 15, "Its first bytes are those of a ZIP archive (.docx, .odt, .xlsx)."},
                               {14, 15, "Save it as plain text to import its words."},
                               {18, 18, "Do you want to <P>roceed or <Q>uit "}}));
  t.type("Q");
  ASSERT_TRUE(t.waitForText(2, 34, "* TERMINATED *"));
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  const testing_support::DatabaseImage after = testing_support::DatabaseImage::of(dir / "paf");
  EXPECT_EQ(after.indiv, before.indiv);
  EXPECT_EQ(after.notes, before.notes);
}

}  // namespace
