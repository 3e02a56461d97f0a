// textloom: appends the lines of a text file to the notes of individuals in
// a PAF 2.x database.

#include <cstdio>
#include <exception>
#include <memory>

#include "app/session.h"
#include "console/ncurses_console.h"

int main() {
  std::unique_ptr<console::NcursesConsole> terminal;
  try {
    terminal = std::make_unique<console::NcursesConsole>();
  } catch (const console::TerminalUnavailable& e) {
    std::fprintf(stderr, "textloom: no terminal to draw on: %s\n", e.what());
    return 2;
  }
  try {
    app::Session session(*terminal);
    int code = app::runSession(session);
    terminal->finish();
    return code;
  } catch (const std::exception& e) {
    terminal->finish();
    std::fprintf(stderr, "textloom: %s\n", e.what());
    return 1;
  }
}
