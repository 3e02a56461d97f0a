// Failures injected into the record reads and writes of an import, at every
// read and every write it makes: the individual being imported keeps its
// notes exactly as before the failure, every individual before it in an
// import to all keeps its new text, none after it receives anything, no
// journal is left behind, and the session waits silently for a restart or a
// quit.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/error_trap.h"
#include "app/session.h"
#include "console/memory_console.h"
#include "paf/io_hooks.h"
#include "paf/undo.h"
#include "support/chosen_files.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/recovery_scenario.h"
#include "support/temp_dir.h"

using namespace testing_support;

namespace {

// An injected failure of the n-th record write or read, or a limit on the
// size of every file written (as a full disk sets one): each write that
// would make a file longer than the limit fails, the journal's as well as
// the data's.
enum class Fault { None, Write, Read, FileSize };

const char* faultName(Fault f) { return f == Fault::Write ? "write" : f == Fault::Read ? "read" : "none"; }

// Every file written, the journal included, can grow to `bytes` and no
// further while the guard lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

constexpr long kHighestBefore = 6;

// Four individuals: RIN 1 with notes over two records whose text ends in the
// first half of the second, RIN 2 without notes, RIN 3 with notes that end in
// a second half, RIN 4 without notes.
PafBuilder database() {
  PafBuilder b = withPeople({"Abel", "Baker", "Cole", "Dunn"});
  const std::string long60(60, 'o');
  b.notes(1, {long60, long60, long60, long60, "end of the old notes"});  // records 1 and 2
  b.notes(3, {std::string(150, 'c')});                                   // record 3
  b.highestNoteRecord(kHighestBefore);
  return b;
}

// Enough text for more than two new note records.
std::string textFile() {
  std::string text;
  for (int i = 0; i < 16; ++i) text += "A line of the imported text, number " + std::to_string(i) + ".\r\n";
  return text + "\r\n" + std::string(100, 't') + "\r\n";
}

struct Scenario {
  const char* name;
  bool toAll;
  int rin;  // the individual of a single import
};

const Scenario kScenarios[] = {
    {"one individual with notes", false, 1},
    {"one individual without notes", false, 2},
    {"all individuals", true, 0},
};

struct ImportRun {
  std::string trail;
  // At the start of each individual's run: the counts so far and the files.
  std::vector<int64_t> writesBefore;
  std::vector<int64_t> readsBefore;
  std::vector<DatabaseImage> imagesBefore;
  int64_t writes = 0;
  int64_t reads = 0;
  std::vector<paf::WriteEvent> events;
  DatabaseImage before;
  DatabaseImage after;
  // After the run, `textloom undo`: what it found, and the files it left.
  paf::UndoOutcome::Kind undo = paf::UndoOutcome::Kind::NothingToUndo;
  DatabaseImage afterUndo;
  std::set<std::string> filesAfter;
  int beeps = 0;
  std::string standby;  // row 10 from column 30
};

// The reference run flushes after every individual (`groupOfOne`), so that
// the files at the start of each run are those the individuals before it
// leave; a faulty run groups individuals as the system does.
ImportRun runImport(const Scenario& s, Fault fault, int64_t at, bool groupOfOne = false) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  database().write(dir.path());
  writeFile(dir / "TEXT.TXT", textFile());

  console::MemoryConsole c;
  app::Session session(c);
  app::SessionValues& v = session.v;
  testing_support::chooseFiles(v, dir.typed(), dir.typed(), "text.txt");
  session.trapArmed = true;
  app::SessionState state = app::SessionState::Import;
  if (s.toAll) {
    v.TargetMode = "A";
    c.keys("y");
    state = app::SessionState::AllConfirm;
  } else {
    v.LastKey = console::Key::character('Y');
    v.TargetRin = s.rin;
  }

  ImportRun run;
  run.before = DatabaseImage::of(dir.path());
  paf::IoHooks hooks;
  if (groupOfOne) hooks.individualsPerGroup = 1;
  if (fault == Fault::Write) hooks.failWriteAt = at;
  if (fault == Fault::Read) hooks.failReadAt = at;
  {
    paf::ScopedIoHooks installed(hooks);
    std::optional<FileSizeLimit> limit;
    if (fault == Fault::FileSize) limit.emplace(static_cast<rlim_t>(at));
    app::RunHooks steps;
    steps.beforeState = [&](app::SessionState next) {
      if (next == app::SessionState::Import) {
        run.writesBefore.push_back(hooks.writeCount);
        run.readsBefore.push_back(hooks.readCount);
        run.imagesBefore.push_back(DatabaseImage::of(dir.path()));
      }
      run.trail += (run.trail.empty() ? "" : " > ") + std::string(app::stateName(next));
      return true;
    };
    steps.trapped = [&](const paf::Failure&) { run.trail += " > trap"; };
    try {
      app::run(session, state, steps);
    } catch (const console::ScriptExhausted&) {
      run.trail += "?";
    }
  }
  session.files.dropAll();
  run.writes = hooks.writeCount;
  run.reads = hooks.readCount;
  run.events = hooks.writes;
  run.after = DatabaseImage::of(dir.path());
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (!testing_support::isUndoRecord(e.path())) run.filesAfter.insert(e.path().filename());
  run.beeps = c.beeps();
  run.standby = c.text(10, 30, 13);
  run.undo = paf::undoLastImport(dir.typed()).kind;
  run.afterUndo = DatabaseImage::of(dir.path());
  return run;
}

const std::set<std::string> kDatabaseFiles = {"INDIV2.DAT", "MARR2.DAT", "NAME2.DAT", "NOTES2.DAT",
                                              "TEXT.TXT"};

std::vector<int> rinsUpTo(int n) {
  std::vector<int> rins;
  for (int r = 1; r <= n; ++r) rins.push_back(r);
  return rins;
}

// The index of the individual's run in which the n-th read or write falls.
size_t runOf(const std::vector<int64_t>& countsBefore, int64_t n) {
  size_t k = 0;
  while (k + 1 < countsBefore.size() && countsBefore[k + 1] < n) ++k;
  return k;
}

TEST(SafetyIoFaults, TheImportsWithoutFaultWriteEveryKindOfRecord) {
  for (const auto& s : kScenarios) {
    ImportRun clean = runImport(s, Fault::None, 0, true);
    std::string end = "Finished > FinishedDecision > AnotherFile?";
    EXPECT_EQ(clean.trail.substr(clean.trail.size() - end.size()), end) << s.name << ": " << clean.trail;
    std::vector<int> rins = s.toAll ? rinsUpTo(4) : std::vector<int>{s.rin};
    EXPECT_EQ(importFaults(clean.before, clean.after, rins), "") << s.name;
    EXPECT_EQ(clean.filesAfter, kDatabaseFiles) << s.name;
    // The import writes the header, links and blocks into records old and
    // new, and, for a new chain, the individual's record.
    auto wrote = [&](const std::string& file, int64_t record) {
      return std::count(clean.events.begin(), clean.events.end(),
                        paf::WriteEvent{file, record, file == "indiv2.dat" ? 92u : 128u});
    };
    EXPECT_GE(wrote("notes2.dat", 1), 1) << s.name << ": the header";
    int64_t newHalves = std::count_if(clean.events.begin(), clean.events.end(), [](const paf::WriteEvent& e) {
      return e.file == "notes2.dat" && e.record > 2 * kHighestBefore + 2;
    });
    EXPECT_GE(newHalves, 5) << s.name << ": more than two new note records";
    if (!s.toAll && s.rin == 1) {
      EXPECT_GE(wrote("notes2.dat", 3), 1) << s.name << ": the tidied first record";
      EXPECT_GE(wrote("notes2.dat", 5), 2) << s.name << ": the last record's link and block";
    }
    if (!s.toAll && s.rin == 2) {
      EXPECT_EQ(wrote("indiv2.dat", 3), 1) << s.name;
    }
    EXPECT_GE(clean.writes, s.toAll ? 30 : 8) << s.name;
  }
}

TEST(SafetyIoFaults, AFailedReadOrWriteLeavesTheFailingIndividualAsBefore) {
  int tried = 0;
  for (const auto& s : kScenarios) {
    const ImportRun clean = runImport(s, Fault::None, 0, true);
    for (Fault fault : {Fault::Write, Fault::Read}) {
      const int64_t total = fault == Fault::Write ? clean.writes : clean.reads;
      const auto& countsBefore = fault == Fault::Write ? clean.writesBefore : clean.readsBefore;
      ASSERT_GT(total, 0) << s.name;
      for (int64_t n = 1; n <= total; ++n) {
        const std::string what = std::string(s.name) + ", failing " + faultName(fault) + " " +
                                 std::to_string(n) + " of " + std::to_string(total);
        const size_t failing = runOf(countsBefore, n);
        const ImportRun r = runImport(s, fault, n);
        ++tried;
        std::string trail = "Import > trap > RestartOrQuit?";
        for (size_t k = 0; k < failing; ++k) trail = "Import > CarryOver > " + trail;
        if (s.toAll) trail = "AllConfirm > " + trail;
        EXPECT_EQ(r.trail, trail) << what;
        // Exactly the files as they stood when the failing run began: the
        // individuals before it complete, it and those after it untouched.
        const DatabaseImage& expected = clean.imagesBefore[failing];
        EXPECT_TRUE(r.after.indiv == expected.indiv) << what << ": INDIV2.DAT\n" << hexDump(r.after.indiv);
        EXPECT_TRUE(r.after.notes == expected.notes) << what << ": NOTES2.DAT\n" << hexDump(r.after.notes);
        if (s.toAll) {
          EXPECT_EQ(importFaults(r.before, r.after, rinsUpTo(static_cast<int>(failing))), "") << what;
        }
        EXPECT_EQ(r.filesAfter, kDatabaseFiles) << what << ": no journal and no REPEAT.$$$ left";
        // What the failure left is undone whole.
        EXPECT_EQ(r.undo,
                  failing > 0 ? paf::UndoOutcome::Kind::Undone : paf::UndoOutcome::Kind::NothingToUndo)
            << what;
        EXPECT_TRUE(r.afterUndo.indiv == r.before.indiv && r.afterUndo.notes == r.before.notes) << what;
        // The error trap's silent path: no beep, the standby screen stays.
        EXPECT_EQ(r.beeps, 0) << what;
        EXPECT_EQ(r.standby, "** STANDBY **") << what;
      }
    }
  }
  std::printf("injected read and write failures: %d\n", tried);
}

TEST(SafetyIoFaults, AFullDiskAtAnySizeLeavesEachIndividualBeforeOrAfter) {
  constexpr int64_t kStep = 48;  // not a divisor of the record lengths
  int tried = 0;
  for (const auto& s : kScenarios) {
    const ImportRun clean = runImport(s, Fault::None, 0, true);
    bool completed = false;
    int failed = 0;
    std::set<size_t> failingRuns;
    // A full disk refuses the growth of a file, not the overwriting of what
    // it holds: the limits start at the size of the largest file.
    const auto largest = static_cast<int64_t>(std::max(clean.before.notes.size(), clean.before.indiv.size()));
    for (int64_t size = largest; !completed && size < 64 * 1024; size += kStep) {
      const std::string what = std::string(s.name) + ", files limited to " + std::to_string(size) + " bytes";
      const ImportRun r = runImport(s, Fault::FileSize, size);
      ++tried;
      EXPECT_EQ(r.filesAfter, kDatabaseFiles) << what << ": no journal left";
      completed = r.trail == clean.trail;
      if (completed) {
        EXPECT_TRUE(r.after.indiv == clean.after.indiv && r.after.notes == clean.after.notes) << what;
        continue;
      }
      ++failed;
      const std::string trapped = "Import > trap > RestartOrQuit?";
      EXPECT_EQ(r.trail.substr(r.trail.size() - std::min(r.trail.size(), trapped.size())), trapped) << what;
      // The files as they stood at the start of one individual's run.
      const size_t runs = r.imagesBefore.size();
      ASSERT_GE(runs, 1u) << what;
      failingRuns.insert(runs);
      const DatabaseImage& expected = clean.imagesBefore[runs - 1];
      EXPECT_TRUE(r.after.indiv == expected.indiv && r.after.notes == expected.notes)
          << what << ", failing in run " << runs << ": NOTES2.DAT\n"
          << hexDump(r.after.notes);
      EXPECT_TRUE(r.afterUndo.indiv == r.before.indiv && r.afterUndo.notes == r.before.notes)
          << what << ": undone whole";
    }
    EXPECT_TRUE(completed) << s.name << ": a large enough disk takes the whole import";
    EXPECT_GT(failed, 10) << s.name;
    EXPECT_EQ(failingRuns.size(), s.toAll ? 4u : 1u) << s.name << ": the disk fills in each individual's run";
  }
  std::printf("file size limits tried: %d\n", tried);
}

}  // namespace
