#include "app/error_trap.h"

#include <cctype>
#include <cstring>

#include "app/failure_message.h"
#include "app/session_step.h"
#include "console/console.h"

namespace app {

using console::Colour;
using console::hot;
using console::printAt;
using paf::Operation;

namespace {

constexpr size_t kFailureLineWidth = 79;
// After the failure, what the keys of the wait do; R and Q bright.
constexpr std::string_view kKeysText = "  <R>estart or <Q>uit";

std::string fileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  std::string name = path.substr(cut == std::string::npos ? 0 : cut + 1);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name.empty() ? "A file" : name;
}

// The system's text for an errno, beginning in lower case as in the middle
// of a sentence.
std::string reasonOf(int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

// Shows the failure line on its row, in grey, with the keys of the wait
// after it, and leaves the cursor and the colour as they were, so that the
// wait that follows looks as it did.
void showFailureLine(console::Console& c, const paf::Failure& failure) {
  const console::Position cursor = c.cursor();
  const Colour colour = c.colour();
  console::blankArea(c, {kFailureRow, 1}, static_cast<int>(kFailureLineWidth));
  printAt(c, {kFailureRow, 1}, failureLine(failure), Colour::Grey);
  console::printHotKeyPrompt(c, {{"  <"}, hot("R"), {">estart or <"}, hot("Q"), {">uit"}});
  c.setColour(colour);
  c.moveTo(cursor);
}

// An error that has a message of its own: the beep, the message on row 10,
// and the restart-or-quit prompt below it.
SessionState showErrorAndRestartOrQuit(console::Console& c, std::string_view message) {
  console::errorBeep(c);
  printAt(c, {10, 15}, message);
  c.moveTo({12, 25});
  c.write("<");
  console::printHotKeyPrompt(c, {hot("R"), {">estart or <"}, hot("Q"), {">uit ?"}});
  return SessionState::RestartOrQuit;
}

// A lock that another program holds: the standby rows of the check or the
// import give way to the message.
SessionState showInUse(console::Console& c, std::string_view message) {
  for (int row = 10; row <= 13; ++row) console::blankArea(c, {row, 1}, console::kColumns);
  c.setColour(Colour::Grey);
  return showErrorAndRestartOrQuit(c, message);
}

}  // namespace

std::string failureLine(const paf::Failure& failure) {
  const std::string name = fileNameOf(failure.path());
  const Operation op = failure.operation();
  std::string why = failure.detail();
  // A damaged chain is told by where it breaks; its errno adds nothing.
  const bool damaged = failure.category() == paf::Category::Damaged;
  if (failure.error() != 0 && !damaged) why += (why.empty() ? "" : ": ") + reasonOf(failure.error());
  std::string line;
  if (damaged) {
    line = name;  // the detail says what is wrong with the notes
  } else if (const char* verb = op == Operation::Lock ? nullptr : pastOf(op)) {
    line = name + " could not be " + verb;
  } else if (why.empty()) {
    line = name + " failed";
  } else {
    line = failure.path().empty() ? "" : name;
  }
  if (!why.empty()) line += (line.empty() ? "" : ": ") + why;
  if (line.size() > kFailureLineWidth - kKeysText.size()) {
    // Cut after a whole word, and marked as cut.
    const size_t room = kFailureLineWidth - kKeysText.size() - 3;
    size_t cut = line.rfind(' ', room);
    line.resize(cut == std::string::npos || cut < room / 2 ? room : cut);
    line += "...";
  }
  return line;
}

SessionState trapFailure(Session& s, const paf::Failure& failure) {
  console::Console& c = s.console;
  // An import in progress ends here (what it did not checkpoint is undone),
  // so that no prompt of the trap keeps the database from other programs.
  s.endImport();
  switch (stepOf(failure)) {
    case SessionStep::DatabasePresenceTest: {
      s.files.dropAll();
      console::errorBeep(c);
      printAt(c, {10, 25}, "Path ");
      console::print(c, s.v.DbDir, Colour::Bright);
      console::print(c, " not found", Colour::Grey);
      s.v.message = {{10, 25}, c.cursor()};
      return SessionState::DatabaseMissing;
    }
    case SessionStep::TextPresenceTest:
      console::errorBeep(c);
      printAt(c, {10, 18}, "Bad Text Filename please re-enter");
      s.v.message = {{10, 18}, c.cursor()};
      console::blankArea(c, s.v.textNameField, std::max(15, s.v.textNameFieldLength));
      console::blankArea(c, s.v.textDirField, std::max(20, s.v.textDirFieldLength));
      return SessionState::TextInput;
    case SessionStep::JunctionClose:
      s.files.dropAll();
      return SessionState::FinishedDecision;
    case SessionStep::LineFilter:
      return showErrorAndRestartOrQuit(c, "Your file seems to not be an ASCII text file.");
    case SessionStep::CarryOverLock:
      // Another program imports to all from this current directory, whose
      // REPEAT.$$$ carries its settings: nothing was written.
      if (failure.category() == paf::Category::InUse)
        return showInUse(c, "The current directory is in use by another import.");
      break;
    case SessionStep::None:
      break;
  }
  if (failure.operation() == Operation::Lock && failure.category() == paf::Category::InUse) {
    // Another program checks or imports into the database, or reads it
    // whole: nothing was written.
    return showInUse(c, "Your PAF data is in use by another program.");
  }
  // The screen is left as it was; one line below it says what failed. The
  // user chooses between a fresh start and quitting.
  showFailureLine(c, failure);
  return SessionState::RestartOrQuit;
}

}  // namespace app
