#pragma once
// Reading an individual's name and notes as text, for `show` and `dump`.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paf/note_chain.h"
#include "tools/notescan/database.h"

namespace notescan {

struct IndividualNotes {
  int rin = 0;
  std::string name;                // as textloom's candidate screen shows it, bytes as stored
  std::vector<std::string> lines;  // one per note line, bytes as stored; "" for an empty line
  std::string damage;              // why the chain could not be followed to its end, or ""
  bool hasNotes = false;           // noteLink is not 0
};

class NotesReader {
 public:
  // Opens the database read-only; a directory that holds none raises
  // paf::Failure (see openDatabase).
  explicit NotesReader(std::string_view dir);

  long individuals() const { return individuals_; }
  // REQUIRES: 1 <= rin <= individuals(). Each call walks the chain on its
  // own, so notes that share records with another chain are read whole.
  IndividualNotes read(int rin);

 private:
  std::unique_ptr<paf::Database> db_;
  long individuals_;
  paf::ChainWalker walker_;
};

// Stored bytes (code page 437) as UTF-8 text for a terminal: bytes 128 to
// 255 as their code page 437 characters, other bytes outside 32 to 126 as
// \xNN.
std::string terminalText(std::string_view bytes);

}  // namespace notescan
