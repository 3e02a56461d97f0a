// The name search: the walk of the name tree, the scan in RIN order with its
// candidates, and the not-found line.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "paf/io_hooks.h"
#include "paf/names.h"
#include "selection/name_search.h"
#include "support/selection_fixture.h"

using app::SessionState;
using console::Colour;
using console::Key;
using testing_support::Bytes;
using testing_support::Flow;
using testing_support::named;
using testing_support::SelectionTest;
using testing_support::Walk;

namespace {

// Checks the name search from both ends: the tree walk by direct calls on a NAME2.DAT file, and
// the whole search by typing names into the selection screen. A typed name is first looked up in
// the tree; if it is missing there, the not-found line comes at once, otherwise the individuals
// are scanned in RIN order and each match is offered for acceptance. Since a later candidate
// overwrites an earlier one, the tests read the console's log of writes as well as its final
// screen.
constexpr Colour kBright = Colour::Bright;
constexpr Colour kGrey = Colour::Grey;

// The text of the node at a NAME2.DAT record, or "not found".
std::string found(paf::RecordFile& names, std::optional<int> record) {
  if (!record) return "not found";
  // The header takes record 1, so node n lies in record n + 1.
  return paf::trimName(paf::readNameNode(names, *record - 1).nameText());
}

// The RIN lines of the candidates shown, in order, joined by "|".
std::string offered(const Flow& flow) {
  std::string out;
  // The last-name prompt is written at the same position, so the text must be tested too.
  for (const auto& w : flow.console.written())
    if (w.at == console::Position{4, 10} && w.text.starts_with("RIN "))
      out += (out.empty() ? "" : "|") + w.text;
  return out;
}

class TreeTest : public SelectionTest {
 protected:
  // Writes the database before opening it, so names added after this call are not in the file. The
  // reference lasts as long as the fixture, or until the next call replaces the file object.
  paf::RecordFile& open() {
    db.write(dir.path());
    names_.emplace((dir / "NAME2.DAT").string(), paf::kNameRecordSize, paf::RecordFile::Access::ReadOnly);
    return *names_;
  }
  std::optional<paf::RecordFile> names_;
};

TEST_F(TreeTest, WalkFindsTheFirstNodeThatMatches) {
  db.name(std::string(17, ' '));  // all filler: the smallest name, passed on the way
  db.name("Smith");
  db.name("Jones");
  db.name("SMITH");  // folds like Smith; the walk meets Smith first
  db.name("NAME");
  db.name("ABCDEFGHIJKLMNOPQ");
  db.name("Zimmer");
  db.name("Mary Ann");
  paf::RecordFile& names = open();
  struct Case {
    const char* name;
    std::string key;  // already folded, as the search passes it
    std::string node;
  };
  // The stored text is folded and stripped of its padding before the comparison, but the key is
  // taken as it stands: "SMITH" finds "Smith", while "Smith" and "SMITH " find nothing. The text
  // field holds seventeen characters, so an eighteen-letter key cannot equal any node.
  const Case cases[] = {
      {"first of two nodes that fold alike", "SMITH", "Smith"},
      {"past the all-filler node", "JONES", "Jones"},
      {"NAME lies below the root's lower link", "NAME", "NAME"},
      {"after NAME", "ZIMMER", "Zimmer"},
      {"seventeen characters", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ"},
      {"two words", "MARY ANN", "Mary Ann"},
      {"over seventeen characters never found", "ABCDEFGHIJKLMNOPQR", "not found"},
      {"trailing blank not found", "SMITH ", "not found"},
      {"proper beginning not found", "MARY", "not found"},
      {"not folded: no match", "Smith", "not found"},
      {"absent", "BROWN", "not found"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(found(names, selection::findNameNode(names, c.key)), c.node) << c.name;
}

TEST_F(TreeTest, DeepTreeIsWalkedToItsEnd) {
  // Names added in ascending order make one long chain.
  for (char a = 'A'; a <= 'Z'; ++a)
    for (char b : {'A', 'B'}) db.name(std::string("Q") + a + b);
  paf::RecordFile& names = open();
  // QZB is the last of 52 names, each sorting above the one before. Whatever stops the walk in a
  // looping tree must not cut a long but sound chain short.
  EXPECT_EQ(found(names, selection::findNameNode(names, "QZB")), "QZB");
}

// A NAME2.DAT node: lower link, text, higher link.
Bytes nameNode(int lower, const std::string& text, int higher) {
  // The 21 bytes are a two-byte lower link, seventeen bytes of text padded with blanks, and a
  // two-byte higher link, low byte first. Just the low bytes are filled, so a link can be at most
  // 255; a text over seventeen characters would run into the higher link.
  Bytes b(21, ' ');
  b[0] = static_cast<uint8_t>(lower), b[1] = 0;
  std::copy(text.begin(), text.end(), b.begin() + 2);
  b[19] = static_cast<uint8_t>(higher), b[20] = 0;
  return b;
}

TEST_F(TreeTest, LoopingTreeEndsAsNotFound) {
  struct Case {
    const char* name;
    std::vector<Bytes> nodes;  // from node 1, the root
    std::string key;
  };
  // Each key keeps following links that come round again. "AB" sorts below BBB and above AAA, so
  // it goes from node 2 to 3 and back to 2; "CCC" sorts above BBB, whose higher link is BBB
  // itself; "ZZZ" sorts above PPP, whose higher link is the root.
  const Case cases[] = {
      {"two nodes pointing at each other",
       {nameNode(2, "", 0), nameNode(3, "BBB", 0), nameNode(0, "AAA", 2)},
       "AB"},
      {"a node pointing at itself", {nameNode(2, "", 0), nameNode(0, "BBB", 2)}, "CCC"},
      {"back to the root", {nameNode(0, "", 2), nameNode(0, "PPP", 1)}, "ZZZ"},
  };
  for (const auto& c : cases) {
    Bytes file(21, 0);  // the header
    for (const Bytes& n : c.nodes) file.insert(file.end(), n.begin(), n.end());
    testing_support::writeFile(dir / "NAME2.DAT", file);
    paf::RecordFile names((dir / "NAME2.DAT").string(), paf::kNameRecordSize,
                          paf::RecordFile::Access::ReadOnly);
    EXPECT_EQ(selection::findNameNode(names, c.key), std::nullopt) << c.name;
  }
}

class SearchTest : public SelectionTest {
 protected:
  // The order of these calls sets the RINs that the tests expect, so a new person belongs at the
  // end. Brown and Zed must stay out of the tree for the not-found cases.
  SearchTest() {
    db.person(named("Smith", "John"));           // 1
    db.person(named("Jones", "John"));           // 2
    db.person(named("Smith", "John", "Paul"));   // 3
    db.person(named("Smith", "Mary"));           // 4
    db.person(named("Smith", "Henry", "John"));  // 5: John only as second name
    db.person(named("SMITH", "John"));           // 6: the second node folding alike
    db.person(named("Smith", "John"));           // 7
    db.person(named("Smith", "Mary Ann"));       // 8
    db.name("Walker");                           // in the tree, linked by no one
  }
};

TEST_F(SearchTest, MatchesOfferedInRinOrder) {
  Walk w = select({"", "smith", "john"}, "ncncnc");
  EXPECT_EQ(w.path, "Selection?");
  // RIN 6 is left out because its surname links to the second node, SMITH, while the walk stops at
  // the first, Smith. RIN 5 has John as second name, which is not compared.
  EXPECT_EQ(offered(f), "RIN  1 |RIN  3 |RIN  7 ");
  // Written once at the start and once after each of the three continues; the last of these scans
  // finds no further match.
  EXPECT_EQ(writtenAt({10, 30}), "** SEARCHING **|** SEARCHING **|** SEARCHING **|** SEARCHING **");
  // The not-found line over the last candidate, in grey after the scan.
  EXPECT_EQ(testing_support::trimmedRow(f.console, 10), std::string(23, ' ') + "SMITH, John not found.");
  EXPECT_EQ(f.console.colourAt(10, 24), kGrey);
  EXPECT_EQ(f.console.text(14, 20, 31), "Press <S>earch again or <Q>uit.");
  EXPECT_EQ(f.console.colourAt(14, 20), kGrey);
  EXPECT_EQ(writtenAt({4, 25}), "SMITH, John |SMITH, John Paul|SMITH, John ");
}

TEST_F(SearchTest, RefusalOffersContinueOrQuit) {
  Walk w = select({"", "Smith", "John"}, "n");
  EXPECT_EQ(w.path, "Selection?");
  EXPECT_EQ(f.console.text(10, 1, 45), std::string(23, ' ') + "<C>ontinue or <Q>uit ?");
  EXPECT_EQ(f.console.text(10, 46), std::string(35, ' ')) << "the question is erased";
  // The question starts in column 24, which puts the C in column 25 and the Q in column 39; these
  // key letters alone are bright.
  const std::pair<int, Colour> colours[] = {
      {24, kGrey}, {25, kBright}, {26, kGrey}, {39, kBright}, {40, kGrey}};
  for (auto [column, colour] : colours)
    EXPECT_EQ(f.console.colourAt(10, column), colour) << "column " << column;
}

TEST_F(SearchTest, KeysAfterARefusal) {
  struct Case {
    const char* name;
    std::string keys;
    std::string path;
    double rin;
    char lastKey;
  };
  // A refused candidate leaves its RIN in TargetRin, so quitting after the first match gives 1.
  // The x is ignored. With no first name each Smith matches, so two refusals pass over RINs 1 and
  // 3 and the third offer is Mary, RIN 4.
  const Case cases[] = {
      {"quit", "nxQ", "Selection > FinishedQuiet", 1, 'Q'},
      {"continue, then accept the next", "ncy", "Selection > Import", 3, 'y'},
      {"last name alone", "nCnCY", "Selection > Import", 4, 'Y'},
  };
  db.write(dir.path());
  for (const auto& c : cases) {
    Flow flow;
    usePaths(flow.session);
    // The last-name-alone case is recognised by its keys, so changing them in the table means
    // changing them here.
    std::vector<std::string> lines = {"", "smith", c.keys == "nCnCY" ? "" : "john"};
    Walk w = selectIn(flow, lines, c.keys);
    EXPECT_EQ(w.path.substr(0, c.path.size()), c.path) << c.name << ": " << w.path;
    EXPECT_EQ(flow.session.v.TargetRin, c.rin) << c.name;
    EXPECT_EQ(flow.session.v.LastKey, Key::character(c.lastKey)) << c.name;
  }
}

TEST_F(SearchTest, NotFoundLines) {
  db.write(dir.path());
  struct Case {
    const char* name;
    std::string last, first;
    std::string line;
    Colour colour;  // bright white after the inputs, grey after a scan
    bool searched;  // "** SEARCHING **" was shown
  };
  // The colour tells how far the search went: bright means a name was missing from the tree and no
  // scan ran, grey means both lookups succeeded but no individual matched. Paul is in the tree
  // through RIN 3's second name, so that case does scan. The surname is shown in capitals, the
  // first name with just its first letter raised.
  const Case cases[] = {
      {"surname not in the tree", "brown", "john", "BROWN, John not found.", kBright, false},
      {"no first name: two blanks after the comma", "brown", "", "BROWN,  not found.", kBright, false},
      {"first name not in the tree", "smith", "zed", "SMITH, Zed not found.", kBright, false},
      {"only the first byte of the first name folded", "smith", "zED", "SMITH, ZED not found.", kBright,
       false},
      {"trailing blank is part of the name", "smith ", "", "SMITH ,  not found.", kBright, false},
      {"second given name is never compared", "smith", "paul", "SMITH, Paul not found.", kGrey, true},
      {"in the tree but linked by no one", "walker", "", "WALKER,  not found.", kGrey, true},
  };
  for (const auto& c : cases) {
    Flow flow;
    usePaths(flow.session);
    Walk w = selectIn(flow, {"", c.last, c.first});
    EXPECT_EQ(w.path, "Selection?") << c.name;
    // Forty blanks go out first, so that a shorter line leaves nothing of an earlier text behind.
    EXPECT_EQ(writtenAt(flow, {10, 24}), std::string(40, ' ') + "|" + c.line) << c.name;
    EXPECT_EQ(flow.console.colourAt(10, 24), c.colour) << c.name;
    EXPECT_EQ(writtenAt(flow, {10, 30}), c.searched ? "** SEARCHING **" : "") << c.name;
    EXPECT_EQ(offered(flow), "") << c.name << ": no candidate";
    EXPECT_EQ(flow.console.text(14, 20, 31), "Press <S>earch again or <Q>uit.") << c.name;
  }
}

TEST_F(SearchTest, TwoWordFirstName) {
  Walk w = select({"", "smith", "mary ann"}, "y");
  EXPECT_EQ(w.path, "Selection > Import");
  // The first candidate offered is RIN 8 and not Mary, RIN 4, because the first name is compared
  // whole.
  EXPECT_EQ(f.session.v.TargetRin, 8);
}

TEST_F(SearchTest, HighestRinZeroScansNothing) {
  db.highestRin("0");
  Walk w = select({"", "smith", "john"});
  EXPECT_EQ(w.path, "Selection?");
  // Both names are in the tree, so the search is announced although there is no RIN to scan.
  EXPECT_EQ(writtenAt({10, 30}), "** SEARCHING **");
  EXPECT_EQ(offered(f), "");
  EXPECT_EQ(f.console.text(10, 24, 22), "SMITH, John not found.");
}

TEST_F(SearchTest, MissingNameFileFindsNothingAndIsNotCreated) {
  db.writeWithout(dir.path(), {"NAME2.DAT"});
  Walk w = selectIn(f, {"", "smith", ""});
  EXPECT_EQ(w.path, "Selection?");
  EXPECT_EQ(f.console.text(10, 24, 18), "SMITH,  not found.");
  // Both spellings are checked because they are two different files where the file system tells
  // case apart.
  EXPECT_FALSE(std::filesystem::exists(dir / "NAME2.DAT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "name2.dat"));
}

// Names stored in code page 437: 0x81 is "u" with umlaut.
class CodePageSearchTest : public SelectionTest {
 protected:
  CodePageSearchTest() {
    // A hex escape takes in every hex digit after it, so a name with a letter from a to f behind
    // \x81 would need its string split there.
    db.person(named("M\x81ller", "J\x81rgen"));  // 1
    db.person(named("Muller", "Jurgen"));        // 2
    db.person(named("Walesa", "Lech"));          // 3
  }
};

TEST_F(CodePageSearchTest, TypedCharactersAreCodePageBytesBeforeTheSearch) {
  db.write(dir.path());
  struct Case {
    const char* name;
    std::string last, first;  // typed, in UTF-8
    std::string found;        // the candidate's names, or the not-found line
  };
  // Showing and comparing treat bytes above 127 differently. A typed small u-umlaut becomes 0x81
  // and matches the stored 0x81, yet is shown as 0x9A among the surname's capitals. A typed
  // capital is 0x9A from the start and matches nothing.
  const Case cases[] = {
      {"umlauts typed", "m\u00fcller", "J\u00fcrgen", "M\x9aLLER, J\x81rgen "},
      {"without umlauts another name", "muller", "jurgen", "MULLER, Jurgen "},
      {"letters outside the code page transliterated", "Wa\u0142\u0119sa", "Lech", "WALESA, Lech "},
      // Compared as folded, where a capital above 127 is not its small letter.
      {"a capital umlaut typed", "M\u00dcLLER", "J\u00fcrgen", "M\x9aLLER, J\x81rgen not found."},
      {"not found, shown in capitals", "m\u00fcller", "\u00fcrsula", "M\x9aLLER, \x9arsula not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Flow flow;
    usePaths(flow.session);
    Walk w = selectIn(flow, {"", c.last, c.first});
    if (c.found.ends_with(" not found.")) {
      EXPECT_EQ(flow.console.text(10, 24, static_cast<int>(c.found.size())), c.found);
      EXPECT_EQ(offered(flow), "");
    } else {
      EXPECT_EQ(flow.console.text(4, 25, static_cast<int>(c.found.size())), c.found);
    }
  }
}

class LongScanTest : public SelectionTest {
 protected:
  LongScanTest() {
    for (int rin = 1; rin <= 1100; ++rin) {
      // With the header as record 1, RINs 511 and 512 are records 512 and 513, and RINs 1023 and
      // 1024 are records 1024 and 1025. The matches thus sit on both sides of multiples of 512,
      // where a scan reading in runs could drop or repeat a record.
      bool match = rin == 1 || rin == 511 || rin == 512 || rin == 1023 || rin == 1024 || rin == 1100;
      db.person(match ? named("Smith", "John") : named("Filler", "John"));
    }
  }
};

TEST_F(LongScanTest, ScanCoversRecordsUpToTheHighestRin) {
  struct Case {
    const char* name;
    std::string highestRin;
    std::string offered;
  };
  // The highest RIN is itself included: 1023 is offered and 1024 is not. A header value beyond the
  // file ends the scan at the last record without an error.
  const Case cases[] = {
      {"every record of the file", "1100", "RIN  1 |RIN  511 |RIN  512 |RIN  1023 |RIN  1024 |RIN  1100 "},
      {"stops at the highest RIN", "1023", "RIN  1 |RIN  511 |RIN  512 |RIN  1023 "},
      {"highest RIN beyond the file", "30000",
       "RIN  1 |RIN  511 |RIN  512 |RIN  1023 |RIN  1024 |RIN  1100 "},
  };
  for (const auto& c : cases) {
    db.highestRin(c.highestRin);
    db.write(dir.path());
    Flow flow;
    usePaths(flow.session);
    paf::IoHooks hooks;
    paf::ScopedIoHooks installed(hooks);
    // Six refusals serve the cases with six matches. With four matches the spare keys reach the
    // not-found question, which ignores them because neither is S or Q.
    Walk w = selectIn(flow, {"", "smith", "john"}, "ncncncncncnc");
    EXPECT_EQ(w.path, "Selection?") << c.name;
    EXPECT_EQ(offered(flow), c.offered) << c.name;
    EXPECT_EQ(flow.console.text(10, 24, 22), "SMITH, John not found.") << c.name;
    // INDIV2.DAT is read in large runs of records, not one record per read.
    EXPECT_LT(hooks.readCount, 40) << c.name;
  }
}

}  // namespace

// One build of the selection screen, run on its own: its answer is what it
// returns, the choice with the RIN shown or typed last and the deciding key.
TEST_F(SearchTest, EachScreenReturnsItsAnswer) {
  db.highestRin("8");
  db.write(dir.path());
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string keys;
    selection::Choice choice;
    double rin;
    Key key;
  };
  using selection::Choice;
  // The RIN returned is the last one typed or shown, even when it was refused: 9 for the value out
  // of range, 7 after the third refused match, and 0 when there was none. Quit is the answer from
  // the must-enter message, QuitHere the one after a refused candidate.
  const Case cases[] = {
      {"must-enter, quit", {"", ""}, "xQ", Choice::Quit, 0, Key::character('Q')},
      {"must-enter, re-enter", {"", ""}, "r", Choice::SearchAgain, 0, Key::character('r')},
      {"out of range, any key", {"9"}, "\t", Choice::SearchAgain, 9, console::keys::Tab},
      {"typed RIN accepted", {"2.5"}, "Y", Choice::Chosen, 2.5, Key::character('Y')},
      {"typed RIN refused, quit", {"7"}, "nq", Choice::QuitHere, 7, Key::character('q')},
      {"second match accepted", {"", "smith", "john"}, "ncy", Choice::Chosen, 3, Key::character('y')},
      {"refused match, quit", {"", "smith", "john"}, "nQ", Choice::QuitHere, 1, Key::character('Q')},
      {"every match refused, search again",
       {"", "smith", "john"},
       "ncncncS",
       Choice::SearchAgain,
       7,
       Key::character('S')},
      {"not in the tree, search again", {"", "brown", ""}, "s", Choice::SearchAgain, 0, Key::character('s')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::RecordingConsole console;
    paf::FileTable files;
    for (const auto& l : c.lines) console.line(l);
    console.keys(c.keys);
    const selection::Picked picked =
        selection::runSelectionScreen({console, files, "indiv2.dat", "name2.dat", "marr2.dat"});
    // Comparing the names makes a failure print the choice in words.
    EXPECT_STREQ(selection::choiceName(picked.choice), selection::choiceName(c.choice));
    EXPECT_EQ(picked.rin, c.rin);
    EXPECT_EQ(picked.key, c.key);
    // A key left over would mean that the screen returned before the deciding key.
    EXPECT_EQ(console.keysLeft(), 0u);
  }
}
