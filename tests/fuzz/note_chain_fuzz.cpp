// The note-chain walk and the line count on an arbitrary NOTES2.DAT: the walk
// always ends, never names a record twice, and the count is bounded by the
// text it counted.

#include <cstdlib>
#include <set>

#include "fuzz_file.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/note_chain.h"
#include "paf/notes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int noteLink = static_cast<int16_t>(data[0] | (data[1] << 8));
  std::string path = fuzzing::asFile("notes2.dat", data + 2, size - 2);
  paf::RecordFile notes(path, paf::kNoteHalfSize, paf::RecordFile::Access::ReadOnly);
  long highest = paf::readHighestNoteRecord(notes);
  std::vector<int> chain;
  try {
    chain = paf::chainToExtend(notes, noteLink, highest).records;
  } catch (const paf::Failure& f) {
    if (f.category() != paf::Category::Damaged) std::abort();
    return 0;
  }
  std::set<int> seen(chain.begin(), chain.end());
  if (seen.size() != chain.size()) std::abort();
  paf::NoteLineCounter counter;
  size_t bytes = 0;
  for (int q : chain) {
    for (paf::Half h : {paf::Half::First, paf::Half::Second}) {
      paf::NoteHalf half = paf::readNoteHalf(notes, q, h);
      paf::tidyHalf(half, h);
      if (auto run = paf::findEndOfTextRun(half, h); run && half[*run + 1] != 0) std::abort();
      auto text = std::span<const uint8_t>(half).subspan(paf::textStartOf(h));
      counter.add(text);
      bytes += text.size();
    }
  }
  // At most two lines per byte of text (a 0x01 flag counts 2).
  if (counter.count() < 0 || static_cast<size_t>(counter.count()) > 2 * bytes + 2) std::abort();
  return 0;
}
