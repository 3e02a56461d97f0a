// notescan demo: a small database that is sound, whose names form a search
// tree, whose marriages link families, and that stays sound when textloom
// adds the sample text to everyone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "paf/note_chain.h"
#include "support/notescan_fixture.h"
#include "support/session_driver.h"
#include "tools/notescan/demo.h"
#include "tools/notescan/show.h"

using namespace notescan_testing;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// --------------------------------------------------------------- the demo

struct NameNode {
  int lower;
  std::string text;
  int higher;
};

// The name tree read from the bytes, independently of the product code.
std::vector<NameNode> readNameTree(const fs::path& file) {
  Bytes b = readFile(file);
  std::vector<NameNode> nodes;
  for (size_t at = 0; at + 21 <= b.size(); at += 21) {
    std::string t(b.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  b.begin() + static_cast<std::ptrdiff_t>(at + 19));
    while (!t.empty() &&
           (static_cast<unsigned char>(t.back()) < 33 || static_cast<unsigned char>(t.back()) > 127))
      t.pop_back();
    for (char& ch : t)
      if (static_cast<unsigned char>(ch) > 90) ch = static_cast<char>(ch - 32);
    nodes.push_back({get16(b, at), t, get16(b, at + 19)});
  }
  return nodes;
}

// The node that a search for `key` finds, walking from the root, or 0.
int findInTree(const std::vector<NameNode>& nodes, const std::string& key) {
  int next = key > std::string("NAME") ? nodes[1].higher : nodes[1].lower;
  for (int steps = 0; next > 0 && steps < 1000; ++steps) {
    const NameNode& n = nodes.at(static_cast<size_t>(next));
    if (key == n.text) return next;
    next = key > n.text ? n.higher : n.lower;
  }
  return 0;
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CliRun r = notescanRun({"demo", db});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.err, "");
  }
  Bytes indiv(int rin) {
    Bytes all = readFile(dir / "db" / "INDIV2.DAT");
    return Bytes(all.begin() + 92 * rin, all.begin() + 92 * (rin + 1));
  }

  TempDir dir;
  std::string db = (dir / "db").string();  // created by the demo
};

TEST_F(DemoTest, IsCleanWithNotesOverSeveralRecordsAndOneIndividualNearTheLimit) {
  notescan::Report r = notescan::checkDatabase(db);
  EXPECT_EQ(problemLines(r), "");
  EXPECT_EQ(r.individuals, 12);
  EXPECT_EQ(r.withNotes, 5);

  paf::RecordFile notes(db + "/NOTES2.DAT", paf::kNoteHalfSize, paf::RecordFile::Access::ReadOnly);
  paf::ChainWalker walker(notes);
  auto members = [&](int rin) {
    int n = 0;
    walker.walk(get16(indiv(rin), 90), [&](const paf::ChainMember&) { ++n; });
    return n;
  };
  EXPECT_GE(members(1), 2);
  EXPECT_GE(members(5), 2);
  EXPECT_EQ(members(4), 0);
  notescan::NotesReader reader(db);
  notescan::IndividualNotes diary = reader.read(notescan::kDemoNearLimitRin);
  EXPECT_EQ(static_cast<long>(diary.lines.size()), notescan::kDemoNearLimitLines);
  EXPECT_GT(notescan::kDemoNearLimitLines, 690);
  EXPECT_LT(notescan::kDemoNearLimitLines, 704);

  // The header names the last record, and the file ends with it.
  Bytes file = readFile(dir / "db" / "NOTES2.DAT");
  std::string field(file.begin() + 1, file.begin() + 11);
  long highest = std::stol(field);
  EXPECT_EQ(field, std::to_string(highest) + std::string(10 - std::to_string(highest).size(), ' '));
  EXPECT_EQ(file.size(), 256u * static_cast<size_t>(highest + 1));
  Bytes indivFile = readFile(dir / "db" / "INDIV2.DAT");
  EXPECT_EQ(std::string(indivFile.begin() + 1, indivFile.begin() + 11), "12        ");
}

TEST_F(DemoTest, NamesFormASearchTreeThatFindsEveryName) {
  std::vector<NameNode> nodes = readNameTree(dir / "db" / "NAME2.DAT");
  ASSERT_GT(nodes.size(), 3u);
  for (int rin = 1; rin <= 12; ++rin) {
    Bytes p = indiv(rin);
    EXPECT_GT(get16(p, 0), 1) << "RIN " << rin << " has a surname";
    EXPECT_GT(get16(p, 2), 1) << "RIN " << rin << " has a given name";
    for (size_t at : {0u, 2u, 4u}) {
      int node = get16(p, at);
      if (node == 0) continue;
      EXPECT_EQ(findInTree(nodes, nodes.at(static_cast<size_t>(node)).text), node)
          << "RIN " << rin << " name " << nodes[static_cast<size_t>(node)].text;
    }
  }
  // Every node below the root is reached by a search for its own name.
  for (size_t n = 2; n < nodes.size(); ++n)
    EXPECT_EQ(findInTree(nodes, nodes[n].text), static_cast<int>(n)) << nodes[n].text;
  notescan::NotesReader reader(db);
  EXPECT_EQ(reader.read(1).name, "HARGREAVES, Thomas Edward");
  EXPECT_EQ(reader.read(3).name, "JENKINS, William ");
}

TEST_F(DemoTest, MarriagesLinkSpousesAndChildren) {
  Bytes marr = readFile(dir / "db" / "MARR2.DAT");
  ASSERT_EQ(marr.size() % 28, 0u);
  int marriages = static_cast<int>(marr.size() / 28) - 1;
  EXPECT_EQ(marriages, 3);
  std::vector<int> children(static_cast<size_t>(marriages + 1), 0);
  for (int m = 1; m <= marriages; ++m) {
    int husband = get16(marr, 28 * static_cast<size_t>(m)),
        wife = get16(marr, 28 * static_cast<size_t>(m) + 2);
    EXPECT_EQ(get16(indiv(husband), 76), m) << "marriage " << m;
    EXPECT_EQ(indiv(husband)[10], 'M') << "marriage " << m;
    EXPECT_EQ(get16(indiv(wife), 76), m) << "marriage " << m;
    EXPECT_EQ(indiv(wife)[10], 'F') << "marriage " << m;
  }
  for (int rin = 1; rin <= 12; ++rin) {
    int parents = get16(indiv(rin), 78);
    ASSERT_LE(parents, marriages);
    if (parents > 0) ++children[static_cast<size_t>(parents)];
  }
  // Three generations: the first two marriages have children, and so does
  // the marriage of two of those children.
  for (int m = 1; m <= marriages; ++m) EXPECT_GE(children[static_cast<size_t>(m)], 2) << "marriage " << m;
  EXPECT_GT(get16(indiv(5), 76), 0);
  EXPECT_GT(get16(indiv(5), 78), 0);
}

TEST_F(DemoTest, DatesAreStoredAsPafDates) {
  using testing_support::pafDate;
  auto at = [&](int rin, size_t offset) {
    Bytes p = indiv(rin);
    return testing_support::Date{p[offset], p[offset + 1], p[offset + 2], p[offset + 3]};
  };
  EXPECT_EQ(at(1, 11), pafDate(1842, 3, 12));
  EXPECT_EQ(at(2, 11), testing_support::Date{});
  EXPECT_EQ(at(2, 23), pafDate(1845, 6, 3));
  EXPECT_EQ(at(3, 11), pafDate(1838, 0, 0, 1));
}

TEST_F(DemoTest, WritesAShortSampleTextFile) {
  Bytes sample = readFile(dir / "db" / "SAMPLE.TXT");
  ASSERT_FALSE(sample.empty());
  EXPECT_LT(sample.size(), 20000u);
  std::string s(sample.begin(), sample.end());
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  size_t start = 0, count = 0;
  for (size_t end; (end = s.find("\r\n", start)) != std::string::npos; start = end + 2, ++count)
    EXPECT_LE(end - start, 80u) << s.substr(start, end - start);
  EXPECT_GE(count, 3u);
}

TEST(Demo, RefusesToOverwriteAnExistingFile) {
  const std::vector<std::string> existing = {"INDIV2.DAT", "notes2.dat", "MARR2.DAT", "SAMPLE.TXT"};
  for (const auto& name : existing) {
    TempDir dir;
    writeFile(dir / name, std::string("keep me"));
    CliRun r = notescanRun({"demo", dir.typed()});
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_NE(r.err.find("refusing to overwrite"), std::string::npos) << name << ": " << r.err;
    EXPECT_EQ(readFile(dir / name), testing_support::bytesOf("keep me")) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << name;
  }
}

// Appending SAMPLE.TXT to all individuals through the real session leaves the
// demo database sound, with the diary stopped at the line limit.
TEST_F(DemoTest, StaysSoundAfterTextloomAddsTheSampleToEveryone) {
  testing_support::ScopedCwd cwd(dir / "db");
  testing_support::SessionRun run;
  run.console.keys("c").line("").line("").line("SAMPLE.TXT").keys("y").keys("a").keys("y");
  run.console.keys("p");  // the notice that the diary would reach the limit
  run.console.keys(" ");  // the limit screen of the diary
  run.console.keys("n");
  run.run();
  ASSERT_EQ(run.error, "") << run.console.dump();
  // The limit counts the lines read from the text file; the empty line
  // that textloom sets before the text it adds takes the count one over.
  notescan::Report r = notescan::checkDatabase(db);
  EXPECT_EQ(problemLines(r), "RIN " + std::to_string(notescan::kDemoNearLimitRin) +
                                 ": notice: the notes hold 705 lines, more than 704\n");
  EXPECT_FALSE(r.damaged());
  notescan::NotesReader reader(db);
  EXPECT_GE(reader.read(notescan::kDemoNearLimitRin).lines.size(), 704u);
  for (int rin : {1, 4, 12}) {
    std::vector<std::string> ls = reader.read(rin).lines;
    ASSERT_GE(ls.size(), 2u) << rin;
    EXPECT_EQ(ls.back(), "Photographs of the workshop are kept in the family album.") << rin;
  }
}

}  // namespace
