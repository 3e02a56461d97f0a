// The commands that change a database: add and undo. add runs the engines
// of the full-screen program: the text file pre-checks, the note file check
// and the import, into one individual or into every one, and reports in
// lines of text what the screens show.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "console/console.h"
#include "import/engine.h"
#include "import/note_file_check.h"
#include "import/prechecks.h"
#include "import/text_reading.h"
#include "paf/code_page.h"
#include "paf/database.h"
#include "paf/database_lock.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/individual.h"
#include "paf/journal.h"
#include "paf/names.h"
#include "paf/notes.h"
#include "paf/undo.h"
#include "paf/write_overlay.h"
#include "selection/candidate.h"
#include "selection/name_search.h"

namespace app {

namespace {

constexpr const char* kProgram = "textloom: ";

// What the recovery of an unfinished import or undo did, on one line of the
// errors, as the full-screen program says it.
void tellRecovery(std::ostream& err, const paf::Database& db) {
  std::string notice = paf::recoveryNotice(db.recovery());
  if (notice.empty()) return;
  if (notice[0] >= 'A' && notice[0] <= 'Z') notice[0] = static_cast<char>(notice[0] - 'A' + 'a');
  err << kProgram << notice << "\n";
}

// A file that cannot be opened or read is a database or text file that
// cannot be read; everything else (damaged notes, a write that failed, the
// journal) leaves the import not done.
int exitStatusOf(const paf::Failure& f) {
  switch (f.operation()) {
    case paf::Operation::Open:
    case paf::Operation::ReadRecord:
    case paf::Operation::ReadLine:
    case paf::Operation::FileLength:
    case paf::Operation::LineFilter:
      return kExitUsage;
    default:
      return kExitNotDone;
  }
}

// Names and note text are held in PAF's code page; the lines printed are
// UTF-8, as notescan prints them.
std::string shown(std::string_view stored) { return paf::codePage437ToUtf8(stored); }

// A line as printed: the blanks that a screen leaves at the end of a text
// (after a missing second given name, an empty date) are not part of it.
std::string withoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string linesText(long n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

// What one run of the engine reports, kept for the lines that tell of it.
class RunReport : public import::ImportEvents {
 public:
  explicit RunReport(bool keepLines) : keepLines_(keepLines) {}
  void lineStored(bool emptyLineBefore, std::string_view characters) override {
    if (!keepLines_) return;
    if (emptyLineBefore) stored_ += "+\n";
    stored_ += "+ ";
    stored_ += paf::codePage437ToUtf8(characters);
    stored_ += '\n';
  }
  const std::string& stored() const { return stored_; }

 private:
  bool keepLines_;
  std::string stored_;
};

// The individuals that --name finds, or the reason it finds not one.
struct Found {
  std::vector<paf::Rin> rins;
  std::string name;      // the names searched for, as the search takes them
  std::string notFound;  // the not-found line of the name search
};

Found findByName(paf::Database& db, const AddRequest& rq) {
  Found found;
  selection::NameKeys keys = selection::lookUpNames(db.names(), rq.lastName, rq.firstName);
  if (keys.found)
    selection::scanNamed(db.individuals(), paf::readHighestRin(db.individuals()), keys,
                         [&](paf::Rin rin, const paf::IndividualRecord&) {
                           found.rins.push_back(rin);
                           return true;
                         });
  found.name = keys.shownLastName + (rq.firstName.empty() ? "" : ", " + keys.shownFirstName);
  if (found.rins.empty()) found.notFound = keys.notFoundText();
  return found;
}

// INDIV2.DAT present in the directory, as the full-screen program tests it;
// otherwise says why not.
bool databasePresent(const std::string& dir, const std::string& given, std::ostream& err) {
  std::string why = "INDIV2.DAT is missing or empty";
  try {
    if (paf::presenceTest(paf::databasePath(dir, paf::PafFile::Individuals))) return true;
  } catch (const paf::Failure& f) {
    why = f.what();
  }
  err << kProgram << "no PAF database in " << given << ": " << why << "\n";
  return false;
}

// A path given that this system's paths cannot stand for (paf::typedFormOf).
int pathError(std::ostream& err, const std::string& given) {
  return usageError(err,
                    "a path holding a backslash or one of * ? \" < > | cannot be used: \"" + given + "\"");
}

class AddCommand {
 public:
  AddCommand(const AddRequest& rq, std::string dir, std::string text, std::ostream& out, std::ostream& err)
      : rq_(rq), dir_(std::move(dir)), text_(std::move(text)), out_(out), err_(err) {}

  int run() {
    if (int status = testPresence(); status != kExitDone) return status;
    if (rq_.dryRun) {
      // A journal left by a process that died would be rolled back by any
      // run that writes; a dry run writes nothing and cannot show what the
      // database holds once that is done.
      if (paf::presenceTest(dir_ + std::string(paf::kJournalName))) {
        err_ << kProgram << rq_.dir << " holds an import that did not finish; textloom undoes it "
             << "when it next writes the database. Nothing was done.\n";
        return kExitNotDone;
      }
      // Read whole, as notescan reads a database: no writer at the same time.
      lock_.emplace(dir_, paf::DatabaseLock::Mode::Shared);
      overlay_ = std::make_unique<paf::WriteOverlay>();
      // Nothing to roll back: the database is opened as over files held.
      db_ = std::make_unique<paf::Database>(dir_, paf::Database::HeldFiles{});
    } else {
      // Locked alone, from the rollback of an unfinished import to the last
      // individual.
      db_ = std::make_unique<paf::Database>(dir_);
      tellRecovery(err_, *db_);
      // One individual after another, the same few records are read and
      // written again (the header, a record just written): kept in memory.
      db_->individuals().keepRecentRecords();
      db_->notes().keepRecentRecords();
    }
    db_->names().loadWhole();
    if (int status = textWarnings(); status != kExitDone) return status;
    std::vector<paf::Rin> targets;
    if (int status = chooseTargets(targets); status != kExitDone) return status;

    // The undo record covers the note file check too. An import that fails
    // part way keeps what the individuals before the failure received, so
    // its record is kept as well.
    std::optional<paf::UndoRecorder> recorder;
    if (!rq_.dryRun) recorder.emplace(dir_);
    try {
      checkNoteFile();
      importInto(targets);
    } catch (const paf::Failure&) {
      try {
        if (recorder) recorder->finish();
      } catch (const paf::Failure&) {
        // The failure of the import is the one to report.
      }
      throw;
    }
    if (recorder) recorder->finish();
    return kExitDone;
  }

 private:
  int testPresence() {
    if (!databasePresent(dir_, rq_.dir, err_)) return kExitUsage;
    if (!paf::presenceTest(text_)) {
      err_ << kProgram << rq_.textFile << " is missing or empty\n";
      return kExitUsage;
    }
    return kExitDone;
  }

  // The warnings of the pre-checks: a file that is no plain text, the size
  // warning, the long-line notice; then the reading that a file needs whose
  // bytes above 127 are not UTF-8, which only --encoding gives; then the
  // characters the reading drops, told and passed.
  int textWarnings() {
    paf::LineReader text(text_, paf::NameMatch::IgnoringCase, rq_.reading);
    const import::TextCheck check = import::checkText(text);
    bool warned = false;
    if (!check.notPlainText.empty() && !rq_.yes) {
      err_ << kProgram << "warning: " << rq_.textFile
           << " is not a plain text file: its first bytes are those of " << check.notPlainText << ".\n";
      warned = true;
    }
    if (check.large && !rq_.yes) {
      err_ << kProgram << "warning: " << rq_.textFile << " is " << check.size
           << " bytes long; with the lines already "
           << "in an individual's notes, the input may stop at the limit of " << paf::kNoteLineLimit
           << " note lines.\n";
      warned = true;
    }
    if (!rq_.yes && check.longLine) {
      err_ << kProgram << "warning: " << rq_.textFile << " has lines longer than " << paf::kNoteLineWidth
           << " characters among its first 10; PAF may not show them properly.\n";
      warned = true;
    }
    if (check.needsReading) {
      tellReadings(text, check);
      err_ << kProgram << "nothing was written; give --encoding to say how to read " << rq_.textFile
           << (warned ? ", and --yes to add the file all the same" : "") << ".\n";
      return kExitNotDone;
    }
    if (warned) {
      err_ << kProgram << "nothing was written; give --yes to add the file all the same.\n";
      return kExitNotDone;
    }
    tellDropped(text);
    return kExitDone;
  }

  // The first line with a byte that is not UTF-8 under each --encoding.
  void tellReadings(paf::LineReader& text, const import::TextCheck& check) {
    const import::ReadingSample sample = import::readingSample(text);
    err_ << kProgram << rq_.textFile << " holds " << check.notUtf8
         << (check.notUtf8 == 1 ? " byte above 127 that is" : " bytes above 127 that are")
         << " not UTF-8; its line " << sample.line << " would be stored as:\n"
         << "  --encoding cp437:  " << shown(sample.codePage437) << "\n"
         << (check.mostlyUtf8 ? "  --encoding utf-8:  " : "  --encoding cp1252: ")
         << shown(sample.windows1252) << "\n"
         << "  --encoding remove: " << shown(sample.removed) << "\n";
  }

  // The characters of a text read as Unicode that have no place in the notes.
  void tellDropped(paf::LineReader& text) {
    const import::DroppedCharacters dropped = import::droppedCharacters(text);
    if (dropped.count == 0) return;
    std::string first;
    for (char32_t ch : dropped.first) first += " " + import::codePointText(ch);
    err_ << kProgram << rq_.textFile << ": " << dropped.count
         << (dropped.count == 1 ? " character has" : " characters have")
         << " no place in PAF's notes and will be dropped (line " << dropped.firstLine << ":" << first
         << ")\n";
  }

  int chooseTargets(std::vector<paf::Rin>& targets) {
    const paf::Rin count = db_->individualCount();
    switch (rq_.target) {
      case AddRequest::Target::All:
        if (count < 1) {
          err_ << kProgram << "There are no individuals in " << rq_.dir << "\n";
          return kExitNotDone;
        }
        for (paf::Rin rin = 1; rin <= count; ++rin) targets.push_back(rin);
        return kExitDone;
      case AddRequest::Target::Rin: {
        // As the selection screen has it: no RIN above the header's count;
        // and none whose record INDIV2.DAT does not hold whole.
        double highest = paf::readHighestRin(db_->individuals());
        if (static_cast<double>(rq_.rin) > highest || rq_.rin > count) {
          err_ << kProgram << "RIN " << rq_.rin << " is not in " << rq_.dir << ": its RINs are 1 to "
               << std::min<double>(highest, static_cast<double>(count)) << "\n";
          return kExitNotDone;
        }
        targets.push_back(rq_.rin);
        return kExitDone;
      }
      case AddRequest::Target::Name: {
        Found found = findByName(*db_, rq_);
        if (found.rins.empty()) {
          err_ << kProgram << shown(found.notFound) << "\n";
          return kExitNotDone;
        }
        if (found.rins.size() > 1) {
          err_ << kProgram << found.rins.size() << " individuals are named " << shown(found.name)
               << "; nothing was written. Give one of them with --rin:\n";
          listCandidates(found.rins);
          return kExitNotDone;
        }
        targets.push_back(found.rins.front());
        return kExitDone;
      }
    }
    return kExitUsage;
  }

  // Each as the candidate screen shows it: the RIN and names (row 4 from
  // column 10), the date line and the family line (rows 5 and 6 from column
  // 25).
  void listCandidates(const std::vector<paf::Rin>& rins) {
    namespace fn = paf::file_number;
    paf::FileTable files;
    files.openRecords(fn::kSelectionIndividuals, db_->path(paf::PafFile::Individuals),
                      paf::kIndividualRecordSize, paf::RecordFile::Access::ReadOnly);
    files.openRecords(fn::kSelectionNames, db_->path(paf::PafFile::Names), paf::kNameRecordSize,
                      paf::RecordFile::Access::ReadOnly);
    const std::string indent(15, ' ');
    for (paf::Rin rin : rins) {
      paf::IndividualRecord person = paf::readIndividual(files.records(fn::kSelectionIndividuals), rin);
      selection::CandidateText t =
          selection::candidateText(files, db_->path(paf::PafFile::Marriages), person);
      std::string head = "RIN " + console::numberText(static_cast<double>(rin));
      head.resize(std::max<size_t>(head.size(), indent.size()), ' ');
      out_ << head << withoutTrailingBlanks(shown(t.names)) << "\n"
           << withoutTrailingBlanks(indent + t.date) << "\n";
      if (!t.family.empty()) out_ << indent << withoutTrailingBlanks(shown(t.family)) << "\n";
    }
  }

  void checkNoteFile() {
    // Opened under PAF's own spelling of the name, as the full-screen
    // program opens it: a missing file is created so.
    paf::RecordFile notes(paf::databasePath(dir_, paf::PafFile::Notes, paf::Spelling::Paf),
                          paf::kNoteHalfSize);
    paf::Database db(dir_, {.notes = &notes});
    import::CheckEvents quiet;
    import::checkNoteFile(db, quiet);
  }

  void importInto(const std::vector<paf::Rin>& targets) {
    const bool toAll = rq_.target == AddRequest::Target::All;
    // As the full-screen import: each individual is a checkpoint of the
    // journal, and the disk is flushed once per group of individuals.
    std::unique_ptr<paf::Transaction> journal;
    if (!rq_.dryRun)
      journal = std::make_unique<paf::Transaction>(
          dir_, toAll ? paf::Transaction::Scope::AllIndividuals : paf::Transaction::Scope::OneIndividual,
          targets.front(), targets.back());
    paf::LineReader text(text_, paf::NameMatch::IgnoringCase, rq_.reading);
    for (size_t i = 0; i < targets.size(); ++i) {
      const paf::Rin rin = targets[i];
      if (i > 0) text.rewind();  // each individual gets the file from its start
      RunReport report(rq_.dryRun);
      import::ImportResult result = import::appendTextToNotes(*db_, text, rin, report, journal.get());
      const bool last = i + 1 == targets.size() || result.end == import::RunEnd::NoteFileFull;
      if (journal) {
        journal->checkpoint(rin);
        if (last) {
          journal->commit();
          journal.reset();
        }
      }
      tell(rin, result, report);
      if (last) break;
    }
  }

  void tell(paf::Rin rin, const import::ImportResult& result, const RunReport& report) {
    paf::IndividualRecord person = paf::readIndividual(db_->individuals(), rin);
    const std::string who = "RIN " + std::to_string(rin) + " " +
                            withoutTrailingBlanks(shown(paf::personNameText(db_->names(), person)));
    const long taken = result.linesRead - (result.end == import::RunEnd::LineLimit ? 1 : 0);
    if (taken > 0) out_ << who << ": " << linesText(taken) << " added\n" << report.stored();
    if (result.end == import::RunEnd::LineLimit)
      err_ << kProgram << who << ": the notes reached the limit of " << paf::kNoteLineLimit
           << " lines; the rest of " << rq_.textFile << " was not added\n";
    if (result.end == import::RunEnd::NoteFileFull)
      err_ << kProgram << who << ": the note file " << db_->path(paf::PafFile::Notes)
           << " is full; the notes were cut short"
           << (rq_.target == AddRequest::Target::All ? " and no further individual received text" : "")
           << "\n";
  }

  const AddRequest& rq_;
  std::string dir_;   // the database directory, as the file layer takes it
  std::string text_;  // the text file, likewise
  std::ostream& out_;
  std::ostream& err_;
  std::optional<paf::DatabaseLock> lock_;
  std::unique_ptr<paf::WriteOverlay> overlay_;  // a dry run: every write kept in memory
  std::unique_ptr<paf::Database> db_;
};

}  // namespace

int addCommand(const AddRequest& request, std::ostream& out, std::ostream& err) {
  std::optional<std::string> dir = paf::typedFormOf(request.dir);
  std::optional<std::string> text = paf::typedFormOf(request.textFile);
  if (!dir || !text) return pathError(err, dir ? request.textFile : request.dir);
  try {
    return AddCommand(request, paf::databaseDir(*dir), *text, out, err).run();
  } catch (const paf::Failure& f) {
    out.flush();
    err << kProgram << f.what() << "\n";
    return exitStatusOf(f);
  }
}

int undoCommand(const std::string& dirArgument, std::ostream& out, std::ostream& err) {
  std::optional<std::string> typed = paf::typedFormOf(dirArgument);
  if (!typed) return pathError(err, dirArgument);
  const std::string dir = paf::databaseDir(*typed);
  try {
    if (!databasePresent(dir, dirArgument, err)) return kExitUsage;
    // A crash during an import, or during an earlier undo, is rolled back
    // first.
    paf::Database db(dir);  // locked alone until the undo has ended
    tellRecovery(err, db);
    db.close();
    paf::UndoOutcome outcome = paf::undoLastImport(dir);
    switch (outcome.kind) {
      case paf::UndoOutcome::Kind::Undone:
        out << "The last import into " << dirArgument << " was undone.\n";
        return kExitDone;
      case paf::UndoOutcome::Kind::NothingToUndo:
        err << kProgram << "there is no import into " << dirArgument << " to undo.\n";
        return kExitNotDone;
      case paf::UndoOutcome::Kind::FileChanged:
        err << kProgram << outcome.file << " has changed since the last import into " << dirArgument
            << "; nothing was undone.\n";
        return kExitNotDone;
    }
    return kExitNotDone;
  } catch (const paf::Failure& f) {
    err << kProgram << f.what() << "\n";
    return exitStatusOf(f);
  }
}

}  // namespace app
