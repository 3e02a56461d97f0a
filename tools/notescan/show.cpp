#include "tools/notescan/show.h"

#include <cstdio>

#include "paf/individual.h"
#include "paf/names.h"
#include "tools/notescan/note_text.h"

namespace notescan {

NotesReader::NotesReader(std::string_view dir) : db_(dir), walker_(db_.notes, ChainWalker::Sharing::Follow) {}

IndividualNotes NotesReader::read(int rin) {
  IndividualNotes n;
  n.rin = rin;
  paf::IndividualRecord person = paf::readIndividual(db_.indiv, rin);
  n.name = paf::personNameText(db_.names, person);
  n.hasNotes = person.noteLink() != 0;

  std::vector<uint8_t> text;
  ChainEnd end = walker_.walk(rin, person.noteLink(), [&](const ChainMember& m) {
    MemberText t = memberText(m);
    text.insert(text.end(), t.bytes.begin(), t.bytes.end());
  });
  n.lines = noteLines(text);

  const std::string from = end.from == 0 ? "the note link" : "note record " + std::to_string(end.from);
  switch (end.kind) {
    case ChainEnd::Kind::NoNotes:
    case ChainEnd::Kind::Complete:
    case ChainEnd::Kind::Shared:  // not reported by a walk that follows every chain
      break;
    case ChainEnd::Kind::BadLink:
      n.damage = from + " holds " + std::to_string(end.link) + ", not a note record number";
      break;
    case ChainEnd::Kind::Loop:
      n.damage = "the notes loop: " + from + " links back to note record " + std::to_string(end.record);
      break;
    case ChainEnd::Kind::BeyondEnd:
      n.damage = "note record " + std::to_string(end.record) + " lies beyond the end of NOTES2.DAT";
      break;
  }
  return n;
}

std::string printable(std::string_view line) {
  std::string out;
  for (char ch : line) {
    auto b = static_cast<unsigned char>(ch);
    if (b >= 32 && b < 127) {
      out += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out;
}

}  // namespace notescan
