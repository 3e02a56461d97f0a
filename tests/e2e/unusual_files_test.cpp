// A FIFO under the name of a file that textloom opens: the real program in a
// terminal never waits for a writer that does not come. Each FIFO takes the
// error path of its file, with that file's usual message, and the program
// then ends as usual; nothing in the database changes and the FIFO stays.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "support/expected_files.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace {

using e2e::PtyTerminal;
using testing_support::PafBuilder;
using testing_support::TempDir;
namespace fs = std::filesystem;

// One step of the way in: keys to type, then a text to wait for.
struct Step {
  std::string keys;
  int row;
  int column;
  std::string text;
};

const Step kStart = {"", 23, 15, "Press <C>ontinue"};
const Step kDatabase = {"c", 3, 14, "Drive:\\path\\ of PAF Data Files : "};
const Step kTextPrompts = {"paf\r", 5, 14, "Drive\\Path\\ of input Text File : "};
const Step kConfirm = {"\rstory.txt\r", 10, 17, "Is the above data correct ? [Y/N] "};
const Step kTarget = {"Y", 10, 14, "Import text to a <S>pecific rin or to <A>ll rins ?"};
const Step kRin = {"S", 1, 20, "NOTES TO PRINT or TRANFER"};

struct FifoCase {
  std::string name;
  std::string fifo;  // under paf/, or in the working directory for the text file
  std::vector<Step> way;
  std::string lastKeys;  // typed once the way is done, where the error shows
  Step error;            // what the error path shows
  std::string quit;      // the keys that then end the program
};

void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.name; }

const std::string kNotRegular = " could not be opened: not a regular file";

class FifoUnderAFileName : public ::testing::TestWithParam<FifoCase> {};

TEST_P(FifoUnderAFileName, TakesTheErrorPathOfItsFileWithoutWaiting) {
  const FifoCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir / "paf");
  PafBuilder b;
  // Married, so that the candidate screen reads MARR2.DAT.
  b.person({.surname = "Smith", .given1 = "John", .given2 = "", .sex = 'M', .ownMarriage = 1});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F', .ownMarriage = 1});
  b.marriage(1, 2);
  b.notes(1, {"John Smith, miller."});
  b.write(dir / "paf");
  testing_support::writeFile(dir / "story.txt", std::string("A line of text.\r\n"));
  const fs::path fifo = c.fifo == "story.txt" ? dir / c.fifo : dir / "paf" / c.fifo;
  fs::remove(fifo);
  // Taken without the FIFO, which a test that read it would wait on.
  const auto before = testing_support::filesIn(dir / "paf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  PtyTerminal t(dir.path());
  for (const Step& s : c.way) {
    t.type(s.keys);
    ASSERT_TRUE(t.waitForText(s.row, s.column, s.text)) << s.text;
  }
  t.type(c.lastKeys);
  // Every wait has a time-out: a program held in open() fails here.
  ASSERT_TRUE(t.waitForText(c.error.row, c.error.column, c.error.text));
  ASSERT_TRUE(t.waitUntilWaitingForKey());
  t.type(c.quit);
  ASSERT_TRUE(t.waitForExit());
  EXPECT_EQ(t.exitCode(), 0);
  EXPECT_EQ(t.text(2, 34, 14), "* TERMINATED *") << t.dump();
  EXPECT_TRUE(fs::is_fifo(fifo));
  fs::remove(fifo);
  EXPECT_TRUE(testing_support::sameFiles(testing_support::filesIn(dir / "paf"), before));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FifoUnderAFileName,
    ::testing::Values(FifoCase{"INDIV2_DAT",
                               "INDIV2.DAT",
                               {kStart, kDatabase},
                               "paf\r",
                               {"", 10, 25, "Path paf\\ not found"},
                               "Q"},
                      FifoCase{"journal",
                               "textloom.jnl",
                               {kStart, kDatabase},
                               "paf\r",
                               {"", 24, 1, "TEXTLOOM.JNL" + kNotRegular},
                               "Q"},
                      FifoCase{"text_file",
                               "story.txt",
                               {kStart, kDatabase, kTextPrompts},
                               "\rstory.txt\r",
                               {"", 10, 18, "Bad Text Filename please re-enter"},
                               "\r\rQ"},
                      FifoCase{"NOTES2_DAT",
                               "NOTES2.DAT",
                               {kStart, kDatabase, kTextPrompts, kConfirm},
                               "Y",
                               {"", 24, 1, "NOTES2.DAT" + kNotRegular},
                               "Q"},
                      FifoCase{"NAME2_DAT",
                               "NAME2.DAT",
                               {kStart, kDatabase, kTextPrompts, kConfirm, kTarget, kRin},
                               "1\r",
                               {"", 24, 1, "NAME2.DAT" + kNotRegular},
                               "Q"},
                      FifoCase{"MARR2_DAT",
                               "MARR2.DAT",
                               {kStart, kDatabase, kTextPrompts, kConfirm, kTarget, kRin},
                               "1\r",
                               {"", 24, 1, "MARR2.DAT" + kNotRegular},
                               "Q"}),
    [](const ::testing::TestParamInfo<FifoCase>& info) { return info.param.name; });

}  // namespace
