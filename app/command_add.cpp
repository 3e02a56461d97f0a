// The commands that change a database: add and undo. add runs the engines
// of the full-screen program: the text file pre-checks, the note file check
// and the import, into one individual or into every one, and reports in
// lines of text what the screens show.

#include <signal.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_list.h"
#include "app/command_line.h"
#include "app/failure_message.h"
#include "app/recovery_notice.h"
#include "console/console.h"
#include "import/engine.h"
#include "import/import_job.h"
#include "import/import_plan.h"
#include "import/note_file_check.h"
#include "import/prechecks.h"
#include "import/text_reading.h"
#include "paf/code_page.h"
#include "paf/database.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/individual.h"
#include "paf/journal.h"
#include "paf/names.h"
#include "paf/notes.h"
#include "selection/candidate.h"
#include "selection/file_numbers.h"
#include "selection/name_search.h"

namespace app {

namespace {

const std::string kProgram = "textloom: ";

// What the recovery of an unfinished import or undo did, on one line of the
// errors, as the full-screen program says it.
void tellRecovery(std::ostream& err, const paf::Recovery& recovery) {
  std::string notice = recoveryNotice(recovery);
  if (notice.empty()) return;
  if (notice[0] >= 'A' && notice[0] <= 'Z') notice[0] = static_cast<char>(notice[0] - 'A' + 'a');
  err << kProgram << notice << "\n";
}

// A file that cannot be opened or read is a database or text file that
// cannot be read; everything else (damaged notes, a write that failed, the
// journal) leaves the import not done.
int exitStatusOf(const paf::Failure& f) {
  if (f.category() == paf::Category::Damaged) return kExitNotDone;
  switch (f.operation()) {
    case paf::Operation::Open:
    case paf::Operation::ReadRecord:
    case paf::Operation::ReadLine:
    case paf::Operation::FileLength:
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

volatile sig_atomic_t gStopSignal = 0;

// A signal asked the command to stop: thrown at a safe point, so that the
// run in progress is rolled back and those complete before it are kept.
struct Stopped {
  int signal;
};
void stopIfAsked() {
  if (int sig = gStopSignal) throw Stopped{sig};
}

std::string signalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "signal " + std::to_string(sig);
}

// The note file check, stopped between its transfers when asked.
class CheckReport : public importer::CheckEvents {
 public:
  void progress(int64_t, int64_t) override { stopIfAsked(); }
};

// What one run of the engine reports, kept for the lines that tell of it.
class RunReport : public importer::ImportEvents {
 public:
  explicit RunReport(bool keepLines) : keepLines_(keepLines) {}
  void lineRead(long) override { stopIfAsked(); }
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

// The individuals that --name finds.
struct Found {
  std::vector<paf::Rin> rins;
  std::string name;  // the names as they were searched for, printable
};

// The name as the search takes it: the surname compared in capitals (of its
// letters up to 127; a letter above is compared as typed), then the given
// names; control characters made visible.
std::string searchedName(const AddRequest& rq) {
  std::string surname = rq.lastName;
  for (char& ch : surname)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  std::string name = surname;
  if (!rq.firstName.empty()) name += ", " + rq.firstName;
  if (!rq.secondName.empty()) name += " " + rq.secondName;
  return visible(paf::codePage437ToUtf8(name));
}

Found findByName(paf::Database& db, const AddRequest& rq) {
  Found found;
  found.name = searchedName(rq);
  selection::NameKeys keys = selection::lookUpNames(db.names(), rq.lastName, rq.firstName);
  if (!keys.found) return found;
  const std::string secondKey = paf::foldName(rq.secondName);
  selection::scanNamed(
      db.individuals(), paf::readHighestRin(db.individuals()), keys,
      [&](paf::Rin rin, const paf::IndividualRecord& person) {
        // Given a second given name, it is compared as the
        // others are.
        if (!rq.secondName.empty() &&
            paf::foldName(paf::nameAtRecord(db.names(), paf::givenName2Record(person))) != secondKey)
          return true;
        found.rins.push_back(rin);
        return true;
      });
  return found;
}

// INDIV2.DAT present in the directory, as the full-screen program tests it;
// otherwise says why not.
bool databasePresent(const std::string& dir, const std::string& given, std::ostream& err) {
  std::string why = "INDIV2.DAT is missing or empty";
  try {
    if (paf::presenceTest(paf::databasePath(dir, paf::PafFile::Individuals))) return true;
  } catch (const paf::Failure& f) {
    why = failureMessage(f);
  }
  err << kProgram << "no PAF database in " << visible(given) << ": " << why << "\n";
  return false;
}

// A path given that this system's paths cannot stand for (paf::typedFormOf).
int pathError(std::ostream& err, const std::string& given) {
  return usageError(
      err, "a path holding a backslash or one of * ? \" < > | cannot be used: \"" + visible(given) + "\"");
}

class AddCommand {
 public:
  AddCommand(const AddRequest& rq, std::string dir, std::string text, std::ostream& out, std::ostream& err)
      : rq_(rq), dir_(std::move(dir)), text_(std::move(text)), out_(out), err_(err) {
    if (rq_.target == AddRequest::Target::Batch) std::swap(batch_, text_);
  }

  // What the command was doing, for a failure that names no file.
  const std::string& step() const { return step_; }

  int run() {
    step_ = "open the database in " + visible(rq_.dir);
    if (int status = testPresence(); status != kExitDone) return status;
    // Locked from the rollback of an unfinished import to the last
    // individual: alone to write, shared with other readers for a dry run,
    // which reads the database whole, as notescan does. A database that
    // another program is importing into is in use.
    job_ = std::make_unique<importer::ImportJob>(
        dir_, rq_.dryRun ? importer::ImportJob::Mode::DryRun : importer::ImportJob::Mode::Write);
    if (rq_.dryRun) {
      job_->lock();
      // A journal left by a process that died would be rolled back by any
      // run that writes; a dry run writes nothing and cannot show what the
      // database holds once that is done.
      if (paf::presenceTest(dir_ + std::string(paf::kJournalName))) {
        err_ << kProgram << visible(rq_.dir) << " holds an import that did not finish; textloom undoes it "
             << "when it next writes the database. Nothing was done.\n";
        return kExitNotDone;
      }
    } else {
      paf::Recovery recovery = job_->lock(true);
      tellRecovery(err_, recovery);
    }
    db_ = &job_->database();
    step_ = "read " + pathOnDisk(db_->path(paf::PafFile::Names));
    db_->names().loadWhole();
    const bool batch = rq_.target == AddRequest::Target::Batch;
    const std::string what = batch ? "the files of " + visible(rq_.batchList) : textName(text_);
    std::vector<Item> items;
    if (batch) {
      step_ = "check the list " + visible(rq_.batchList);
      if (int status = batchItems(items); status != kExitDone) return status;
    } else {
      step_ = "check " + textName(text_);
      if (int status = textWarnings(); status != kExitDone) return status;
      step_ = "find the individuals to add the text to";
      std::vector<paf::Rin> targets;
      if (int status = chooseTargets(targets); status != kExitDone) return status;
      for (paf::Rin rin : targets) items.push_back({rin, &text_, 0});
    }
    tally_.targets = static_cast<long>(items.size());
    step_ = "work out what " + what + " would add";
    std::vector<Item> runs;
    if (int status = planRuns(items, runs); status != kExitDone) return status;
    items = {};  // the runs are all that is needed from here on
    // Every target's notes already end with the text: nothing to write.
    if (runs.empty()) return importExitStatus(tally_);
    step_ = "add " + what + " to the notes";
    describe(runs);

    // The undo record covers the note file check too. An import that ends
    // part way keeps what the individuals before the end received, so its
    // record is kept as well.
    try {
      CheckReport check;
      job_->checkNotes(check);
      importInto(runs);
    } catch (const Stopped& stopped) {
      job_->abort();
      sayWhatLasted();
      err_ << kProgram << "stopped by " << signalName(stopped.signal) << ": " << whatLasted(runs) << "\n";
      return kExitNotDone;
    } catch (const paf::Failure& failure) {
      job_->abort();
      sayWhatLasted();
      // Done is done: individuals that received their text keep it, and
      // the exit status says the import was made in part.
      if (tally_.received == 0) throw;
      err_ << kProgram << failureMessage(failure) << "; " << whatLasted(runs) << "\n";
      return kExitPartly;
    }
    sayWhatLasted();
    return importExitStatus(tally_);
  }

 private:
  // One individual's part of the import: the text it receives, and for a
  // batch the line of the list that names both.
  struct Item {
    paf::Rin rin = 0;
    // The text file as the file layer takes it: text_, or a path of the
    // batch's lines (batchLines_, whose buffer moves with them). One string
    // for every individual of an import to all would be a copy each.
    const std::string* text = nullptr;
    int line = 0;
  };

  int testPresence() {
    if (!databasePresent(dir_, rq_.dir, err_)) return kExitUsage;
    const std::string& file = rq_.target == AddRequest::Target::Batch ? batch_ : text_;
    if (!paf::presenceTest(file)) {
      err_ << kProgram << textName(file) << " is missing or empty\n";
      return kExitUsage;
    }
    return kExitDone;
  }
  // The history's description of the import: the text files as given, the
  // one individual's name, the list of a batch.
  void describe(const std::vector<Item>& items) {
    importer::ImportJob::Description d;
    if (rq_.target == AddRequest::Target::Batch) {
      d.how = paf::ImportEntry::How::Batch;
      d.list = rq_.batchList;
      d.targets = static_cast<long>(items.size());
      for (const BatchLine& line : batchLines_) d.texts.push_back({line.path, line.file});
    } else {
      d.how = paf::ImportEntry::How::Add;
      d.texts.push_back({text_, rq_.textFile});
      if (items.size() == 1 && rq_.target != AddRequest::Target::All)
        d.targetName =
            paf::personNameText(db_->names(), paf::readIndividual(db_->individuals(), items[0].rin));
    }
    job_->describe(std::move(d));
  }

  // The individuals and text files of a batch, every line resolved and
  // every file checked before anything is written: a line that is neither
  // form, a RIN not in the database, a name found twice or not at all, an
  // individual named on two lines, a text file missing or one that warns
  // (without --yes) is listed with its line number, and nothing is written.
  int batchItems(std::vector<Item>& items) {
    BatchList list = readBatchList(rq_.batchList);
    std::vector<BatchProblem> problems = std::move(list.problems);
    bool warned = false;
    std::vector<int> lineOfRin;
    for (const BatchLine& line : list.lines) {
      auto problem = [&](std::string what) { problems.push_back({line.line, std::move(what)}); };
      paf::Rin rin = 0;
      if (line.rin > 0) {
        std::string why = rinProblem(line.rin);
        if (!why.empty()) {
          problem(why);
          continue;
        }
        rin = line.rin;
      } else {
        Found found = findByName(*db_, line.name);
        if (found.rins.size() != 1) {
          if (found.rins.empty()) {
            problem(found.name + " not found");
          } else {
            std::string rins;
            for (paf::Rin r : found.rins) rins += (rins.empty() ? "" : ", ") + std::to_string(r);
            problem(std::to_string(found.rins.size()) + " individuals are named " + found.name + " (RINs " +
                    rins + "); give one of them by its RIN");
          }
          continue;
        }
        rin = found.rins.front();
      }
      if (static_cast<size_t>(rin) >= lineOfRin.size()) lineOfRin.resize(static_cast<size_t>(rin) + 1, 0);
      if (int other = lineOfRin[static_cast<size_t>(rin)]; other != 0) {
        problem("RIN " + std::to_string(rin) + " is named on line " + std::to_string(other) +
                " too; give its texts in one file");
        continue;
      }
      lineOfRin[static_cast<size_t>(rin)] = line.line;
      // The text file's pre-checks, as for one file: a warning without
      // --yes, or bytes whose reading only --encoding gives, is a problem of
      // its line.
      try {
        if (!paf::presenceTest(line.path)) {
          problem(textName(line.path) + " is missing or empty");
          continue;
        }
        paf::LineReader text(line.path, paf::NameMatch::IgnoringCase, rq_.reading);
        const importer::TextCheck check = importer::checkText(text);
        std::vector<std::string> warnings = warningsOf(text, check);
        if (!warnings.empty()) warned = true;
        for (std::string& w : warnings) problem("warning: " + w);
        if (check.needsReading)
          problem(textName(line.path) + " holds " + std::to_string(check.notUtf8) +
                  (check.notUtf8 == 1 ? " byte above 127 that is" : " bytes above 127 that are") +
                  " not UTF-8; give --encoding to say how to read it");
        if (!warnings.empty() || check.needsReading) continue;
        tellDropped(text);
      } catch (const paf::Failure& f) {
        problem(failureMessage(f));
        continue;
      }
      items.push_back({rin, &line.path, line.line});
    }
    if (problems.empty() && items.empty()) {
      err_ << kProgram << visible(rq_.batchList) << " names no individual and no text file\n";
      return kExitNotDone;
    }
    if (!problems.empty()) {
      std::stable_sort(problems.begin(), problems.end(),
                       [](const BatchProblem& a, const BatchProblem& b) { return a.line < b.line; });
      for (const BatchProblem& p : problems)
        err_ << kProgram << visible(rq_.batchList) << ":" << p.line << ": " << p.what << "\n";
      err_ << kProgram << "nothing was written"
           << (warned && !rq_.yes ? "; give --yes to add files that warn all the same" : "") << ".\n";
      return kExitNotDone;
    }
    batchLines_ = std::move(list.lines);
    // Taken in the order of their RINs: one journal over RINs first to last.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.rin < b.rin; });
    return kExitDone;
  }

  // The warnings of the pre-checks: a file that is no plain text, the size
  // warning, the long-line notice; then the reading that a file needs whose
  // bytes above 127 are not UTF-8, which only --encoding gives; then the
  // characters the reading drops, told and passed.
  int textWarnings() {
    paf::LineReader text(text_, paf::NameMatch::IgnoringCase, rq_.reading);
    const importer::TextCheck check = importer::checkText(text);
    const std::vector<std::string> warnings = warningsOf(text, check);
    for (const std::string& w : warnings) err_ << kProgram << "warning: " << w << "\n";
    const bool warned = !warnings.empty();
    if (check.needsReading) {
      tellReadings(text, check);
      err_ << kProgram << "nothing was written; give --encoding to say how to read " << textName(text_)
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

  // The warnings of the pre-checks for `text` that --yes passes over.
  std::vector<std::string> warningsOf(paf::LineReader& text, const importer::TextCheck& check) {
    std::vector<std::string> warnings;
    if (rq_.yes) return warnings;
    const std::string name = textName(text.path());
    if (!check.notPlainText.empty())
      warnings.push_back(name + " is not a plain text file: its first bytes are those of " +
                         std::string(check.notPlainText) + ".");
    if (check.large)
      warnings.push_back(
          name + " is " + std::to_string(check.size) +
          " bytes long; with the lines already in an individual's notes, the input may stop at "
          "the limit of " +
          std::to_string(paf::kNoteLineLimit) + " note lines.");
    if (check.longLine) {
      const long longLines = countLongLines(text);
      warnings.push_back(name + " has " + std::to_string(longLines) + (longLines == 1 ? " line" : " lines") +
                         " longer than " + std::to_string(paf::kNoteLineWidth) +
                         " characters; PAF may not show them properly.");
    }
    return warnings;
  }

  // The first line with a byte that is not UTF-8 under each --encoding.
  void tellReadings(paf::LineReader& text, const importer::TextCheck& check) {
    const importer::ReadingSample sample = importer::readingSample(text);
    err_ << kProgram << textName(text.path()) << " holds " << check.notUtf8
         << (check.notUtf8 == 1 ? " byte above 127 that is" : " bytes above 127 that are")
         << " not UTF-8; its line " << sample.line << " would be stored as:\n"
         << "  --encoding cp437:  " << shown(sample.codePage437) << "\n"
         << (check.mostlyUtf8 ? "  --encoding utf-8:  " : "  --encoding cp1252: ")
         << shown(sample.windows1252) << "\n"
         << "  --encoding remove: " << shown(sample.removed) << "\n";
  }

  // The characters of a text read as Unicode that have no place in the notes.
  void tellDropped(paf::LineReader& text) {
    const importer::DroppedCharacters dropped = importer::droppedCharacters(text);
    if (dropped.count == 0) return;
    std::string first;
    for (char32_t ch : dropped.first) first += " " + importer::codePointText(ch);
    err_ << kProgram << textName(text.path()) << ": " << dropped.count
         << (dropped.count == 1 ? " character has" : " characters have")
         << " no place in PAF's notes and will be dropped (line " << dropped.firstLine << ":" << first
         << ")\n";
  }

  // A text file as the messages name it.
  static std::string textName(const std::string& path) { return visible(pathOnDisk(path)); }

  // The lines of the whole text longer than a note line.
  static long countLongLines(paf::LineReader& text) {
    text.rewind();
    long count = 0;
    while (!text.atEnd())
      if (text.skipLine() > paf::kNoteLineWidth) ++count;
    return count;
  }

  int chooseTargets(std::vector<paf::Rin>& targets) {
    const paf::Rin count = db_->individualCount();
    switch (rq_.target) {
      case AddRequest::Target::All:
        if (count < 1) {
          err_ << kProgram << "There are no individuals in " << visible(rq_.dir) << "\n";
          return kExitNotDone;
        }
        for (paf::Rin rin = 1; rin <= count; ++rin) targets.push_back(rin);
        return kExitDone;
      case AddRequest::Target::Rin: {
        std::string why = rinProblem(rq_.rin);
        if (!why.empty()) {
          err_ << kProgram << why << "\n";
          return kExitNotDone;
        }
        targets.push_back(rq_.rin);
        return kExitDone;
      }
      case AddRequest::Target::Batch:
        break;
      case AddRequest::Target::Name: {
        Found found = findByName(*db_, rq_);
        if (found.rins.empty()) {
          err_ << kProgram << found.name << " not found.\n";
          return kExitNotDone;
        }
        if (found.rins.size() > 1) {
          err_ << kProgram << found.rins.size() << " individuals are named " << found.name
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

  // Why `rin` cannot receive text, or nothing: as the selection screen has
  // it, no RIN above the header's count; and none whose record INDIV2.DAT
  // does not hold whole.
  std::string rinProblem(long rin) {
    const paf::Rin count = db_->individualCount();
    double highest = paf::readHighestRin(db_->individuals());
    if (static_cast<double>(rin) <= highest && rin <= count) return {};
    std::string why = "RIN " + std::to_string(rin) + " is not in " + visible(rq_.dir) + ": ";
    const std::string indiv = pathOnDisk(db_->path(paf::PafFile::Individuals));
    if (highest < 1) return why + "the header of " + indiv + " gives no individuals";
    if (count < 1) return why + indiv + " holds no individual records";
    std::ostringstream range;
    range << std::min<double>(highest, static_cast<double>(count));
    return why + "its RINs are 1 to " + range.str();
  }

  // Each as the candidate screen shows it: the RIN and names (row 4 from
  // column 10), the date line and the family line (rows 5 and 6 from column
  // 25).
  void listCandidates(const std::vector<paf::Rin>& rins) {
    namespace fn = selection::file_number;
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

  // The lines that tell of the individuals whose runs are on the disk.
  void sayWhatLasted() {
    size_t from = 0;
    for (const auto& [toErrors, end] : unsaidPieces_) {
      (toErrors ? err_ : out_) << std::string_view(unsaid_).substr(from, end - from);
      from = end;
    }
    unsaid_.clear();
    unsaidPieces_.clear();
    out_.flush();
  }

  // After an import that ended short: who kept the text, who is as before.
  std::string whatLasted(const std::vector<Item>& runs) const {
    std::vector<paf::Rin> targets;
    for (const Item& item : runs) targets.push_back(item.rin);
    std::string said;
    const auto firstOnes = std::span<const paf::Rin>(targets).first(done_);
    const auto others = std::span<const paf::Rin>(targets).subspan(done_);
    if (!firstOnes.empty()) said = rinsText(firstOnes) + " received the text (textloom undo takes it back)";
    if (!others.empty())
      said += (said.empty() ? "" : "; ") + rinsText(others) + (others.size() == 1 ? " is" : " are") +
              " as before";
    return said;
  }

  // "RIN 7", "RINs 12 to 30" for RINs one after another, "RINs 3, 7 and 12"
  // for a few others, "40 individuals from RIN 3 to RIN 412" for more.
  static std::string rinsText(std::span<const paf::Rin> rins) {
    if (rins.size() == 1) return "RIN " + std::to_string(rins.front());
    const bool inARow = rins.back() - rins.front() + 1 == static_cast<paf::Rin>(rins.size());
    if (inARow) return "RINs " + std::to_string(rins.front()) + " to " + std::to_string(rins.back());
    constexpr size_t kMostNamed = 8;
    if (rins.size() > kMostNamed)
      return std::to_string(rins.size()) + " individuals from RIN " + std::to_string(rins.front()) +
             " to RIN " + std::to_string(rins.back());
    std::string text = "RINs ";
    for (size_t i = 0; i < rins.size(); ++i)
      text += (i == 0 ? "" : i + 1 == rins.size() ? " and " : ", ") + std::to_string(rins[i]);
    return text;
  }

  // Before anything is written: the plan of the import, on the files as the
  // note file check will leave them. Damage in a chain the import would
  // write is a failure; notes that already end with the text are passed
  // over unless --again; an import that would not fit whole stops unless
  // --yes. `runs` are the targets to import.
  int planRuns(const std::vector<Item>& targets, std::vector<Item>& runs) {
    // One text a file, each read once.
    std::vector<importer::PlanText> texts;
    std::vector<std::string> paths;
    std::vector<importer::PlanTarget> planned;
    for (const Item& item : targets) {
      size_t index = static_cast<size_t>(std::find(paths.begin(), paths.end(), *item.text) - paths.begin());
      if (index == paths.size()) {
        paf::LineReader text(*item.text, paf::NameMatch::IgnoringCase, rq_.reading);
        texts.push_back(importer::readPlanText(text));
        paths.push_back(*item.text);
      }
      planned.push_back({item.rin, index});
    }
    // Read only: a NOTES2.DAT that is missing is not made by a refusal.
    const importer::ImportPlan plan = importer::planImportIn(dir_, texts, planned, {.noteFileCheck = true});
    if (auto damaged = importer::damageFailure(plan, db_->path(paf::PafFile::Notes))) throw *damaged;

    std::vector<bool> skipped(targets.size(), false);
    if (!rq_.again) {
      for (size_t i : plan.repeats) {
        skipped[i] = true;
        // As a target that received the whole text.
        ++tally_.whole;
        ++tally_.received;
        out_ << importer::repeatSkippedText(targets[i].rin, nameOf(targets[i].rin),
                                            texts[planned[i].text].addedLines)
             << "\n";
      }
    }
    const importer::ImportFit& fit = rq_.again ? plan.everyTarget : plan.skippingRepeats;
    if (fit.cutShort() && !rq_.yes) {
      for (const std::string& line :
           {importer::noteFileFullText(fit, plan.targets), importer::lineLimitText(fit, plan.targets)})
        if (!line.empty()) err_ << kProgram << line << "\n";
      err_ << kProgram << "nothing was written; give --yes to add the "
           << (paths.size() == 1 ? "file" : "files") << " all the same.\n";
      return kExitNotDone;
    }
    for (size_t i = 0; i < targets.size(); ++i)
      if (!skipped[i]) runs.push_back(targets[i]);
    return kExitDone;
  }

  // "SMITH, John", as the lines about an individual name it.
  std::string nameOf(paf::Rin rin) {
    const paf::IndividualRecord person = paf::readIndividual(db_->individuals(), rin);
    const std::string name = paf::personNameText(db_->names(), person);
    const std::string_view text(name.data(), name.find_last_not_of(' ') + 1);
    // Most names are plain ASCII, as printed.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }))
      return std::string(text);
    return withoutTrailingBlanks(shown(name));
  }

  void importInto(const std::vector<Item>& targets) {
    const bool toAll = rq_.target == AddRequest::Target::All;
    const bool batch = rq_.target == AddRequest::Target::Batch;
    // What is said of an individual is said once its run is on the disk.
    job_->onDurable([this] { sayWhatLasted(); });
    // As the full-screen import: each individual is a run of one job, and the
    // disk is flushed once per group of individuals.
    job_->begin(toAll   ? importer::ImportJob::Scope::AllIndividuals
                : batch ? importer::ImportJob::Scope::List
                        : importer::ImportJob::Scope::OneIndividual,
                targets.front().rin, targets.back().rin);
    std::unique_ptr<paf::LineReader> text;
    for (size_t i = 0; i < targets.size(); ++i) {
      const Item& item = targets[i];
      // Each individual gets its file from its start.
      if (!text || text->path() != *item.text)
        text = std::make_unique<paf::LineReader>(*item.text, paf::NameMatch::IgnoringCase, rq_.reading);
      else
        text->rewind();
      RunReport report(rq_.dryRun);
      importer::ImportResult result = job_->runOne(item.rin, *text, report);
      done_ = i + 1;
      tell(item.rin, *item.text, result, report);
      const bool last = i + 1 == targets.size() || result.end == importer::RunEnd::NoteFileFull;
      if (last) {
        job_->finish();
        break;
      }
      stopIfAsked();
    }
  }

  void tell(paf::Rin rin, const std::string& textPath, const importer::ImportResult& result,
            const RunReport& report) {
    std::string who = "RIN ";
    who += std::to_string(rin);
    who += ' ';
    who += nameOf(rin);
    const long taken = result.linesAdded();
    // The whole text, or part of it (the exit status). Notes that already
    // end with the text, once such a run is skipped, will count as whole.
    if (result.end == importer::RunEnd::EndOfText) ++tally_.whole;
    if (taken > 0) ++tally_.received;
    if (taken > 0) {
      std::string line;
      line.reserve(who.size() + 24 + report.stored().size());
      line += who;
      line += ": ";
      line += linesText(taken);
      line += " added\n";
      line += report.stored();
      keepUnsaid(false, line);
    }
    if (result.end == importer::RunEnd::LineLimit)
      keepUnsaid(true, kProgram + who + ": the notes reached the limit of " +
                           std::to_string(paf::kNoteLineLimit) + " lines; the rest of " + textName(textPath) +
                           " was not added\n");
    if (result.end == importer::RunEnd::NoteFileFull)
      keepUnsaid(true, kProgram + who + ": the note file " + pathOnDisk(db_->path(paf::PafFile::Notes)) +
                           " is full; the notes were cut short" +
                           (rq_.target == AddRequest::Target::All || rq_.target == AddRequest::Target::Batch
                                ? " and no further individual received text"
                                : "") +
                           "\n");
  }

  void keepUnsaid(bool toErrors, std::string_view line) {
    unsaid_ += line;
    if (!unsaidPieces_.empty() && unsaidPieces_.back().first == toErrors)
      unsaidPieces_.back().second = unsaid_.size();
    else
      unsaidPieces_.push_back({toErrors, unsaid_.size()});
  }

  const AddRequest& rq_;
  std::string dir_;    // the database directory, as the file layer takes it
  std::string text_;   // the text file, likewise
  std::string batch_;  // the list of a batch, likewise
  std::vector<BatchLine> batchLines_;
  std::ostream& out_;
  std::ostream& err_;
  std::unique_ptr<importer::ImportJob> job_;
  paf::Database* db_ = nullptr;  // the job's
  std::string step_;
  ImportTally tally_;
  size_t done_ = 0;  // targets whose runs are complete
  // Lines that tell of runs not yet known to be on the disk, one after the
  // other, in pieces that each go to the errors (true) or to the output and
  // end where the next begins.
  std::string unsaid_;
  std::vector<std::pair<bool, size_t>> unsaidPieces_;
};

}  // namespace

void requestStop(int signal) noexcept {
  if (!gStopSignal) gStopSignal = signal;
}
int stopRequested() noexcept { return gStopSignal; }

int addCommand(const AddRequest& request, std::ostream& out, std::ostream& err) {
  std::optional<std::string> dir = paf::typedFormOf(request.dir);
  const bool batch = request.target == AddRequest::Target::Batch;
  const std::string& file = batch ? request.batchList : request.textFile;
  std::optional<std::string> text = paf::typedFormOf(file);
  if (!dir || !text) return pathError(err, dir ? file : request.dir);
  AddCommand command(request, paf::databaseDir(*dir), *text, out, err);
  try {
    return command.run();
  } catch (const paf::Failure& f) {
    out.flush();
    err << kProgram << failureMessage(f) << "\n";
    return exitStatusOf(f);
  } catch (const std::bad_alloc&) {
    out.flush();
    err << kProgram << "not enough memory to " << command.step() << "\n";
    return kExitNotDone;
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
    tellRecovery(err, db.recovery());
    db.close();
    paf::UndoOutcome outcome = paf::undoLastImport(dir);
    switch (outcome.kind) {
      case paf::UndoOutcome::Kind::Undone:
        out << "The last import into " << visible(dirArgument) << " was undone.\n";
        return kExitDone;
      case paf::UndoOutcome::Kind::NothingToUndo:
        err << kProgram << "there is no import into " << visible(dirArgument) << " to undo.\n";
        return kExitNotDone;
      case paf::UndoOutcome::Kind::FileChanged:
        err << kProgram << outcome.file << " has changed since the last import into " << dirArgument
            << "; nothing was undone.\n";
        return kExitNotDone;
    }
    return kExitNotDone;
  } catch (const paf::Failure& f) {
    err << kProgram << failureMessage(f) << "\n";
    return exitStatusOf(f);
  } catch (const std::bad_alloc&) {
    err << kProgram << "not enough memory to undo the last import into " << visible(dirArgument) << "\n";
    return kExitNotDone;
  }
}

}  // namespace app
