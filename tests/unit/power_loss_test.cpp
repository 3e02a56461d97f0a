// The power cut at every change an import, an undo and a recovery make to the
// files. At each point the disk keeps: nothing not flushed, everything, the
// last unflushed write torn at each of its sectors (that sector alone kept,
// or all but that sector), and seeded choices of the changes not flushed,
// file by file, with some writes torn at sectors. After the restart,
// recovery leaves the notes of each individual exactly as before the import
// or exactly as after it, and nothing else changed; a recovery cut in turn,
// at each of its own changes and in the same ways, is finished by the next
// exactly as one recovery alone finishes it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "paf/recovery.h"
#include "paf/undo.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/power_cut.h"
#include "support/recovery_scenario.h"
#include "support/temp_dir.h"
#include "support/whole_session.h"

namespace {

using namespace testing_support;
using Keep = PowerCutDisk::Keep;
using Outcome = paf::Recovery::Outcome;

constexpr int kSeededSubsets = 8;

struct Scenario {
  const char* name;
  void (*setUp)(const TempDir&);
  std::vector<Input> keys;
  int firstRin;
  int individualsPerGroup;     // 0: as the system groups them
  bool appendsAtOnce = false;  // as on a file system that gives no room ahead
};

const std::vector<Input> kIntoRin1 = {K("c"), L(""), L(""), L("text.txt"), K("YS"), L("1"), K("YN")};
const std::vector<Input> kIntoRin2 = {K("c"), L(""), L(""), L("text.txt"), K("YS"), L("2"), K("YN")};
const std::vector<Input> kToAll = {K("c"), L(""), L(""), L("text.txt"), K("YAYN")};

const Scenario kScenarios[] = {
    {"an import into RIN 1, with notes", writeRecoveryScenario, kIntoRin1, 1, 0},
    {"an import into RIN 2, without notes", writeRecoveryScenario, kIntoRin2, 2, 0},
    {"an import to all of 3", writeRecoveryScenario, kToAll, 1, 0},
    {"an import to all of 3 in groups of 2", writeRecoveryScenario, kToAll, 1, 2},
    {"an import to all in which every text fits the last record", writeFitsLastRecord, kToAll, 1, 0},
    {"an import into RIN 2, without notes, appends made at once", writeRecoveryScenario, kIntoRin2, 2, 0,
     true},
    {"an import to all of 3 in groups of 2, appends made at once", writeRecoveryScenario, kToAll, 1, 2, true},
};

// The files before the import, after each individual, and at the end, from
// an import that flushes after every individual.
std::vector<DatabaseImage> importStates(const Scenario& s) {
  TempDir dir;
  s.setUp(dir);
  paf::IoHooks hooks;
  hooks.individualsPerGroup = 1;
  paf::ScopedIoHooks installed(hooks);
  std::vector<DatabaseImage> states;
  SessionOutcome o = runWholeSession(dir.path(), s.keys, [&](app::SessionState state) {
    if (state == app::SessionState::Import) states.push_back(DatabaseImage::of(dir.path()));
  });
  EXPECT_EQ(o.exitCode, 0) << s.name;
  states.push_back(o.image(o.after));
  return states;
}

bool isDatabaseFile(const std::string& name) { return name.rfind("textloom.", 0) != 0; }

// The database files of a disk state.
Files databaseFiles(const std::map<std::string, Bytes>& files) {
  Files out;
  for (const auto& [name, bytes] : files)
    if (isDatabaseFile(name)) out[name] = bytes;
  return out;
}

void writeState(const TempDir& dir, const std::map<std::string, Bytes>& files) {
  writeDiskState(dir.path(), files);
}

paf::Recovery recoverAs(const TempDir& dir, const std::string& system, PowerCutDisk* disk = nullptr) {
  paf::IoHooks hooks;
  hooks.bootId = system;
  if (disk) disk->record(hooks);
  paf::ScopedIoHooks installed(hooks);
  return paf::recoverJournal(dir.typed());
}

struct Counts {
  int points = 0;          // cut points of imports and undos
  int states = 0;          // disks recovered after those cuts
  int recoveryPoints = 0;  // cut points of the recoveries
  int recoveryStates = 0;  // disks recovered again after those
  int refused = 0;
};

// Cuts the recovery of `state` at each of its changes, in each way, and
// recovers again: the files end as one recovery alone leaves them.
void cutTheRecovery(const std::map<std::string, Bytes>& state, const std::string& what, Counts& counts) {
  TempDir first(memoryBackedDirectory());
  writeState(first, state);
  PowerCutDisk disk(first.path());
  recoverAs(first, "the system after the first cut", &disk);
  const Files expected = databaseFiles(filesIn(first.path()));
  std::set<std::map<std::string, Bytes>> seen;
  for (size_t n = 0; n <= disk.changes(); ++n) {
    ++counts.recoveryPoints;
    auto cuts = cutChoicesAt(disk, n, kSeededSubsets);
    // Killed there: nothing lost, on the same system.
    cuts.push_back({"killed", nullptr});
    for (const auto& [how, keep] : cuts) {
      const bool killed = !keep;
      auto cut =
          disk.afterCut(n, killed ? Keep([](const std::string&, size_t, size_t) { return true; }) : keep);
      if (!seen.insert(cut).second && !killed) continue;
      ++counts.recoveryStates;
      const std::string where = what + "; its recovery cut before change " + std::to_string(n) + " of " +
                                std::to_string(disk.changes()) + ", " + how;
      TempDir again(memoryBackedDirectory());
      writeState(again, cut);
      paf::Recovery r =
          recoverAs(again, killed ? "the system after the first cut" : "the system after the second cut");
      EXPECT_NE(r.outcome, Outcome::KeptAside) << where << ": " << r.reason;
      counts.refused += r.outcome == Outcome::KeptAside;
      EXPECT_TRUE(databaseFiles(filesIn(again.path())) == expected) << where;
      EXPECT_FALSE(std::filesystem::exists(again / "textloom.jnl")) << where;
    }
  }
}

// Cuts a run recorded on `disk` from change `from` on, recovers, and checks
// the result against `states` (the import's, in order; or the undo's).
// `stateOf` gives the index a recovery's notice names, or -1 when it names
// none.
void cutEverywhere(const PowerCutDisk& disk, size_t from, const Files& initial,
                   const std::vector<DatabaseImage>& states, const std::string& name,
                   const std::function<int(const paf::Recovery&)>& stateOf, Counts& counts) {
  std::set<std::map<std::string, Bytes>> recoveredAgain;
  for (size_t n = from; n <= disk.changes(); ++n) {
    ++counts.points;
    for (const auto& [how, keep] : cutChoicesAt(disk, n, kSeededSubsets)) {
      const std::string what = name + ", cut before change " + std::to_string(n) + " of " +
                               std::to_string(disk.changes()) + ", " + how;
      ++counts.states;
      const auto cut = disk.afterCut(n, keep);
      TempDir restarted(memoryBackedDirectory());
      writeState(restarted, cut);
      paf::Recovery r = recoverAs(restarted, "the system after the cut");
      // A cut never leaves a journal that does not fit.
      EXPECT_NE(r.outcome, Outcome::KeptAside) << what << ": " << r.reason;
      counts.refused += r.outcome == Outcome::KeptAside;
      EXPECT_FALSE(std::filesystem::exists(restarted / "textloom.jnl")) << what;

      const DatabaseImage after = DatabaseImage::of(restarted.path());
      size_t state = 0;
      while (state < states.size() &&
             !(states[state].indiv == after.indiv && states[state].notes == after.notes))
        ++state;
      EXPECT_LT(state, states.size()) << what << ": neither before nor after for some individual\n"
                                      << hexDump(after.notes);
      // What the notice says holds.
      if (int said = stateOf(r); said >= 0 && state < states.size()) {
        EXPECT_EQ(static_cast<size_t>(said), state) << what;
      }
      for (const auto& [file, bytes] : initial) {
        if (file != "INDIV2.DAT" && file != "NOTES2.DAT" && isDatabaseFile(file)) {
          EXPECT_EQ(readFile(restarted / file), bytes) << what << ": " << file;
        }
      }
      if (cut.count("textloom.jnl") && recoveredAgain.insert(cut).second) cutTheRecovery(cut, what, counts);
    }
  }
}

void report(const char* name, const Counts& before, const Counts& now) {
  std::printf("%s: %d cut points, %d states; its recoveries: %d cut points, %d states\n", name,
              now.points - before.points, now.states - before.states,
              now.recoveryPoints - before.recoveryPoints, now.recoveryStates - before.recoveryStates);
}

TEST(PowerLoss, EveryCutLeavesEachIndividualBeforeOrAfter) {
  Counts counts;
  for (const Scenario& s : kScenarios) {
    const std::vector<DatabaseImage> states = importStates(s);
    ASSERT_GE(states.size(), 2u) << s.name;

    // The import as it runs, every change to the files recorded.
    TempDir dir;
    s.setUp(dir);
    const Files initial = filesIn(dir.path());
    PowerCutDisk disk(dir.path());
    size_t importStart = 0;
    {
      paf::IoHooks hooks;
      hooks.individualsPerGroup = s.individualsPerGroup;
      hooks.appendsAtOnce = s.appendsAtOnce;
      hooks.bootId = "the system before the cut";
      disk.record(hooks);
      paf::ScopedIoHooks installed(hooks);
      bool started = false;
      SessionOutcome o = runWholeSession(dir.path(), s.keys, [&](app::SessionState state) {
        if (state == app::SessionState::Import && !started) {
          started = true;
          importStart = disk.changes();
        }
      });
      ASSERT_EQ(o.exitCode, 0) << s.name;
      ASSERT_TRUE(o.image(o.after).notes == states.back().notes) << s.name;
    }
    const Counts before = counts;
    cutEverywhere(
        disk, importStart, initial, states, s.name,
        [&](const paf::Recovery& r) {
          return r.outcome == Outcome::Undone ? static_cast<int>(r.firstRinUndone - s.firstRin) : -1;
        },
        counts);
    report(s.name, before, counts);

    // The undo of that import, cut in the same ways: the files are as the
    // import left them or as before it.
    const std::vector<DatabaseImage> undoStates = {DatabaseImage::of(dir.path()), states.front()};
    const Files imported = filesIn(dir.path());
    PowerCutDisk undoDisk(dir.path());
    {
      paf::IoHooks hooks;
      hooks.bootId = "the system before the cut";
      undoDisk.record(hooks);
      paf::ScopedIoHooks installed(hooks);
      ASSERT_EQ(paf::undoLastImport(dir.typed()).kind, paf::UndoOutcome::Kind::Undone) << s.name;
    }
    const std::string undoName = std::string("the undo of ") + s.name;
    const Counts beforeUndo = counts;
    cutEverywhere(
        undoDisk, 0, imported, undoStates, undoName,
        [](const paf::Recovery& r) {
          return r.outcome == Outcome::Undone ? 0 : r.outcome == Outcome::Completed ? 1 : -1;
        },
        counts);
    report(undoName.c_str(), beforeUndo, counts);
  }
  std::printf(
      "power cuts tried: %d points, %d states (%d seeded subsets, every sector tear of the last write and "
      "the two "
      "extremes); recoveries cut in turn: %d points, %d states; %d refused\n",
      counts.points, counts.states, kSeededSubsets, counts.recoveryPoints, counts.recoveryStates,
      counts.refused);
}

}  // namespace
