#include "app/import_run.h"

#include "app/file_numbers.h"
#include "app/notice_screen.h"
#include "app/plan_notices.h"
#include "import/engine.h"
#include "import/import_job.h"
#include "paf/database.h"
#include "paf/individual.h"
#include "paf/notes.h"

namespace app {

using console::printAt;
namespace fn = app::file_number;

namespace {

// A signal ends the full-screen program from its handler (main.cpp).
constexpr importer::ImportJob::Options kScreenJob{.undoFromSignal = true};

// The limit notice names the limit as fixed text.
static_assert(paf::kNoteLineLimit == 704);

// What a run reports, as the screens of an import show it.
class ImportScreen : public importer::ImportEvents {
 public:
  explicit ImportScreen(Session& s) : s_(s), toAll_(importTarget(s.v) == ImportTarget::AllIndividuals) {}

  void standby() {
    if (toAll_) {
      s_.progress.standby(s_.console, s_.v.TextName);
      return;
    }
    drawStandbyLine(s_.console);
    printAt(s_.console, {12, 26}, "Processing line # ");
  }

  void lineRead(long linesRead) override {
    if (toAll_) {
      s_.progress.rin(s_.console, s_.v.TargetRin);
      return;
    }
    s_.console.moveTo({12, 44});
    console::printNumber(s_.console, static_cast<double>(linesRead));
  }

  void lineLimitReached() override {
    s_.progress.flush(s_.console);
    showNotice(s_.console, {
                               {{"You have reached the limit of "},
                                {"704 ", true},
                                {"note lines for "},
                                {"RIN #"},
                                {console::numberText(s_.v.TargetRin), true}},
                               {{"Input from "}, {s_.v.TextPath, true}, {" terminated."}},
                           });
  }

  void noteFileFull() override {
    s_.progress.flush(s_.console);
    showNotice(
        s_.console,
        {
            {{"The note file "}, {s_.v.NotesPath, true}, {" is full."}},
            {{"The notes of "}, {"RIN #"}, {console::numberText(s_.v.TargetRin), true}, {"were cut short."}},
        });
  }

  void closingNotes() override {
    if (toAll_) s_.progress.rin(s_.console, s_.v.TargetRin);
  }

 private:
  Session& s_;
  bool toAll_;
};

}  // namespace

void checkNoteFile(Session& s, size_t chunkRecords) {
  constexpr console::Position kStandbyAt{10, 14};
  printAt(s.console, kStandbyAt, "  ***  STANDBY  Checking Note File ****", console::Colour::Grey);
  // The import to come starts here: its undo takes back the check's tidying
  // too. No other program writes the database while the check reads and
  // writes it.
  s.job = std::make_unique<importer::ImportJob>(s.v.DbDir, importer::ImportJob::Mode::Write, kScreenJob);
  importer::CheckEvents quiet;  // the standby line is the only sign of progress
  s.job->checkNotes(quiet, chunkRecords);
  console::blankArea(s.console, kStandbyAt, 42);
}

SessionState runChecks(Session& s) {
  switch (runTextPrechecks(s)) {
    case PrecheckOutcome::QuitQuiet:
      return s.quit(SessionState::FinishedQuiet);
    case PrecheckOutcome::QuitTerminated:
      return SessionState::Terminated;
    case PrecheckOutcome::Proceed:
      break;
  }
  checkNoteFile(s);
  return SessionState::TargetChoice;
}

namespace {
// After an individual's run (or its passing over): the next individual of an
// import to all through the carry-over, or the finished screen.
SessionState nextAfter(Session& s, importer::RunEnd end, paf::Rin lastRin);
}  // namespace

SessionState runImport(Session& s) {
  SessionValues& v = s.v;
  const bool toAll = importTarget(v) == ImportTarget::AllIndividuals;
  s.files.close({fn::kImportIndividuals, fn::kImportNotes, fn::kImportText});
  v.LineCount = 0;
  ImportScreen screen(s);
  screen.standby();
  // No other program writes the database from the first individual of the
  // import to its last: the lock is taken before anything is read.
  if (!s.job)
    s.job = std::make_unique<importer::ImportJob>(v.DbDir, importer::ImportJob::Mode::Write, kScreenJob);
  importer::ImportJob& job = *s.job;
  job.lock();
  v.NotesPath = paf::databasePath(v.DbDir, paf::PafFile::Notes);

  paf::Database& db = job.database();
  paf::RecordFile& indiv = db.individuals();
  // Not made whole: the session keeps the value as the length gives it. A
  // trailing part of a record is no individual.
  v.MaxRin = static_cast<double>(indiv.length()) / static_cast<double>(paf::kIndividualRecordSize) - 1;
  const paf::Rin lastRin = paf::wholeIndividuals(indiv.length());
  if (toAll && lastRin < 1) {
    s.job.reset();  // nothing to import: the notice's key wait holds nothing
    s.progress.flush(s.console);
    showNotice(s.console, {{{"There are no individuals in "}, {v.IndivPath, true}}});
    return SessionState::Terminated;
  }
  const paf::Rin rin = paf::wholeRin(v.TargetRin);
  // Before the import's first write, what it would do: damage stops it, and
  // notes that already end with the text or an import that would not fit
  // whole are asked about.
  if (!s.passOver) {
    std::optional<SessionState> quit;
    try {
      quit = planImportScreens(s, rin, toAll ? lastRin : rin);
    } catch (...) {
      s.endImport();
      throw;
    }
    if (quit) return *quit;
    screen.standby();
  }
  const bool passOver = s.passOver->contains(rin);
  if (!passOver) db.open({paf::PafFile::Notes});
  paf::LineReader& text =
      s.files.openLineInput(fn::kImportText, v.TextPath, paf::NameMatch::IgnoringCase, s.textReading);
  if (passOver) {
    // As an individual that received the whole text.
    if (toAll) s.progress.rin(s.console, v.TargetRin);
    return nextAfter(s, importer::RunEnd::EndOfText, lastRin);
  }

  // All or nothing for each individual, after a failure, a signal, a process
  // that dies or a power cut (import_job.h).
  if (!job.begun()) {
    importer::ImportJob::Description description;
    description.how = paf::ImportEntry::How::Screen;
    description.texts = {{v.TextPath, v.TextPath}};
    job.describe(std::move(description));
    job.begin(toAll ? importer::ImportJob::Scope::AllIndividuals : importer::ImportJob::Scope::OneIndividual,
              rin, toAll ? lastRin : rin);
  }
  importer::ImportResult result;
  try {
    result = job.runOne(rin, text, screen);
  } catch (...) {
    // The individuals before the failure keep their text: the import can
    // be undone as far as it got.
    s.endImport();
    throw;
  }
  v.LineCount = result.linesRead;
  return nextAfter(s, result.end, lastRin);
}

namespace {

SessionState nextAfter(Session& s, importer::RunEnd end, paf::Rin lastRin) {
  SessionValues& v = s.v;
  importer::ImportJob& job = *s.job;
  const bool toAll = importTarget(v) == ImportTarget::AllIndividuals;
  const bool noteFileFull = end == importer::RunEnd::NoteFileFull;
  const bool more = toAll && !noteFileFull && v.TargetRin < static_cast<double>(lastRin);
  // An import whose every individual was passed over wrote nothing.
  if (!more && job.begun()) job.finish();
  if (!toAll) return SessionState::Finished;
  // No further individual can receive anything.
  if (noteFileFull) v.noteFileFull = true;
  if (!more) {
    // The finished screen follows: the last RIN is seen first.
    s.progress.flush(s.console);
    return SessionState::Finished;
  }
  job.closeFiles();
  s.files.close({fn::kImportText});
  v.TargetRin += 1;
  return SessionState::CarryOver;
}

}  // namespace

}  // namespace app
