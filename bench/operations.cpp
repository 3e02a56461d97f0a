/*
 * Runs single program operations in-process on a given session. The choose functions fill the path
 * fields of `s.v`, which the import and the search then work from, so they come first in both.
 * Those two also close the session's files before returning.
 */
#include "operations.h"

#include <fstream>
#include <stdexcept>

#include "app/import_run.h"
#include "console/memory_console.h"
#include "paf/database.h"
#include "selection/selection_screen.h"

namespace bench {

std::map<std::string, std::string> readManifest(const std::filesystem::path& data) {
  std::ifstream in(data / "manifest.txt");
  if (!in) throw std::runtime_error("no manifest in " + data.string() + ": run the generator first");
  std::map<std::string, std::string> m;
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Lines without '=' are
    // skipped, and a repeated key keeps its last value.
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return m;
}

std::string typedDir(const std::filesystem::path& dir) {
  // The trailing slash matters: chooseText appends the file name by plain concatenation.
  return std::filesystem::absolute(dir).string() + "/";
}

void chooseDatabase(app::Session& s, const std::filesystem::path& db) {
  s.v.DbDir = typedDir(db);
  s.v.IndivPath = paf::databasePath(s.v.DbDir, paf::PafFile::Individuals);
  s.v.NamePath = paf::databasePath(s.v.DbDir, paf::PafFile::Names);
  s.v.MarrPath = paf::databasePath(s.v.DbDir, paf::PafFile::Marriages);
}

void chooseText(app::Session& s, const std::filesystem::path& text) {
  // Made absolute first, because a bare file name has an empty parent path.
  s.v.TextDir = typedDir(std::filesystem::absolute(text).parent_path());
  s.v.TextName = text.filename().string();
  s.v.TextPath = s.v.TextDir + s.v.TextName;
}

void checkNotes(app::Session& s, const std::filesystem::path& db) {
  s.v.DbDir = typedDir(db);
  app::checkNoteFile(s);
}

void importInto(app::Session& s, const std::filesystem::path& db, const std::filesystem::path& text,
                int rin) {
  chooseDatabase(s, db);
  chooseText(s, text);
  s.v.TargetMode = "S";
  s.v.TargetRin = rin;
  app::runImport(s);
  s.files.closeAll();
}

bool searchName(app::Session& s, const std::filesystem::path& db, const std::string& lastName) {
  chooseDatabase(s, db);
  // Throws std::bad_cast when the session runs on another kind of console.
  auto& c = dynamic_cast<console::MemoryConsole&>(s.console);
  // All answers are queued beforehand, since nextKey throws once the script is empty.
  c.line("").line(lastName).line("").keys("Q");
  selection::runSelectionScreen({s.console, s.files, s.v.IndivPath, s.v.NamePath, s.v.MarrPath});
  s.files.closeAll();
  return c.row(10).find("not found.") != std::string::npos;
}

}  // namespace bench
