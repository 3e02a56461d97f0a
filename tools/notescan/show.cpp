/*
 * Turns one individual's stored name and note chain into raw bytes split into lines, and
 * separately makes such bytes printable on a terminal.
 */
#include "tools/notescan/show.h"

#include <cstdio>

#include "paf/code_page.h"
#include "paf/individual.h"
#include "paf/names.h"
#include "tools/notescan/note_text.h"

namespace notescan {

// Members initialise in declaration order, so db_ is open before the other two use it.
NotesReader::NotesReader(std::string_view dir)
    : db_(openDatabase(dir)),
      individuals_(static_cast<long>(db_->individualCount())),
      walker_(db_->notes()) {}

IndividualNotes NotesReader::read(int rin) {
  IndividualNotes n;
  n.rin = rin;
  paf::IndividualRecord person = paf::readIndividual(db_->individuals(), rin);
  n.name = paf::personNameText(db_->names(), person);
  n.hasNotes = person.noteLink() != 0;

  // Joined before splitting, so a line may span members; text gathered before a damaged link is
  // still returned.
  std::vector<uint8_t> text;
  paf::ChainEnd end = walker_.walk(person.noteLink(), [&](const paf::ChainMember& m) {
    MemberText t = memberText(m);
    text.insert(text.end(), t.bytes.begin(), t.bytes.end());
  });
  n.lines = noteLines(text);
  n.damage = paf::chainDamageText(end);
  return n;
}

std::string terminalText(std::string_view bytes) {
  std::string escaped;
  for (char ch : bytes) {
    // Where char is signed, byte 130 would otherwise compare as negative and be escaped.
    auto b = static_cast<unsigned char>(ch);
    if (b >= 32 && b != 127) {
      escaped += ch;
    } else {
      // Byte 10 becomes \x0A: four characters plus the terminator.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      escaped += buf;
    }
  }
  // The escapes are ASCII, which the code page keeps as it is.
  return paf::codePage437ToUtf8(escaped);
}

}  // namespace notescan
