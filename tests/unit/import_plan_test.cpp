// The plan of an import against the import itself: on many small databases,
// the plan is made and then the real engine runs the same import, and both
// must agree on which individuals reach the line limit, where the note file
// is full, how many note records are taken and which texts are repeats.
// Damage in any chain the import would write is found before anything is
// written.

#include "import/import_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "import/engine.h"
#include "import/note_file_check.h"
#include "paf/database.h"
#include "support/import_fixture.h"

using namespace testing_support;
using importer::ImportFit;
using importer::ImportPlan;
using importer::PlanTarget;
using importer::PlanText;

namespace {

// ---- Databases of many shapes -------------------------------------------

// A token that no other line holds, so that a text's lines are never the end
// of other notes by chance.
class Words {
 public:
  explicit Words(unsigned seed) : rng_(seed) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string line() {
    static const size_t kLengths[] = {1, 5, 12, 40, 79, 80, 81, 124, 125, 126, 127, 128, 160, 200, 253, 300};
    std::string s = "w" + std::to_string(next_++) + " ";
    size_t want = chance(60) ? kLengths[pick(4)] : kLengths[pick(16)];
    while (s.size() < want) s += static_cast<char>('a' + pick(26));
    if (chance(5)) s.insert(s.size() / 2, "\t");
    if (chance(5)) s += "\xe9";  // not UTF-8: removed
    return s;
  }
  // `n` lines, about one in five empty.
  std::vector<std::string> lines(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(chance(20) ? std::string() : line());
    return out;
  }

 private:
  std::mt19937 rng_;
  int next_ = 0;
};

Bytes noteRecordOf(int next, const Bytes& text, size_t from) {
  Bytes rec(256, 0);
  rec[0] = static_cast<uint8_t>(next & 0xFF);
  rec[1] = static_cast<uint8_t>((next >> 8) & 0xFF);
  for (size_t i = 0; i < 254 && from + i < text.size(); ++i) rec[2 + i] = text[from + i];
  return rec;
}

// Note text of one of the shapes a chain can have before an import.
Bytes randomNoteText(Words& w, int shape) {
  switch (shape) {
    case 0:  // a few lines
      return encodeNoteLines(w.lines(1 + w.pick(6)), w.chance(50));
    case 1: {  // the last half full to its last byte, no NUL
      Bytes t = encodeNoteLines(w.lines(1 + w.pick(4)), true);
      if (t.empty()) t = L(1, w.line());
      t.pop_back();
      // A half ends after 126 text bytes of a record, then after 254.
      size_t want = 126;
      while (want < t.size() + 1) want += want % 254 == 126 ? 128 : 126;
      while (t.size() < want) t.push_back('z');
      return t;
    }
    case 2: {  // near the line limit: 690 to 706 lines
      std::vector<std::string> lines;
      for (int i = 0, n = 690 + w.pick(17); i < n; ++i)
        lines.push_back(i % 7 == 3 ? "" : "d" + std::to_string(i));
      return encodeNoteLines(lines, w.chance(50));
    }
    default: {  // long lines, as PAF may hold them
      std::vector<std::string> lines;
      for (int i = 0, n = 1 + w.pick(3); i < n; ++i)
        lines.push_back(w.line() + std::string(90 + w.pick(200), 'L'));
      return encodeNoteLines(lines, true);
    }
  }
}

struct Scenario {
  int individuals = 0;
  std::vector<std::string> textFiles;  // file names in the directory
  std::vector<PlanTarget> targets;
  std::string shape;  // what was made, for the failure message
};

// Writes a random database and texts into dir.
Scenario randomScenario(const TempDir& dir, unsigned seed) {
  Words w(seed);
  Scenario s;
  PafBuilder db;
  s.individuals = 3 + w.pick(8);
  for (int rin = 1; rin <= s.individuals; ++rin) db.person(Person{});
  for (int rin = 1; rin <= s.individuals; ++rin) {
    if (w.chance(30)) continue;  // no notes
    const int shape = w.pick(4);
    Bytes text = randomNoteText(w, shape);
    const int first = db.rawNotes(rin, text);
    const int last = static_cast<int>(db.highestNoteRecordValue());
    const size_t lastFrom = 254 * static_cast<size_t>(last - first);
    if (w.chance(15)) {
      // An empty record at the end of the chain.
      db.noteRecord(last, noteRecordOf(last + 1, text, lastFrom));
      db.noteRecord(last + 1, Bytes(256, 0));
      db.highestNoteRecord(last + 1);
    } else if (w.chance(15) && text.size() - lastFrom < 200) {
      // Stray bytes after an end-of-text run: tidied by the import.
      Bytes rec = noteRecordOf(0, text, lastFrom);
      rec[2 + text.size() - lastFrom + 5] = 'S';
      rec[250] = 'T';
      // Where the text ends in the first half, the note file check clears
      // the second half whole; the engine alone leaves this byte.
      if (text.size() - lastFrom < 120) rec[128] = 'U';
      db.noteRecord(last, rec);
    }
    s.shape += "RIN " + std::to_string(rin) + " shape " + std::to_string(shape) + "; ";
  }
  const long used = db.highestNoteRecordValue();
  const bool nearFull = w.chance(35);
  if (nearFull) db.highestNoteRecord(32767 - w.pick(12));
  db.write(dir.path());
  if (nearFull) {
    // The header near the last record number, the file no longer than its chains.
    std::filesystem::resize_file(dir / "NOTES2.DAT", 256 * static_cast<uintmax_t>(std::max(used, 1L) + 1));
    s.shape += "highest " + std::to_string(db.highestNoteRecordValue()) + "; ";
  }

  const int texts = 1 + w.pick(2);
  for (int i = 0; i < texts; ++i) {
    std::vector<std::string> lines = w.chance(15) ? w.lines(695 + w.pick(20)) : w.lines(w.pick(30));
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    const std::string name = "T" + std::to_string(i) + ".TXT";
    writeFile(dir / name, bytes);
    s.textFiles.push_back(name);
  }
  if (w.chance(50)) {
    for (int rin = 1; rin <= s.individuals; ++rin) s.targets.push_back({rin, 0});
    s.shape += "to all";
  } else {
    for (int i = 0, n = 1 + w.pick(6); i < n; ++i)
      s.targets.push_back({1 + w.pick(s.individuals), static_cast<size_t>(w.pick(texts))});
    s.shape += "a list of " + std::to_string(s.targets.size());
  }
  return s;
}

// ---- The plan and the real import ---------------------------------------

std::vector<PlanText> planTexts(const TempDir& dir, const Scenario& s) {
  std::vector<PlanText> texts;
  for (const auto& name : s.textFiles) {
    paf::LineReader reader((dir / name).string());
    texts.push_back(importer::readPlanText(reader));
  }
  return texts;
}

ImportPlan planOf(const TempDir& dir, const Scenario& s, bool noteFileCheck = false) {
  paf::Database db(dir.typed(), paf::Database::Access::ReadOnly);
  return importer::planImport(db, planTexts(dir, s), s.targets, {.noteFileCheck = noteFileCheck});
}

class StoredLines : public importer::ImportEvents {
 public:
  void lineStored(bool, std::string_view) override { ++stored; }
  long stored = 0;
};

// A fit as one line, to compare at once.
std::string fitText(const ImportFit& fit) {
  std::string s = "imported " + std::to_string(fit.imported) + ", limit at";
  for (paf::Rin rin : fit.lineLimit) s += " " + std::to_string(rin);
  if (fit.fullAt)
    s += ", full at " + std::to_string(*fit.fullAt) + (fit.fullAtReceives ? " receiving" : " empty") +
         ", after " + (fit.fullAfter ? std::to_string(*fit.fullAfter) : "none");
  return s + ", " + std::to_string(fit.receiveNothing) + " receive nothing, highest " +
         std::to_string(fit.highestAfter) + ", used " + std::to_string(fit.recordsUsed);
}

std::string repeatsText(const std::vector<size_t>& repeats) {
  std::string s = "repeats:";
  for (size_t i : repeats) s += " " + std::to_string(i);
  return s;
}

struct RealImport {
  ImportFit fit;
  std::vector<size_t> repeats;
};

// The import run by the engine, target after target as the front ends run
// it, stopping after the note file is full. A target is a repeat when the
// last run into its RIN that changed its notes took the whole of the same
// text (each line of the texts is unique, so no other notes end with it);
// with `skipRepeats` it is passed over. With `noteFileCheck` the note file
// check comes first.
RealImport importForReal(const TempDir& dir, const Scenario& s, const std::vector<PlanText>& texts,
                         std::map<paf::Rin, size_t>& lastWhole, bool skipRepeats, bool noteFileCheck) {
  RealImport real;
  ImportFit& fit = real.fit;
  const long before = highestNoteRecordOf(DatabaseImage::of(dir.path()).notes);
  std::optional<paf::Rin> lastRun;
  paf::Database db(dir.typed());
  if (noteFileCheck) {
    importer::CheckEvents quiet;
    importer::checkNoteFile(db, quiet);
  }
  for (size_t i = 0; i < s.targets.size(); ++i) {
    const PlanTarget& t = s.targets[i];
    auto whole = lastWhole.find(t.rin);
    const bool repeat = whole != lastWhole.end() && whole->second == t.text;
    if (repeat) real.repeats.push_back(i);
    if (repeat && skipRepeats) continue;
    if (fit.fullAt) {
      ++fit.receiveNothing;
      continue;
    }
    ++fit.imported;
    paf::LineReader text((dir / s.textFiles[t.text]).string());
    StoredLines events;
    const importer::ImportResult r = importer::appendTextToNotes(db, text, t.rin, events);
    if (r.end == importer::RunEnd::LineLimit) fit.lineLimit.push_back(t.rin);
    if (r.end == importer::RunEnd::NoteFileFull) {
      fit.fullAt = t.rin;
      fit.fullAtReceives = events.stored > 0;
      if (events.stored == 0) ++fit.receiveNothing;
      fit.fullAfter = events.stored > 0 ? std::optional<paf::Rin>(t.rin) : lastRun;
    }
    lastRun = t.rin;
    if (events.stored > 0) {
      if (r.end == importer::RunEnd::EndOfText && texts[t.text].addedLines > 0)
        lastWhole[t.rin] = t.text;
      else
        lastWhole.erase(t.rin);
    }
  }
  db.close();
  fit.highestAfter = highestNoteRecordOf(DatabaseImage::of(dir.path()).notes);
  fit.recordsUsed = fit.highestAfter - before;
  return real;
}

void copyDatabase(const TempDir& from, const TempDir& to) {
  for (const auto& entry : std::filesystem::directory_iterator(from.path()))
    if (!isUndoRecord(entry.path()))
      std::filesystem::copy_file(entry.path(), to / entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
}

// One round: the plan, then the real import with and without the repeats
// skipped, each on its own copy. Leaves `dir` as the import of every target
// left it, and `lastWhole` as that import left it.
void compareRound(const TempDir& dir, const Scenario& s, std::map<paf::Rin, size_t>& lastWhole,
                  bool noteFileCheck, const std::string& what) {
  const std::vector<PlanText> texts = planTexts(dir, s);
  const DatabaseImage before = DatabaseImage::of(dir.path());
  const ImportPlan plan = planOf(dir, s, noteFileCheck);
  const DatabaseImage afterPlan = DatabaseImage::of(dir.path());
  ASSERT_EQ(afterPlan.indiv, before.indiv) << what;
  ASSERT_EQ(afterPlan.notes, before.notes) << what;
  ASSERT_TRUE(plan.damage.empty()) << what << ": " << plan.damage.front().line;

  TempDir skipping;
  copyDatabase(dir, skipping);
  std::map<paf::Rin, size_t> skippingWhole = lastWhole;
  const RealImport skipped = importForReal(skipping, s, texts, skippingWhole, true, noteFileCheck);
  EXPECT_EQ(repeatsText(plan.repeats), repeatsText(skipped.repeats)) << what;
  EXPECT_EQ(fitText(plan.skippingRepeats), fitText(skipped.fit)) << what << ", repeats skipped";

  const RealImport every = importForReal(dir, s, texts, lastWhole, false, noteFileCheck);
  EXPECT_EQ(fitText(plan.everyTarget), fitText(every.fit)) << what << ", every target";
}

TEST(ImportPlan, AgreesWithTheImportOnManyDatabases) {
  int fullSeen = 0, limitSeen = 0, repeatSeen = 0;
  for (unsigned seed = 1; seed <= 160; ++seed) {
    TempDir dir;
    const Scenario s = randomScenario(dir, seed);
    const std::string what = "seed " + std::to_string(seed) + ": " + s.shape;
    std::map<paf::Rin, size_t> lastWhole;
    // The command line's plan comes before its note file check.
    compareRound(dir, s, lastWhole, seed % 2 == 0, what + ", first import");
    // The same import again: what took the whole text is now a repeat.
    const ImportPlan again = planOf(dir, s);
    compareRound(dir, s, lastWhole, false, what + ", second import");
    fullSeen += again.everyTarget.fullAt.has_value();
    limitSeen += !again.everyTarget.lineLimit.empty();
    repeatSeen += !again.repeats.empty();
    if (HasFailure()) break;
  }
  // The cases reach every outcome.
  EXPECT_GT(fullSeen, 10);
  EXPECT_GT(limitSeen, 10);
  EXPECT_GT(repeatSeen, 40);
}

// ---- Repeats --------------------------------------------------------------

std::string rep(char c, size_t n) { return std::string(n, c); }

struct OneImport {
  TempDir dir;
  Scenario s;

  // RIN 1's notes hold this note text, if any.
  explicit OneImport(const Bytes& oldNotes) {
    PafBuilder db;
    db.person(Person{});
    db.person(Person{});
    if (!oldNotes.empty()) db.rawNotes(1, oldNotes);
    db.write(dir.path());
    s.individuals = 2;
    s.targets = {{1, 0}};
  }
  void text(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    writeFile(dir / "TEXT.TXT", bytes);
    s.textFiles = {"TEXT.TXT"};
  }
  void import(const std::vector<std::string>& lines) {
    text(lines);
    paf::Database db(dir.typed());
    paf::LineReader reader((dir / "TEXT.TXT").string());
    importer::ImportEvents quiet;
    importer::appendTextToNotes(db, reader, 1, quiet);
  }
  bool repeat(const std::vector<std::string>& lines) {
    text(lines);
    return !planOf(dir, s).repeats.empty();
  }
};

TEST(ImportPlan, RepeatIsTheTextAsStoredBeforeAnyCut) {
  const std::string a96 = rep('a', 96), b160 = rep('b', 160), b80 = rep('b', 80), x80 = rep('x', 80);
  struct Case {
    const char* name;
    std::vector<std::string> old, imported, planned;
    bool repeat;
    Bytes after = {};  // bytes after the old notes' lines
  };
  const Case cases[] = {
      {"the same text again, after older notes",
       {"old", "notes"},
       {"Hello", "", "World"},
       {"Hello", "", "World"},
       true},
      {"the same text, imported into no notes", {}, {"Hello"}, {"Hello"}, true},
      {"a line cut after 80 characters, joined again", {}, {a96, b160}, {a96, b160}, true},
      {"the same bytes as whole lines", {}, {a96, b160}, {a96, b80, b80}, true},
      {"a line of 81 characters is never cut", {}, {"A", x80, "Y"}, {"A", x80 + "Y"}, false},
      {"an empty line more between", {}, {"A", "B"}, {"A", "", "B"}, false},
      {"the text ends the notes but begins within a line", {}, {"xxA"}, {"A"}, false},
      {"one line more before", {}, {"A", "B"}, {"Z", "A", "B"}, false},
      {"only the text's last lines", {}, {"A", "B"}, {"B"}, false},
      {"a text of empty lines adds nothing to repeat", {}, {"", ""}, {"", ""}, false},
      {"a long line that PAF holds whole", {"", rep('p', 300)}, {}, {rep('p', 300)}, true},
      {"tabs as stored", {}, {"a\tb"}, {"a\tb"}, true},
      {"a flag byte within a line of PAF's", {"", "ab\x01Hello"}, {}, {"Hello"}, false},
      {"stray bytes after the end of the text are tidied away",
       {"", rep('h', 130)},
       {},
       {rep('h', 130)},
       true,
       {0, 0, 0, 'S'}},
      {"the text ends in a record before the last, which holds only NULs",
       {"", "Hello"},
       {},
       {"Hello"},
       true,
       Bytes(254, 0)},
      {"another text before a last record of NULs", {"", "Hello"}, {}, {"Help"}, false, Bytes(254, 0)},
  };
  for (const auto& c : cases) {
    OneImport f(c.old.empty() ? Bytes() : encodeNoteLines(c.old, true) + c.after);
    if (!c.imported.empty()) f.import(c.imported);
    EXPECT_EQ(f.repeat(c.planned), c.repeat) << c.name;
  }
}

// ---- Damage ----------------------------------------------------------------

Bytes linked(int next) { return noteRecordOf(next, L(1, "old"), 0); }

struct DamageCase {
  const char* name;
  std::vector<std::pair<int, int>> records;  // note record, its nextNoteRecord
  std::map<int, int> links;                  // RIN, noteLink
  long highest;
  std::vector<PlanTarget> targets;
  std::vector<std::string> damage;
  uintmax_t noteFileRecords = 0;  // NOTES2.DAT cut to this many note records; 0 leaves it
};

TEST(ImportPlan, DamageInAChainTheImportWritesIsFoundBeforeAnyWrite) {
  const std::vector<PlanTarget> all = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  const DamageCase cases[] = {
      {"a record in two chains, at a later RIN",
       {{1, 0}},
       {{1, 1}, {3, 1}},
       1,
       all,
       {"RIN 3: note record 1 is also in the notes of RIN 1"}},
      {"a loop at a later RIN",
       {{2, 3}, {3, 2}},
       {{3, 2}},
       3,
       all,
       {"RIN 3: the notes loop: note record 3 links back to note record 2"}},
      {"a link out of range at a later RIN",
       {{2, -5}},
       {{3, 2}},
       2,
       all,
       {"RIN 3: note record 2 holds -5, not a note record number (1 to 32767)"}},
      {"a link past the end of the file at a later RIN",
       {{2, 9}},
       {{3, 2}},
       12,
       all,
       {"RIN 3: note record 9 lies beyond the end of NOTES2.DAT, whose last note record is 2"},
       3},
      {"a member above the header's highest record at a later RIN",
       {{2, 3}, {3, 0}},
       {{3, 2}},
       2,
       all,
       {"RIN 3: note record 3 lies above the highest note record, 2, that the NOTES2.DAT header names"}},
      {"the target's record named by a chain that is not imported",
       {{1, 0}},
       {{1, 1}, {4, 1}},
       1,
       {{1, 0}},
       {"RIN 4: note record 1 is also in the notes of RIN 1"}},
      {"a record the import would take as new, in a chain that is not imported",
       {{1, 0}, {3, 0}},
       {{1, 1}, {4, 3}},
       1,
       {{2, 0}, {5, 0}},
       {"RIN 4: note record 3 lies above the highest note record, 1, that the NOTES2.DAT header names"}},
      {"a record above the header that the import does not reach",
       {{1, 0}, {4, 0}},
       {{1, 1}, {4, 4}},
       1,
       {{2, 0}},
       {}},
      {"a loop in a chain that is not imported", {{1, 0}, {2, 2}}, {{1, 1}, {3, 2}}, 2, {{1, 0}, {5, 0}}, {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PafBuilder db;
    for (int i = 0; i < 5; ++i) db.person(Person{});
    for (auto [q, next] : c.records) db.noteRecord(q, linked(next));
    for (auto [rin, link] : c.links) db.noteLink(rin, link);
    db.highestNoteRecord(c.highest);
    db.write(dir.path());
    if (c.noteFileRecords > 0) std::filesystem::resize_file(dir / "NOTES2.DAT", 256 * c.noteFileRecords);
    writeFile(dir / "TEXT.TXT", std::string("Hello\r\n"));
    Scenario s;
    s.textFiles = {"TEXT.TXT"};
    s.targets = c.targets;
    const DatabaseImage before = DatabaseImage::of(dir.path());
    const ImportPlan plan = planOf(dir, s);
    std::vector<std::string> lines;
    for (const auto& d : plan.damage) lines.push_back(d.line);
    EXPECT_EQ(lines, c.damage) << c.name;
    const DatabaseImage after = DatabaseImage::of(dir.path());
    EXPECT_EQ(after.indiv, before.indiv) << c.name;
    EXPECT_EQ(after.notes, before.notes) << c.name;
  }
}

// ---- The notices' sentences ------------------------------------------------

TEST(ImportPlan, SentencesOfTheNotices) {
  EXPECT_EQ(importer::groupedNumber(0), "0");
  EXPECT_EQ(importer::groupedNumber(999), "999");
  EXPECT_EQ(importer::groupedNumber(1989), "1,989");
  EXPECT_EQ(importer::groupedNumber(1234567), "1,234,567");

  ImportFit none;
  EXPECT_EQ(importer::noteFileFullText(none, 2157), "");
  EXPECT_EQ(importer::lineLimitText(none, 2157), "");

  ImportFit fit;
  fit.fullAt = 168;
  fit.fullAtReceives = true;
  fit.fullAfter = 168;
  fit.receiveNothing = 1989;
  for (paf::Rin rin = 1; rin <= 168; ++rin) fit.lineLimit.push_back(rin);
  EXPECT_EQ(importer::noteFileFullText(fit, 2157),
            "1,989 of 2,157 individuals would receive nothing: the note file would be full after RIN 168");
  EXPECT_EQ(importer::lineLimitText(fit, 2157), "168 individuals would reach the limit of 704 lines");

  ImportFit last;  // the last target cut short
  last.fullAt = 12;
  last.fullAtReceives = true;
  last.fullAfter = 12;
  last.lineLimit = {12};
  EXPECT_EQ(importer::noteFileFullText(last, 1),
            "the notes of RIN 12 would be cut short: the note file would be full");
  EXPECT_EQ(importer::lineLimitText(last, 1), "RIN 12 would reach the limit of 704 lines");
  EXPECT_EQ(importer::lineLimitText(last, 5), "1 individual would reach the limit of 704 lines");

  ImportFit full;  // nothing fits at all
  full.fullAt = 1;
  full.receiveNothing = 3;
  EXPECT_EQ(importer::noteFileFullText(full, 3),
            "3 of 3 individuals would receive nothing: the note file is full");
  full.receiveNothing = 1;
  EXPECT_EQ(importer::noteFileFullText(full, 1), "RIN 1 would receive nothing: the note file is full");

  EXPECT_EQ(importer::repeatSkippedText(12, "SMITH, John", 14),
            "RIN 12 SMITH, John: already ends with these 14 lines; not added again");
  EXPECT_EQ(importer::repeatSkippedText(3, "BROWN, Ann", 1),
            "RIN 3 BROWN, Ann: already ends with this line; not added again");
  EXPECT_EQ(importer::repeatCountText(1200, 2157, 14),
            "1,200 of 2,157 individuals already end with these 14 lines");
}

// The fit of an import to all into a note file near its last record, in
// the notice's words.
TEST(ImportPlan, ImportToAllThatFillsTheNoteFile) {
  TempDir dir;
  PafBuilder db;
  for (int i = 0; i < 6; ++i) db.person(Person{});
  db.rawNotes(2, encodeNoteLines({"old"}, true));
  db.highestNoteRecord(32764);
  db.write(dir.path());
  std::filesystem::resize_file(dir / "NOTES2.DAT", 256 * 2);
  // Two note records a new chain.
  std::string text;
  for (int i = 0; i < 4; ++i) text += rep('t', 100) + "\r\n";
  writeFile(dir / "TEXT.TXT", text);
  Scenario s;
  s.textFiles = {"TEXT.TXT"};
  for (int rin = 1; rin <= 6; ++rin) s.targets.push_back({rin, 0});
  const ImportPlan plan = planOf(dir, s);
  // RIN 1 takes 32765 and 32766; RIN 2's notes go on into 32767 and are cut.
  EXPECT_EQ(importer::noteFileFullText(plan.everyTarget, plan.targets),
            "4 of 6 individuals would receive nothing: the note file would be full after RIN 2");
  EXPECT_EQ(plan.everyTarget.recordsUsed, 3);
  EXPECT_EQ(plan.everyTarget.highestAfter, 32767);
}

}  // namespace
