#pragma once
// The note import on real files: a PAF database and a text file in a
// temporary directory (also the current directory, for REPEAT.$$$), and the
// real session state machine run from the import through the in-memory
// console.

#include <string>
#include <vector>

#include "app/session.h"
#include "console/memory_console.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace testing_support {

// A stored note line: the flag, the characters and a NUL; and note text
// joined from such lines.
Bytes L(uint8_t flag, const std::string& chars);
Bytes operator+(Bytes a, const Bytes& b);

// The in-memory console that keeps each screen as it stood just before it
// was cleared.
class ScreenKeepingConsole : public console::MemoryConsole {
 public:
  void clear() override;
  const std::vector<std::string>& cleared() const { return cleared_; }

 private:
  std::vector<std::string> cleared_;
};

struct ImportFixture {
  TempDir dir;
  ScopedCwd cwd{dir.path()};
  PafBuilder db;
  ScreenKeepingConsole console;
  app::Session session{console};
  DatabaseImage before;
  // The states run, joined by " > "; a failure that went to the error trap
  // shows as "trap"; a state that waited for a key the script did not hold is
  // marked with "?" and ends the trail.
  std::string trail;

  // The text file TEXT.TXT; lines are joined with CR LF after each.
  void textFile(const std::string& bytes);
  void textLines(const std::vector<std::string>& lines);
  // Writes the database now, so that a test can change the files before the
  // import; otherwise the import writes it.
  void writeDatabase();

  // The import into one individual, from the Import state, as the candidate
  // confirmation leaves it (LastKey "Y").
  void importInto(int rin);
  // The import to all individuals, from the all-individuals confirmation
  // answered with "y".
  void importToAll();

  DatabaseImage after() const { return DatabaseImage::of(dir.path()); }
  std::string faults(const std::vector<int>& rins) const { return importFaults(before, after(), rins); }
  std::string screen() const { return console.dump(); }

 private:
  void setPaths();
  void runFrom(app::SessionState state);
  bool written_ = false;
};

}  // namespace testing_support
