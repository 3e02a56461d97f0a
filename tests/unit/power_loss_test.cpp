// The power cut at every change an import makes to the files, with a seeded
// choice of the changes not yet flushed that the disk loses, file by file:
// after the restart, recovery leaves the notes of each individual exactly as
// before the import or exactly as after it, and nothing else changed.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "paf/recovery.h"
#include "support/notes_integrity.h"
#include "support/power_cut.h"
#include "support/recovery_scenario.h"
#include "support/temp_dir.h"
#include "support/whole_session.h"

namespace {

using namespace testing_support;

struct Scenario {
  const char* name;
  std::vector<Input> keys;
  int firstRin;
  int individualsPerGroup;  // 0: as the system groups them
};

const Scenario kScenarios[] = {
    {"an import into RIN 1", {K("c"), L(""), L(""), L("text.txt"), K("YS"), L("1"), K("YN")}, 1, 0},
    {"an import into RIN 2", {K("c"), L(""), L(""), L("text.txt"), K("YS"), L("2"), K("YN")}, 2, 0},
    {"an import to all of 3", {K("c"), L(""), L(""), L("text.txt"), K("YAYN")}, 1, 0},
    {"an import to all of 3 in groups of 2", {K("c"), L(""), L(""), L("text.txt"), K("YAYN")}, 1, 2},
};

// The files before the import, after each individual, and at the end, from
// an import that flushes after every individual.
std::vector<DatabaseImage> statesOf(const Scenario& s) {
  TempDir dir;
  writeRecoveryScenario(dir);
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

TEST(PowerLoss, EveryCutLeavesEachIndividualBeforeOrAfter) {
  constexpr int kLostSubsets = 8;  // besides losing nothing and losing everything
  int points = 0, cuts = 0, refused = 0;
  for (const Scenario& s : kScenarios) {
    const std::vector<DatabaseImage> states = statesOf(s);
    ASSERT_GE(states.size(), 2u) << s.name;

    // The import as it runs, every change to the files recorded.
    TempDir dir;
    writeRecoveryScenario(dir);
    const Files initial = filesIn(dir.path());
    PowerCutDisk disk(dir.path());
    size_t importStart = 0;
    {
      paf::IoHooks hooks;
      hooks.individualsPerGroup = s.individualsPerGroup;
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

    const int pointsBefore = points;

    for (size_t n = importStart; n <= disk.changes(); ++n) {
      ++points;
      for (int variant = 0; variant < kLostSubsets + 2; ++variant) {
        std::mt19937 random(static_cast<unsigned>(n * 131 + variant));
        std::map<std::pair<std::string, size_t>, bool> choices;
        auto keep = [&](const std::string& file, size_t k) {
          if (variant == 0) return false;  // every change not flushed is lost
          if (variant == 1) return true;   // none is
          auto [it, fresh] = choices.try_emplace({file, k}, false);
          if (fresh) it->second = random() % 2 == 0;
          return it->second;
        };
        const std::string what = std::string(s.name) + ", cut before change " + std::to_string(n) + " of " +
                                 std::to_string(disk.changes()) + ", losses " + std::to_string(variant);
        ++cuts;
        TempDir restarted(memoryBackedDirectory());
        for (const auto& [name, bytes] : disk.afterCut(n, keep)) writeFile(restarted / name, bytes);

        paf::IoHooks hooks;
        hooks.bootId = "the system after the cut";
        paf::Recovery r;
        {
          paf::ScopedIoHooks installed(hooks);
          r = paf::recoverJournal(restarted.typed());
        }
        // A cut never leaves a journal that does not fit.
        EXPECT_NE(r.outcome, paf::Recovery::Outcome::KeptAside) << what << ": " << r.reason;
        refused += r.outcome == paf::Recovery::Outcome::KeptAside;
        EXPECT_FALSE(std::filesystem::exists(restarted / "textloom.jnl")) << what;

        const DatabaseImage after = DatabaseImage::of(restarted.path());
        size_t state = 0;
        while (state < states.size() &&
               !(states[state].indiv == after.indiv && states[state].notes == after.notes))
          ++state;
        EXPECT_LT(state, states.size()) << what << ": neither before nor after for some individual\n"
                                        << hexDump(after.notes);
        // What the notice says holds: the RINs it names are as before.
        if (r.outcome == paf::Recovery::Outcome::Undone && state < states.size()) {
          EXPECT_EQ(s.firstRin + static_cast<long>(state), r.firstRinUndone) << what;
        }
        for (const auto& [name, bytes] : initial) {
          if (name != "INDIV2.DAT" && name != "NOTES2.DAT") {
            EXPECT_EQ(readFile(restarted / name), bytes) << what << ": " << name;
          }
        }
      }
    }
    std::printf("%s: %d cut points\n", s.name, points - pointsBefore);
  }
  std::printf(
      "power cuts tried: %d points, %d cuts (%d lost subsets each and the two extremes), %d refused\n",
      points, cuts, kLostSubsets, refused);
}

}  // namespace
