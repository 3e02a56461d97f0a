// The power cut at every change an import makes, as the command line drives
// it (the note file check, then the individuals under the journal, with the
// undo record made durable group by group), and at every change of an undo.
// At each point the disk keeps: nothing not flushed, everything, the last
// unflushed write torn at each of its sectors, and seeded choices of the
// changes not flushed. After the restart, what `textloom undo` does
// (recovery, then the undo) leaves INDIV2.DAT and NOTES2.DAT byte for byte as
// before the import, the check's tidying taken back too, and no journal or
// undo record in the directory; an undo cut likewise leaves either the files
// as the import left them with a record that undoes them, or the files as
// before with no record. The recovery and undo that follow a cut are cut in
// turn, and run again, to the same end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "import/engine.h"
#include "import/import_job.h"
#include "import/note_file_check.h"
#include "paf/database.h"
#include "paf/file_access.h"
#include "paf/io_hooks.h"
#include "paf/recovery.h"
#include "paf/undo.h"
#include "support/paf_builder.h"
#include "support/power_cut.h"
#include "support/recovery_scenario.h"
#include "support/temp_dir.h"
#include "support/whole_session.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Outcome = paf::Recovery::Outcome;
using UndoKind = paf::UndoOutcome::Kind;

constexpr int kSeededSubsets = 8;

bool isRecordName(const std::string& name) { return name.rfind("textloom.", 0) == 0; }

// The files of a directory that are not the journal's or the undo record's.
Files databaseFiles(const Files& files) {
  Files out;
  for (const auto& [name, bytes] : files)
    if (!isRecordName(name)) out[name] = bytes;
  return out;
}

// The files of the undo records and of the history of imports, by their
// path below the directory.
std::vector<std::string> recordFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    if (isRecordName(name) && !e.is_directory()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What an import or undo that did not end leaves until the undo command has
// run: a journal, a record in progress, an undo begun, a history being
// replaced; and the undo records, which the undo takes back or finds
// nothing in. The history itself stays.
std::vector<std::string> leftOver(const fs::path& dir) {
  std::vector<std::string> left = recordFiles(dir);
  std::erase(left, "textloom.history/history");
  return left;
}

// Note text whose record the note file check tidies: bytes after the end of
// the text in its first half, and in the second half that follows it.
Bytes untidyNotes() {
  Bytes text = encodeNoteLines({"the old notes"});
  text.insert(text.end(), {0, 0});
  const std::string leftover = "LEFTOVER";
  text.insert(text.end(), leftover.begin(), leftover.end());
  text.resize(200, 0);
  text.insert(text.end(), leftover.begin(), leftover.end());
  return text;
}

void writeUntidy(const TempDir& dir) {
  PafBuilder b = withPeople({"Abel", "Baker", "Cole"});
  b.notes(3, {std::string(150, 'c')});
  b.rawNotes(1, untidyNotes());  // note record 2: the first that the check looks at
  b.write(dir.path());
  writeFile(dir / "text.txt", recoveryText());
}

struct Scenario {
  const char* name;
  void (*setUp)(const TempDir&);
  std::vector<paf::Rin> rins;  // empty: all of them
  int individualsPerGroup;     // 0: as the system groups them
  bool tidies;                 // whether the note file check changes the notes
};

const Scenario kScenarios[] = {
    {"an import into RIN 1, whose note record the check tidies", writeUntidy, {1}, 0, true},
    {"an import into RIN 2, without notes", writeRecoveryScenario, {2}, 0, false},
    {"an import to all of 3 in groups of 2, the check tidying", writeUntidy, {}, 2, true},
    {"an import to all in which every text fits the last record", writeFitsLastRecord, {}, 0, false},
};

// The import as `textloom add` runs it.
void runImport(const TempDir& dir, const Scenario& s) {
  importer::ImportJob job(dir.typed(), importer::ImportJob::Mode::Write);
  job.lock(true);
  paf::Database& db = job.database();
  std::vector<paf::Rin> rins = s.rins;
  if (rins.empty())
    for (paf::Rin rin = 1; rin <= db.individualCount(); ++rin) rins.push_back(rin);
  importer::CheckEvents checked;
  EXPECT_EQ(job.checkNotes(checked).tidied > 0, s.tidies) << s.name;
  job.begin(
      s.rins.empty() ? importer::ImportJob::Scope::AllIndividuals : importer::ImportJob::Scope::OneIndividual,
      rins.front(), rins.back());
  paf::LineReader text(dir.typed() + "text.txt");
  for (size_t i = 0; i < rins.size(); ++i) {
    if (i > 0) text.rewind();
    importer::ImportEvents events;
    job.runOne(rins[i], text, events);
  }
  job.finish();
}

struct Undone {
  paf::Recovery recovery;
  Files recovered;  // the database files once recovery has run
  paf::UndoOutcome undo;
  Files after;  // and once the undo has run
};

// What `textloom undo` does: recovery, then the undo, under the lock.
Undone recoverAndUndo(const TempDir& dir, const std::string& system, PowerCutDisk* disk = nullptr) {
  paf::IoHooks hooks;
  hooks.bootId = system;
  if (disk) disk->record(hooks);
  paf::ScopedIoHooks installed(hooks);
  Undone u;
  paf::Database db(dir.typed());
  u.recovery = db.recovery();
  db.close();
  u.recovered = databaseFiles(filesIn(dir.path()));
  u.undo = paf::undoLastImport(dir.typed());
  u.after = databaseFiles(filesIn(dir.path()));
  return u;
}

struct Counts {
  int points = 0;
  int states = 0;
  // The undo command cut in turn: its recovery and undo of each state that
  // holds a journal or a record in progress.
  int againPoints = 0;
  int againStates = 0;
  std::set<std::map<std::string, Bytes>> seen;
};

using Check = std::function<void(const Undone&, const std::string&)>;

// Cuts the run recorded on `disk` at every change, in every way: after the
// undo command the files are as `before`, and no journal or undo record is
// left; `check` judges the rest. With `inTurn`, wherever a cut that is not
// seeded leaves a journal or a record in progress to finish, the undo command
// is cut in turn at each of its changes in the same ways (and killed there),
// and run once more (`again`).
void cutEverywhere(const PowerCutDisk& disk, const std::string& name, const Files& before, const Check& check,
                   Counts& counts, bool inTurn, bool again = false) {
  const PowerCutDisk::Keep keepAll = [](const std::string&, size_t, size_t) { return true; };
  for (size_t n = 0; n <= disk.changes(); ++n) {
    ++(again ? counts.againPoints : counts.points);
    std::vector<CutChoice> cuts = cutChoicesAt(disk, n, kSeededSubsets);
    if (again) cuts.push_back({"killed", nullptr});
    for (const auto& [how, keep] : cuts) {
      const bool killed = !keep;
      const auto state = disk.afterCut(n, killed ? keepAll : keep);
      const bool unfinished = state.count("textloom.jnl") || state.count("textloom.und.new");
      if (again ? !counts.seen.insert(state).second && !killed : false) continue;
      const bool cutInTurn =
          inTurn && !again && unfinished && how.rfind("losses", 0) != 0 && counts.seen.insert(state).second;
      ++(again ? counts.againStates : counts.states);
      const std::string what = name + ", cut before change " + std::to_string(n) + " of " +
                               std::to_string(disk.changes()) + ", " + how;
      TempDir restarted(memoryBackedDirectory());
      writeDiskState(restarted.path(), state);
      std::optional<PowerCutDisk> next;
      if (cutInTurn) next.emplace(restarted.path());
      const Undone u = recoverAndUndo(
          restarted, again && !killed ? "the system after the second cut" : "the system after the cut",
          next ? &*next : nullptr);
      EXPECT_NE(u.recovery.outcome, Outcome::KeptAside) << what << ": " << u.recovery.reason;
      EXPECT_TRUE(u.after == before) << what << ": not as before the import";
      check(u, what);
      const std::vector<std::string> left = leftOver(restarted.path());
      EXPECT_TRUE(left.empty()) << what << ": left " << left.front();
      if (cutInTurn)
        cutEverywhere(*next, what + "; the undo command cut in turn", before, check, counts, false, true);
    }
  }
}

// The disk's play-back of a rename: the new name replaces the old one at
// once, and only the directory's flush makes it last; a write made before
// the rename is known by the new name.
TEST(UndoPowerLoss, TheDiskPlaysARenameBackWithTheDirectorysOtherNames) {
  TempDir dir;
  writeFile(dir / "a", "old");
  PowerCutDisk disk(dir.path());
  paf::IoHooks hooks;
  disk.record(hooks);
  using Kind = paf::FileOp::Kind;
  auto op = [&](Kind kind, const std::string& name, const std::string& bytes = "",
                const std::string& to = "") {
    hooks.fileOp(
        paf::FileOp{kind, (dir / name).string(), 0, bytesOf(bytes), to.empty() ? "" : (dir / to).string()});
  };
  op(Kind::Create, "b");
  op(Kind::Write, "b", "new");
  op(Kind::Sync, "b");
  op(Kind::Create, "c");
  op(Kind::Write, "c", "torn");
  op(Kind::Rename, "b", "", "a");
  op(Kind::Rename, "c", "", "d");
  hooks.fileOp(paf::FileOp{Kind::SyncDirectory, dir.path().string(), 0, {}, ""});
  ASSERT_EQ(disk.changes(), 8u);

  const auto pending = disk.lastUnflushedWrite(7);
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->file, "d");
  const struct {
    size_t cut;
    size_t namesKept;  // of the names not yet flushed
    std::map<std::string, Bytes> files;
  } cases[] = {
      {7, 0, {{"a", bytesOf("old")}}},
      {7, 1, {{"a", bytesOf("old")}, {"b", bytesOf("new")}}},
      {7, 3, {{"a", bytesOf("new")}, {"c", {}}}},
      {7, 4, {{"a", bytesOf("new")}, {"d", {}}}},
      {8, 0, {{"a", bytesOf("new")}, {"d", {}}}},
  };
  for (const auto& c : cases) {
    // Unflushed writes lost, the first names kept.
    auto files = disk.afterCut(
        c.cut, [&](const std::string& file, size_t k, size_t) { return file.empty() && k < c.namesKept; });
    EXPECT_EQ(files, c.files) << "cut before change " << c.cut << ", " << c.namesKept << " names kept";
  }
  // Every pending change kept: the write reaches the renamed file.
  EXPECT_EQ(disk.afterCut(8, [](const std::string&, size_t, size_t) { return true; }).at("d"),
            bytesOf("torn"));
}

void report(const char* name, const Counts& counts, Counts& total) {
  if (counts.againPoints > 0)
    std::printf("%s, the undo command cut in turn: %d cut points, %d states\n", name, counts.againPoints,
                counts.againStates);
  else
    std::printf("%s: %d cut points, %d states\n", name, counts.points, counts.states);
  total.points += counts.points;
  total.states += counts.states;
  total.againPoints += counts.againPoints;
  total.againStates += counts.againStates;
}

// Each import, and the undo of each, cut at every change.
void cutEveryScenario(bool inTurn) {
  Counts total;
  for (const Scenario& s : kScenarios) {
    TempDir dir;
    s.setUp(dir);
    const Files before = databaseFiles(filesIn(dir.path()));
    PowerCutDisk disk(dir.path());
    {
      paf::IoHooks hooks;
      hooks.individualsPerGroup = s.individualsPerGroup;
      hooks.bootId = "the system before the cut";
      disk.record(hooks);
      paf::ScopedIoHooks installed(hooks);
      runImport(dir, s);
    }
    const Files imported = databaseFiles(filesIn(dir.path()));
    ASSERT_NE(imported, before) << s.name;
    ASSERT_EQ(recordFiles(dir.path()),
              (std::vector<std::string>{"textloom.history/000001.und", "textloom.history/history"}))
        << s.name;

    Counts counts;
    cutEverywhere(
        disk, s.name, before,
        [&](const Undone& u, const std::string& what) {
          // Nothing to undo only where nothing of the import lasted.
          EXPECT_NE(u.undo.kind, UndoKind::FileChanged) << what << ": " << u.undo.file;
          if (u.undo.kind == UndoKind::NothingToUndo) {
            EXPECT_TRUE(u.recovered == before) << what;
          }
        },
        counts, inTurn);
    report(s.name, counts, total);

    // The undo of the whole import, cut in the same ways.
    PowerCutDisk undoDisk(dir.path());
    ASSERT_EQ(recoverAndUndo(dir, "the system before the cut", &undoDisk).undo.kind, UndoKind::Undone)
        << s.name;
    ASSERT_TRUE(databaseFiles(filesIn(dir.path())) == before) << s.name;
    Counts undoCounts;
    const std::string undoName = std::string("the undo of ") + s.name;
    cutEverywhere(
        undoDisk, undoName, before,
        [&](const Undone& u, const std::string& what) {
          if (u.recovered == imported) {
            EXPECT_EQ(u.undo.kind, UndoKind::Undone) << what;
          } else {
            EXPECT_TRUE(u.recovered == before) << what << ": neither as the import left it nor as before";
            EXPECT_EQ(u.undo.kind, UndoKind::NothingToUndo) << what;
          }
        },
        undoCounts, inTurn);
    report(undoName.c_str(), undoCounts, total);
  }
  if (inTurn)
    std::printf(
        "the undo command cut in turn: %d points, %d states (%d seeded subsets, every sector tear of the "
        "last write, the two extremes, killed)\n",
        total.againPoints, total.againStates, kSeededSubsets);
  else
    std::printf(
        "imports and undos cut, then undone: %d points, %d states (%d seeded subsets, every sector tear of "
        "the last write and the two extremes)\n",
        total.points, total.states, kSeededSubsets);
}

TEST(UndoPowerLoss, WhateverCutsAnImportTheUndoTakesBackExactlyWhatItLeft) { cutEveryScenario(false); }

// The recovery and undo that follow a cut, cut in turn at each of their own
// changes (or killed there), then run again: the same end.
TEST(UndoPowerLoss, TheUndoCommandCutInTurnReachesTheSameEnd) { cutEveryScenario(true); }

}  // namespace
