#pragma once
// A database in a temporary directory (the current directory of the test)
// and a session whose paths name it, ready to enter the selection screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selection/selection_screen.h"
#include "support/chosen_files.h"
#include "support/paf_builder.h"
#include "support/session_walk.h"
#include "support/temp_dir.h"

namespace testing_support {

// The selection's view of a session, as the session hands it over.
inline selection::Selection selectionOf(app::Session& s) {
  return {s.console, s.files, s.v.IndivPath, s.v.NamePath, s.v.MarrPath};
}

// An individual with these names (empty: no link) and no dates or family.
inline Person named(std::string surname, std::string given1 = "", std::string given2 = "", char sex = 'M') {
  Person p;
  p.surname = std::move(surname);
  p.given1 = std::move(given1);
  p.given2 = std::move(given2);
  p.sex = sex;
  return p;
}

// A screen row without its trailing blanks.
inline std::string trimmedRow(const console::MemoryConsole& c, int row) {
  std::string text = c.row(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class SelectionTest : public ::testing::Test {
 protected:
  SelectionTest() { usePaths(f.session); }

  // A session that has chosen the database in the current directory and the
  // text file notes.txt, as when the selection is entered.
  static void usePaths(app::Session& session) {
    chooseFiles(session.v, "", "", "notes.txt");
    session.v.NotesPath = "notes2.dat";
    session.trapArmed = true;
  }

  // Writes the database, types the lines and keys, and walks the session
  // from the selection until it reaches Import, Exit or waits for a key.
  Walk select(const std::vector<std::string>& lines, std::string_view keys = "") {
    db.write(dir.path());
    return selectIn(f, lines, keys);
  }
  // The same in another session, over the database as written.
  static Walk selectIn(Flow& flow, const std::vector<std::string>& lines, std::string_view keys = "") {
    for (const auto& l : lines) flow.console.line(l);
    flow.console.keys(keys);
    return walk(flow.session, app::SessionState::Selection, {app::SessionState::Import});
  }

  // Every text written at `at`, in order, joined by "|".
  std::string writtenAt(console::Position at) const { return writtenAt(f, at); }
  static std::string writtenAt(const Flow& flow, console::Position at) {
    std::string out;
    for (const auto& w : flow.console.written())
      if (w.at == at) out += (out.empty() ? "" : "|") + w.text;
    return out;
  }

  TempDir dir;
  ScopedCwd cwd{dir.path()};
  Flow f;
  PafBuilder db;
};

}  // namespace testing_support
