#include "app/error_trap.h"

#include "console/console.h"

namespace app {

using console::Colour;
using console::hot;
using console::printAt;
using paf::Operation;

SessionState trapFailure(Session& s, const paf::Failure& failure) {
  console::Console& c = s.console;
  switch (failure.operation()) {
    case Operation::DatabasePresenceTest: {
      s.files.dropAll();
      console::errorBeep(c);
      printAt(c, {10, 25}, "Path ");
      console::print(c, s.v.DbDir, Colour::Bright);
      console::print(c, " not found", Colour::Grey);
      s.v.message = {{10, 25}, c.cursor()};
      return SessionState::DatabaseMissing;
    }
    case Operation::TextPresenceTest:
      console::errorBeep(c);
      printAt(c, {10, 18}, "Bad Text Filename please re-enter");
      s.v.message = {{10, 18}, c.cursor()};
      console::blankArea(c, s.v.textNameField, std::max(15, s.v.textNameFieldLength));
      console::blankArea(c, s.v.textDirField, std::max(20, s.v.textDirFieldLength));
      return SessionState::TextInput;
    case Operation::JunctionClose:
      s.files.dropAll();
      return SessionState::FinishedDecision;
    case Operation::LineFilter:
      console::errorBeep(c);
      printAt(c, {10, 15}, "Your file seems to not be an ASCII text file.");
      c.moveTo({12, 25});
      c.write("<");
      console::printHotKeyPrompt(c, {hot("R"), {">estart or <"}, hot("Q"), {">uit ?"}});
      return SessionState::RestartOrQuit;
    default:
      // Nothing is shown; the user chooses between a fresh start and quitting.
      return SessionState::RestartOrQuit;
  }
}

}  // namespace app
