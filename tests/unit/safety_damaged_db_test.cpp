// Whole sessions over damaged databases: a truncated or miscounted
// INDIV2.DAT, note chains that loop, go negative or run past the file (each
// refused before anything is written), a note file at the last record
// number, a looping name tree, a missing MARR2.DAT and an empty NOTES2.DAT.
// None may crash or hang, and none may write more than an import is allowed
// to.

#include <gtest/gtest.h>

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

// From the start screen to the target choice, the database and TEXT.TXT in
// the current directory.
const std::vector<Input> kToTarget = {K("c"), L(""), L(""), L("text.txt"), K("y")};

using Outcome = SessionOutcome;

// The database, damaged by `damage` after it was written, and a whole session
// typed by `script` after kToTarget.
Outcome runSession(const PafBuilder& db, const std::function<void(const std::filesystem::path&)>& damage,
                   const std::vector<Input>& script, const std::string& text = "Hello\r\nWorld\r\n") {
  TempDir dir;
  db.write(dir.path());
  if (damage) damage(dir.path());
  writeFile(dir / "TEXT.TXT", text);
  std::vector<Input> all = kToTarget;
  all.insert(all.end(), script.begin(), script.end());
  return runWholeSession(dir.path(), all);
}

Person named(const std::string& surname, const std::string& given = "") {
  Person p;
  p.surname = surname;
  p.given1 = given;
  return p;
}

// Three individuals; RIN 1 has notes in note record 1.
PafBuilder threePeople() {
  PafBuilder b;
  b.person(named("Abel", "Ann"));
  b.person(named("Baker", "Bob"));
  b.person(named("Cole", "Cy"));
  b.notes(1, {"An old note"});
  return b;
}

// A note record with this link and this note text.
Bytes noteRecord(int next, const std::vector<std::string>& lines) {
  Bytes rec(256, 0);
  rec[0] = static_cast<uint8_t>(next & 0xFF);
  rec[1] = static_cast<uint8_t>((next >> 8) & 0xFF);
  Bytes text = encodeNoteLines(lines, true);
  std::copy(text.begin(), text.end(), rec.begin() + 2);
  return rec;
}

// RIN 2's notes: a chain of note records 2 and 3 in which 3 links to `next`.
PafBuilder withChainOfRin2(int next, long highest) {
  PafBuilder b = threePeople();
  b.noteRecord(2, noteRecord(3, {"first record"}));
  b.noteRecord(3, noteRecord(next, {"second record"}));
  b.noteLink(2, 2);
  b.highestNoteRecord(highest);
  return b;
}

PafBuilder withoutNotes() {
  PafBuilder b;
  b.person(named("Abel", "Ann"));
  b.person(named("Baker", "Bob"));
  b.person(named("Cole", "Cy"));
  return b;
}

void put16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Every empty link of every node of the name tree but the root leads back to
// the root: a walk that does not find its name goes round for ever.
void loopNameTree(const std::filesystem::path& dir) {
  Bytes names = readFile(dir / "NAME2.DAT");
  for (size_t at = 2 * 21; at + 21 <= names.size(); at += 21)
    for (size_t link : {at, at + 19})
      if (names[link] == 0 && names[link + 1] == 0) put16(names, link, 1);
  writeFile(dir / "NAME2.DAT", names);
}

void truncateIndividuals(const std::filesystem::path& dir) {
  std::filesystem::resize_file(dir / "INDIV2.DAT", 92 * 3 + 40);  // RIN 3 holds 40 bytes
}

// NOTES2.DAT cut to 106 note records, 27 KB, far below a header count of 32000.
void cutNotesTo27K(const std::filesystem::path& dir) {
  std::filesystem::resize_file(dir / "NOTES2.DAT", 106 * 256);
}

const std::string kText = "Hello\r\nWorld\r\n";
const std::vector<std::string> kNewLines = {"", "Hello", "World"};

// The lines of rin's notes after the import: the old ones, then the text.
std::string linesAfterImport(const Outcome& o, int rin) {
  const DatabaseImage before = o.image(o.before), after = o.image(o.after);
  std::vector<std::string> expected = noteLinesOf(before.notes, noteLinkOf(before.indiv, rin));
  expected.insert(expected.end(), kNewLines.begin(), kNewLines.end());
  std::vector<std::string> got = noteLinesOf(after.notes, noteLinkOf(after.indiv, rin));
  if (got == expected) return "";
  std::string out = "RIN " + std::to_string(rin) + " holds:";
  for (const auto& l : got) out += " [" + l + "]";
  return out + "\n";
}

const std::vector<std::string> kTerminated = {" 2|                                 * TERMINATED *"};
const std::vector<std::string> kFinished = {
    " 2|                               ** FINISHED **",
    " 8|                   Would you like to add another file [Y/N] ?"};
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The damaged chain of RIN 2 stops its import on the error trap's silent
// path: the standby screen stays until Q ends the session.
const std::vector<Input> kRin2ThenQuit = {K("s"), L("2"), K("y"), K("q")};
const std::vector<std::string> kRin2Stopped =
    std::vector<std::string>{" 4|         RIN  2         BAKER, Bob",
                             "10|                             ** STANDBY **"} +
    kTerminated;

struct DamageCase {
  const char* name;
  PafBuilder db;
  std::function<void(const std::filesystem::path&)> damage;
  std::vector<Input> script;  // after the target choice's screen
  std::vector<std::string> rows;
  std::vector<int> imported;  // RINs whose notes received the text
  // Further faults of the files, "" when none.
  std::function<std::string(const Outcome&)> check;
  std::string text = kText;
};

TEST(SafetyDamagedDatabase, NoCrashNoHangAndNoWriteBeyondTheImport) {
  PafBuilder garbageCount = threePeople();
  garbageCount.highestRin("#garbage!#");
  // Ann's own marriage is marriage 1, which MARR2.DAT would hold.
  PafBuilder married;
  Person ann = named("Abel", "Ann");
  ann.ownMarriage = 1;
  married.person(ann);
  married.person(named("Baker", "Bea"));
  married.marriage(1, 2);
  PafBuilder nearlyFull = withoutNotes();
  nearlyFull.highestNoteRecord(32766);
  PafBuilder nearlyFullWithNotes = threePeople();
  nearlyFullWithNotes.highestNoteRecord(32766);
  const std::string l70(70, 'x');
  const std::string fourLines = l70 + "\r\n" + l70 + "\r\n" + l70 + "\r\n" + l70 + "\r\n";

  const std::vector<DamageCase> cases = {
      {"a truncated INDIV2.DAT: the RIN of a whole record",
       threePeople(),
       truncateIndividuals,
       {K("s"), L("2"), K("y"), K("n")},
       std::vector<std::string>{" 4|         RIN  2         BAKER, Bob"} + kFinished,
       {2},
       nullptr},
      {"a truncated INDIV2.DAT: the RIN of its partial record, which the header counts",
       threePeople(),
       truncateIndividuals,
       {K("s"), L("3"), K("y"), K("n")},
       std::vector<std::string>{" 4|         RIN  3         COLE, Cy"} + kFinished,
       {},
       [](const Outcome& o) -> std::string {
         // The record is written back whole: its 40 bytes, zero bytes, the link.
         DatabaseImage before = o.image(o.before), after = o.image(o.after);
         before.indiv.resize(92 * 4, 0);
         if (noteLinkOf(after.indiv, 3) != 2)
           return "RIN 3 has noteLink " + std::to_string(noteLinkOf(after.indiv, 3));
         return importFaults(before, after, {3}) +
                (noteLinesOf(after.notes, 2) == kNewLines ? "" : "RIN 3's lines");
       }},
      {"a truncated INDIV2.DAT: an import to all leaves the partial record alone",
       threePeople(),
       truncateIndividuals,
       {K("a"), K("y"), K("n")},
       std::vector<std::string>{"13|                         To notes in Rin #  2"} + kFinished,
       {1, 2},
       nullptr},
      {"a header count of garbage: a typed RIN is out of range",
       garbageCount,
       nullptr,
       {K("s"), L("1"), K("x"), L(""), L(""), K("q")},
       std::vector<std::string>{" 5|                        RIN must be between 1 and  0",
                                " 7|               You must enter either a RIN or LAST name"} +
           kTerminated,
       {},
       nullptr},
      {"a header count of garbage: the name search finds nobody",
       garbageCount,
       nullptr,
       {K("s"), L(""), L("baker"), L(""), K("q")},
       std::vector<std::string>{"10|                       BAKER,  not found."} + kTerminated,
       {},
       nullptr},
      {"a header count of garbage: an import to all goes by the length of the file",
       garbageCount,
       nullptr,
       {K("a"), K("y"), K("n")},
       std::vector<std::string>{"13|                         To notes in Rin #  3"} + kFinished,
       {1, 2, 3},
       nullptr},
      {"a note chain with a cycle", withChainOfRin2(2, 3), nullptr, kRin2ThenQuit, kRin2Stopped, {}, nullptr},
      {"a note chain with a cycle: an import to all is refused before its first write",
       withChainOfRin2(2, 3),
       nullptr,
       {K("a"), K("y"), K("q")},
       // Refused before RIN 1's run: nothing is written.
       std::vector<std::string>{"10|                             ** STANDBY **"} + kTerminated,
       {},
       nullptr},
      {"a negative link", withChainOfRin2(-3, 3), nullptr, kRin2ThenQuit, kRin2Stopped, {}, nullptr},
      {"a link beyond the end of NOTES2.DAT and above its count",
       withChainOfRin2(9, 3),
       nullptr,
       kRin2ThenQuit,
       kRin2Stopped,
       {},
       nullptr},
      {"a link wholly beyond the end of NOTES2.DAT within its count",
       withChainOfRin2(9, 9),
       [](const std::filesystem::path& d) { std::filesystem::resize_file(d / "NOTES2.DAT", 4 * 256); },
       kRin2ThenQuit,
       kRin2Stopped,
       {},
       nullptr},
      {"a link far beyond the end of a 27 KB NOTES2.DAT within its count: the file does not grow",
       withChainOfRin2(30000, 32000),
       cutNotesTo27K,
       kRin2ThenQuit,
       kRin2Stopped,
       {},
       nullptr},
      {"a link beyond the end of NOTES2.DAT: an import to all is refused before its first write",
       withChainOfRin2(30000, 32000),
       cutNotesTo27K,
       {K("a"), K("y"), K("q")},
       std::vector<std::string>{"10|                             ** STANDBY **"} + kTerminated,
       {},
       nullptr},
      {"highestNoteRecord at 32766: the last record takes what fits",
       nearlyFull,
       nullptr,
       {K("s"), L("2"), K("y"), K("p"), K("x"), K("n")},
       {" 2|The note file notes2.dat is full.", " 4|The notes of RIN # 2 were cut short.",
        " 2|                               ** FINISHED **"},
       {},
       [&](const Outcome& o) -> std::string {
         const DatabaseImage after = o.image(o.after);
         std::string faults = importFaults(o.image(o.before), after, {2});
         if (noteLinkOf(after.indiv, 2) != 32767)
           faults += "noteLink " + std::to_string(noteLinkOf(after.indiv, 2));
         if (noteLinesOf(after.notes, 32767) != std::vector<std::string>{"", l70, l70, l70})
           faults += "the lines kept\n";
         if (after.notes.size() != 32768u * 256) faults += "length " + std::to_string(after.notes.size());
         return faults;
       },
       fourLines},
      {"highestNoteRecord at 32766: an import to all ends when the file is full",
       nearlyFullWithNotes,
       nullptr,
       {K("a"), K("y"), K("p"), K("x"), K("n")},
       {" 2|The note file notes2.dat is full.", " 4|The notes of RIN # 2 were cut short.",
        " 2|                               ** FINISHED **"},
       {},
       [&](const Outcome& o) -> std::string {
         const DatabaseImage after = o.image(o.after);
         std::string faults = importFaults(o.image(o.before), after, {1});
         if (chainText(after.notes, 1) != "1->32767->end")
           faults += "RIN 1: " + chainText(after.notes, 1) + "\n";
         for (int rin : {2, 3})
           if (noteLinkOf(after.indiv, rin) != 0) faults += "RIN " + std::to_string(rin) + " got notes\n";
         return faults;
       },
       fourLines},
      {"a name tree with a loop: a name that is not in it is not found",
       threePeople(),
       loopNameTree,
       {K("s"), L(""), L("cooper"), L(""), K("q")},
       std::vector<std::string>{"10|                       COOPER,  not found."} + kTerminated,
       {},
       nullptr},
      {"a name tree with a loop: a name that is in it is found",
       threePeople(),
       loopNameTree,
       {K("s"), L(""), L("cole"), L(""), K("y"), K("n")},
       std::vector<std::string>{" 4|         RIN  3         COLE, Cy"} + kFinished,
       {3},
       nullptr},
      {"a missing MARR2.DAT: the family is not shown and the file is not created",
       married,
       [](const std::filesystem::path& d) { std::filesystem::remove(d / "MARR2.DAT"); },
       {K("s"), L("1"), K("y"), K("n")},
       std::vector<std::string>{" 4|         RIN  1         ABEL, Ann", " 6|"} + kFinished,
       {1},
       nullptr},
      {"an empty NOTES2.DAT: the first chain starts at note record 1",
       withoutNotes(),
       [](const std::filesystem::path& d) { std::filesystem::resize_file(d / "NOTES2.DAT", 0); },
       {K("s"), L("2"), K("y"), K("n")},
       std::vector<std::string>{" 4|         RIN  2         BAKER, Bob"} + kFinished,
       {},
       [](const Outcome& o) -> std::string {
         Bytes expected(512, 0);
         const std::string count = "1         ";
         std::copy(count.begin(), count.end(), expected.begin() + 1);
         Bytes record = noteRecord(0, {"Hello", "World"});
         std::copy(record.begin(), record.end(), expected.begin() + 256);
         const DatabaseImage after = o.image(o.after);
         std::string faults = noteLinkOf(after.indiv, 2) == 1 ? "" : "RIN 2 is not linked to note record 1\n";
         if (after.notes != expected) faults += "NOTES2.DAT:\n" + hexDump(after.notes);
         return faults;
       }},
      {"an empty NOTES2.DAT: an import to all",
       withoutNotes(),
       [](const std::filesystem::path& d) { std::filesystem::resize_file(d / "NOTES2.DAT", 0); },
       {K("a"), K("y"), K("n")},
       kFinished,
       {1, 2, 3},
       nullptr},
  };

  for (const auto& c : cases) {
    const Outcome o = runSession(c.db, c.damage, c.script, c.text);
    const std::string where = std::string(c.name) + "\n" + o.allScreens();
    EXPECT_EQ(o.stopped, "") << where;
    EXPECT_EQ(o.exitCode, 0) << c.name;
    EXPECT_EQ(o.missingRows(c.rows), "") << where;
    // No file is created or removed: no journal, no REPEAT.$$$, no MARR2.DAT.
    std::vector<std::string> namesBefore, namesAfter;
    for (const auto& [name, bytes] : o.before) namesBefore.push_back(name);
    for (const auto& [name, bytes] : o.after) namesAfter.push_back(name);
    EXPECT_EQ(namesAfter, namesBefore) << c.name;
    // Files other than INDIV2.DAT and NOTES2.DAT are never written.
    for (const auto& [name, bytes] : o.before)
      if (name != "INDIV2.DAT" && name != "NOTES2.DAT" && o.after.count(name)) {
        EXPECT_TRUE(o.after.at(name) == bytes) << c.name << ": " << name;
      }
    if (c.check) {
      EXPECT_EQ(c.check(o), "") << c.name;
    } else if (c.imported.empty()) {
      EXPECT_TRUE(o.after == o.before) << c.name << ": the files are as before";
    } else {
      EXPECT_EQ(o.faults(c.imported), "") << c.name;
      for (int rin : c.imported) EXPECT_EQ(linesAfterImport(o, rin), "") << c.name;
    }
  }
}

}  // namespace
