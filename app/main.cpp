// textloom: appends the lines of a text file to the notes of individuals in
// a PAF 2.x database.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/failure_message.h"
#include "app/session.h"
#include "console/ncurses_console.h"
#include "paf/code_page.h"
#include "paf/journal.h"
#include "paf/undo.h"

#ifdef TEXTLOOM_CRASH_HOOKS
#include "paf/io_hooks.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
// ncurses keeps its terminal descriptions until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinfo\nleak:libncurses\n"; }
#endif

namespace {

// A signal that ends the program: undo an import in progress, give the
// terminal back, and end.
extern "C" void onTerminatingSignal(int sig) {
  // Back as the import found the files, with the undo record of the note
  // file check's tidying; or left to recovery once a run is complete.
  if (paf::rollbackActiveTransactionNow()) paf::settleUndoRecordNow();
  console::restoreTerminalNow();
  ::_exit(128 + sig);
}

// The command line stops at its next safe point, keeps every individual
// complete before it, says so, and then ends by the same signal. A second
// signal ends it at once; the journal is then recovered when the database is
// next opened.
extern "C" void onCommandLineSignal(int sig) {
  if (app::stopRequested()) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  app::requestStop(sig);
}

void installSignalHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A write beyond the file size limit (ulimit -f) fails as a write to a
  // full disk does, and is reported, rather than ending the program in the
  // middle of an import with the terminal left raw. A reader of the command
  // line's output that has gone (textloom add --all ... | head) does not end
  // an import either: it runs to its end and its undo record is written.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

#ifdef TEXTLOOM_CRASH_HOOKS
// Test build only: the process kills itself at the n-th record write
// (TEXTLOOM_CRASH_AT_WRITE=n), to prove that every crash point leaves the
// database before or after; TEXTLOOM_SIGNAL_AT_WRITE=n:sig sends the signal
// sig there instead, and TEXTLOOM_GROUP_SIZE sets the journal's group of
// individuals.
void installTestHooks() {
  static paf::IoHooks hooks;
  static std::unique_ptr<paf::ScopedIoHooks> installed;
  long at = 0;
  int sig = SIGKILL;
  if (const char* n = std::getenv("TEXTLOOM_CRASH_AT_WRITE")) at = std::atol(n);
  if (const char* n = std::getenv("TEXTLOOM_SIGNAL_AT_WRITE")) {
    at = std::atol(n);
    if (const char* colon = std::strchr(n, ':')) sig = std::atoi(colon + 1);
  }
  if (at > 0) {
    hooks.beforeWrite = [at, sig](int64_t count) {
      if (count == at) ::kill(::getpid(), sig);
    };
  }
  if (const char* n = std::getenv("TEXTLOOM_GROUP_SIZE")) hooks.individualsPerGroup = std::atoi(n);
  if (at > 0 || hooks.individualsPerGroup > 0) installed = std::make_unique<paf::ScopedIoHooks>(hooks);
}
#endif

// With arguments: the command line, no screen.
int commandLine(const std::vector<std::string>& args) {
  installSignalHandlers(onCommandLineSignal);
  int code = app::kExitNotDone;
  try {
    code = app::runCommandLine(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    paf::rollbackActiveTransactionNow();
    std::cerr << "textloom: not enough memory to go on; an import in progress was undone\n";
  } catch (const std::exception& e) {
    paf::rollbackActiveTransactionNow();
    std::cerr << "textloom: an unexpected failure ended the command; an import in progress was undone ("
              << e.what() << ")\n";
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "textloom: could not write the output\n";
    return app::kExitUsage;
  }
  if (int sig = app::stopRequested()) {
    // Ended by the signal, as a calling shell expects of any program.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  return code;
}

// Without arguments: the full-screen program.
int fullScreen() {
  std::unique_ptr<console::NcursesConsole> terminal;
  try {
    // PAF's names and notes are in code page 437.
    terminal = std::make_unique<console::NcursesConsole>(paf::codePage437ToUnicode);
  } catch (const console::TerminalUnavailable& e) {
    std::fprintf(stderr, "textloom: no terminal to draw on: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "textloom: %s\n", e.what());
    return 1;
  }
  installSignalHandlers(onTerminatingSignal);
  // The journal's log is written through a mapping of its file: a disk that
  // cannot read a page of it back raises SIGBUS, which ends the program as a
  // terminating signal does, the terminal given back; the journal is then
  // recovered when the database is next opened.
  struct sigaction fault {};
  fault.sa_handler = onTerminatingSignal;
  sigemptyset(&fault.sa_mask);
  ::sigaction(SIGBUS, &fault, nullptr);
  // What ends the program other than its own end: the import in progress is
  // undone, the terminal given back, and the reason told.
  auto ended = [&](const std::string& why) {
    paf::rollbackActiveTransactionNow();
    terminal->finish();
    std::fprintf(stderr, "textloom: %s\n", why.c_str());
    return 1;
  };
  try {
    app::Session session(*terminal);
    app::run(session);
    terminal->finish();
    return 0;
  } catch (const std::bad_alloc&) {
    return ended("not enough memory to go on; an import in progress was undone");
  } catch (const paf::Failure& f) {
    return ended(app::failureMessage(f));
  } catch (const std::exception& e) {
    return ended(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TEXTLOOM_CRASH_HOOKS
  installTestHooks();
#endif
  if (argc > 1) return commandLine(std::vector<std::string>(argv + 1, argv + argc));
  return fullScreen();
}
