// textloom history and undo --list: the history of imports of a database,
// as paf/import_history.h keeps it, in lines of text.

#include <ctime>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/failure_message.h"
#include "paf/code_page.h"
#include "paf/database.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/import_history.h"
#include "paf/individual.h"
#include "paf/names.h"

namespace app {

namespace {

using Entry = paf::ImportEntry;

constexpr const char* kProgram = "textloom: ";
constexpr const char* kGap = "  ";
constexpr const char* kBelow = "    ";  // the lines --long adds

// Gives "?" when the time cannot be converted or does not fit the buffer. A date with a four-digit
// year takes 16 of the 32 characters.
std::string localTime(int64_t when) {
  const std::time_t t = static_cast<std::time_t>(when);
  std::tm tm{};
  char text[32];
  if (!::localtime_r(&t, &tm) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm) == 0) return "?";
  return text;
}

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Fills eight digits from the right, so a small value keeps its leading zeros: 0x1f gives
// "0000001f".
std::string hex8(uint32_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kHex[value & 0xF];
  return text;
}

// Several files are shown only as their number and the sum of their sizes; belowOf is where each
// of them is named.
std::string textsOf(const Entry& e) {
  if (e.texts.empty()) return "?";
  if (e.texts.size() == 1) {
    const paf::TextFileInfo& t = e.texts.front();
    return visible(t.name) + " (" + std::to_string(t.size) + " bytes, " + hex8(t.hash) + ")";
  }
  uint64_t bytes = 0;
  for (const paf::TextFileInfo& t : e.texts) bytes += t.size;
  return std::to_string(e.texts.size()) + " files (" + std::to_string(bytes) + " bytes)";
}

// The name of the one individual as the database gives it now, for an
// import whose front end did not read it: the full-screen program.
std::string nameNow(const std::string& dir, long rin) {
  try {
    paf::Database db(dir, paf::Database::Access::ReadOnly);
    // The RIN comes from the history and the database may hold fewer individuals now, so the range
    // is tested before the record is read. The empty result makes targetOf print the RIN alone.
    if (rin < 1 || rin > db.individualCount()) return {};
    return paf::personNameText(db.names(), paf::readIndividual(db.individuals(), rin));
  } catch (const paf::Failure&) {
    return {};  // in use, or not to be read: the RIN alone
  }
}

std::string targetOf(const Entry& e, const std::string& dir) {
  switch (e.target) {
    case Entry::Target::One: {
      // The name kept with the import goes first; the database is opened only for an entry without
      // one.
      std::string name = e.name.empty() ? nameNow(dir, e.rin) : e.name;
      // Cuts trailing blanks. For a name that is empty or all blanks, find_last_not_of gives npos,
      // and npos + 1 wraps to 0, so the whole name goes and the test below sees it as empty.
      name.erase(name.find_last_not_of(' ') + 1);
      return "RIN " + std::to_string(e.rin) +
             (name.empty() ? "" : " " + visible(paf::codePage437ToUtf8(name)));
    }
    case Entry::Target::List:
      return "a list of " + counted(e.targets, "individual", "individuals") +
             (e.list.empty() ? "" : " (" + visible(e.list) + ")");
    case Entry::Target::All:
      return "all " + counted(e.targets, "individual", "individuals");
    // There is no default label, so a compiler can warn when a new Target has no case here.
    case Entry::Target::Unknown:
      break;
  }
  return "?";
}

std::string whatOf(const Entry& e) {
  // Tested first, so the counts of an import that was only begun are not printed.
  if (e.state == Entry::State::Begun) return "did not finish";
  if (e.how == Entry::How::Unknown && e.target == Entry::Target::Unknown) return "?";
  return counted(e.received, "individual", "individuals") + " received " + counted(e.lines, "line", "lines");
}

// lineOf indexes these words with the numeric value of Entry::How, so their order and number must
// follow that enumeration; a new value without a word here would read past the end.
constexpr const char* kHowWords[] = {"?", "screen", "add", "batch"};

std::string lineOf(const paf::HistoryListing::Item& item, const std::string& dir) {
  const Entry& e = item.entry;
  // Undone is tested before undoable, so an import already undone is not offered for undoing. An
  // import that did not finish also gets one of these phrases after its "did not finish".
  const char* state = e.state == Entry::State::Undone ? "undone"
                      : item.undoable                 ? "can be undone"
                                                      : "can no longer be undone";
  return std::to_string(e.number) + kGap + localTime(e.when) + kGap + kHowWords[static_cast<size_t>(e.how)] +
         kGap + textsOf(e) + kGap + targetOf(e, dir) + kGap + whatOf(e) + kGap + state + "\n";
}

std::string belowOf(const Entry& e) {
  std::string text;
  for (const paf::TextFileInfo& t : e.texts)
    text += std::string(kBelow) + visible(t.name) + kGap + std::to_string(t.size) + " bytes" + kGap +
            hex8(t.hash) + "\n";
  // The line is left out for an entry that holds no RINs.
  if (!e.rins.empty()) text += std::string(kBelow) + "RINs " + paf::rinRanges(e.rins) + "\n";
  return text;
}

}  // namespace

// Serves both "history" and "undo --list", which sets undoableOnly. The listing goes to out and
// the messages to err, so the listing can be redirected alone.
int historyCommand(const std::string& dirArgument, bool withRins, bool undoableOnly, std::ostream& out,
                   std::ostream& err) {
  std::optional<std::string> typed = paf::typedFormOf(dirArgument);
  if (!typed)
    return usageError(err, "a path holding a backslash or one of * ? \" < > | cannot be used: \"" +
                               visible(dirArgument) + "\"");
  const std::string dir = paf::databaseDir(*typed);
  try {
    // Comes before the history is read, so a wrong directory is reported as such and not as a
    // database without imports.
    if (!paf::presenceTest(paf::databasePath(dir, paf::PafFile::Individuals))) {
      err << kProgram << "no PAF database in " << visible(dirArgument)
          << ": INDIV2.DAT is missing or empty\n";
      return kExitUsage;
    }
    const paf::HistoryListing listing = paf::listImportHistory(dir);
    // These two warnings do not stop the listing or change the exit status.
    for (const std::string& name : listing.keptAside)
      err << kProgram << "a damaged history of imports was kept aside as " << paf::kHistoryFolderName << "/"
          << visible(name) << "\n";
    if (listing.damaged)
      err << kProgram << "the history of imports in " << visible(dirArgument)
          << " is damaged; the imports are listed from their undo records\n";
    // Records whether a line was printed, not whether the history is empty: three imports that are
    // all undone print nothing under undoableOnly and still need the message below.
    bool any = false;
    for (const paf::HistoryListing::Item& item : listing.items) {
      if (undoableOnly && !item.undoable) continue;
      any = true;
      out << lineOf(item, dir);
      if (withRins) out << belowOf(item.entry);
    }
    if (!any)
      err << kProgram << (undoableOnly ? "there is no import into " : "no import into ")
          << visible(dirArgument) << (undoableOnly ? " to undo.\n" : " is recorded.\n");
    return kExitDone;
  } catch (const paf::Failure& f) {
    err << kProgram << failureMessage(f) << "\n";
    return kExitUsage;
  }
}

}  // namespace app
