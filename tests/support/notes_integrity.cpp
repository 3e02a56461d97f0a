/*
 * Reads chains and note text straight from the raw bytes of two database images and compares the
 * image before an import with the one after it. From the image before, importFaults works out
 * which bytes the import may touch, then names the first byte of each file that changed outside
 * them, along with faults in the chains and in the imported lines. A read past the end of a file
 * gives 0, so short or missing files need no check of their own. Loops in a chain are caught
 * during the walk and reported, so damaged files still give a result.
 */
#include "support/notes_integrity.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace testing_support {

namespace {

constexpr size_t kIndivRecord = 92;
constexpr size_t kNoteLinkAt = 90;
constexpr size_t kHalf = 128;
constexpr size_t kRecord = 256;
// Links are signed 16-bit numbers, so a chain without a repeat holds at most 32767 records; this
// limit lies above that.
constexpr int kLongestChain = 40000;

uint8_t byteAt(const Bytes& b, size_t i) { return i < b.size() ? b[i] : 0; }

// Low byte first and signed: the bytes FF FF read as -1, which importFaults reports as a bad link,
// not as record 65535.
int get16(const Bytes& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(byteAt(b, at) | (byteAt(b, at + 1) << 8)));
}

int nextOf(const Bytes& notes, int q) { return get16(notes, kRecord * static_cast<size_t>(q)); }

// The text bytes of note record q: 126 of its first half, 128 of its second.
Bytes textOf(const Bytes& notes, int q) {
  Bytes t;
  for (size_t i = 2; i < kRecord; ++i) t.push_back(byteAt(notes, kRecord * static_cast<size_t>(q) + i));
  return t;
}

// Where the first run of three NULs begins in the half at `start`, counting
// from `from`; kHalf when there is none.
size_t runIn(const Bytes& notes, size_t start, size_t from) {
  // The whole run must lie inside the half: the last start tried is 125, so two NULs at 126 and
  // 127 are no run.
  for (size_t k = from; k + 2 < kHalf; ++k)
    if (byteAt(notes, start + k) == 0 && byteAt(notes, start + k + 1) == 0 &&
        byteAt(notes, start + k + 2) == 0)
      return k;
  return kHalf;
}

// A chain walked with a guard against loops; empty for link 0.
std::vector<int> chainOf(const Bytes& notes, int link, bool* loops = nullptr) {
  std::vector<int> chain;
  std::set<int> seen;
  if (loops) *loops = false;
  // A negative link ends the walk just as 0 does, so a caller that cares has to look at the link
  // of the last record itself.
  for (int q = link; q > 0 && static_cast<int>(chain.size()) < kLongestChain; q = nextOf(notes, q)) {
    if (!seen.insert(q).second) {
      if (loops) *loops = true;
      break;
    }
    chain.push_back(q);
  }
  return chain;
}

// Record 0 is the header and a partial record at the end is dropped: 368 bytes are four records,
// so three individuals. An empty file gives -1, and a loop from RIN 1 then does nothing.
int wholeIndividuals(const Bytes& indiv) { return static_cast<int>(indiv.size() / kIndivRecord) - 1; }

// The text of a chain as it must survive an import, up to its last byte that
// is not NUL.
Bytes keptText(const Bytes& notes, const std::vector<int>& chain) {
  Bytes kept;
  for (size_t i = 0; i < chain.size(); ++i) {
    size_t at = kRecord * static_cast<size_t>(chain[i]);
    size_t firstEnd = runIn(notes, at, 2);
    size_t secondEnd = runIn(notes, at + kHalf, 0);
    // Every first half is tidied; of the second halves only the last one.
    if (i + 1 < chain.size()) secondEnd = kHalf;
    // Bytes from the run on are replaced by NULs, not left out, so that later text keeps its
    // position. A run at offset 50 gives 48 text bytes and 78 NULs for this half.
    for (size_t k = 2; k < kHalf; ++k) kept.push_back(k < firstEnd ? byteAt(notes, at + k) : 0);
    for (size_t k = 0; k < kHalf; ++k) kept.push_back(k < secondEnd ? byteAt(notes, at + kHalf + k) : 0);
  }
  while (!kept.empty() && kept.back() == 0) kept.pop_back();
  return kept;
}

}  // namespace

DatabaseImage DatabaseImage::of(const std::filesystem::path& dir) {
  DatabaseImage image;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name == "INDIV2.DAT") image.indiv = readFile(entry.path());
    if (name == "NOTES2.DAT") image.notes = readFile(entry.path());
  }
  return image;
}

long highestNoteRecordOf(const Bytes& notes) {
  long n = 0;
  for (size_t i = 1; i < 11; ++i) {
    uint8_t c = byteAt(notes, i);
    // Blanks are skipped wherever they stand and any other character ends the number, so "12" and
    // eight blanks give 12, and a field that starts with a NUL gives 0.
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

int noteLinkOf(const Bytes& indiv, int rin) {
  return get16(indiv, kIndivRecord * static_cast<size_t>(rin) + kNoteLinkAt);
}

std::string chainText(const Bytes& notes, int link) {
  if (link == 0) return "none";
  bool loops = false;
  std::vector<int> chain = chainOf(notes, link, &loops);
  std::string out;
  for (int q : chain) out += std::to_string(q) + "->";
  return out + (loops ? "loop" : "end");
}

Bytes noteTextOf(const Bytes& notes, int link) {
  Bytes text;
  for (int q : chainOf(notes, link)) {
    Bytes t = textOf(notes, q);
    text.insert(text.end(), t.begin(), t.end());
  }
  return text;
}

std::vector<std::string> noteLinesOf(const Bytes& notes, int link) {
  Bytes text = noteTextOf(notes, link);
  while (!text.empty() && text.back() == 0) text.pop_back();
  std::vector<std::string> lines;
  size_t i = 0;
  // Each pass starts on a flag byte. The bytes 01 'A' 00 00 'B' 00 give "", "A" and "B"; the last
  // line has lost its NUL above and ends with the text instead.
  while (i < text.size()) {
    if (text[i] == 1) lines.emplace_back();
    std::string line;
    for (++i; i < text.size() && text[i] != 0; ++i) line += static_cast<char>(text[i]);
    lines.push_back(line);
    ++i;  // the NUL
  }
  return lines;
}

std::string importFaults(const DatabaseImage& before, const DatabaseImage& after,
                         const std::vector<int>& importedRins) {
  std::ostringstream faults;
  std::set<int> imported(importedRins.begin(), importedRins.end());
  long highestBefore = highestNoteRecordOf(before.notes);
  long highestAfter = highestNoteRecordOf(after.notes);
  if (highestAfter < highestBefore)
    faults << "highestNoteRecord lowered from " << highestBefore << " to " << highestAfter << "\n";

  // INDIV2.DAT: only the noteLink of an imported individual without notes.
  std::set<size_t> mayChangeIndiv;
  // For RIN 2 the link is at bytes 274 and 275. An individual that had notes keeps its link, since
  // new text is added to the end of its chain.
  for (int rin : imported)
    if (noteLinkOf(before.indiv, rin) == 0)
      for (size_t k = 0; k < 2; ++k)
        mayChangeIndiv.insert(kIndivRecord * static_cast<size_t>(rin) + kNoteLinkAt + k);
  if (after.indiv.size() != before.indiv.size())
    faults << "INDIV2.DAT length changed from " << before.indiv.size() << " to " << after.indiv.size()
           << "\n";
  for (size_t i = 0; i < std::max(before.indiv.size(), after.indiv.size()); ++i)
    if (byteAt(before.indiv, i) != byteAt(after.indiv, i) && !mayChangeIndiv.count(i)) {
      faults << "INDIV2.DAT byte " << i << " (RIN " << i / kIndivRecord << ", offset " << i % kIndivRecord
             << ") changed\n";
      break;
    }

  // Chains: each ends, none shares a record, none lies above the header.
  std::map<int, int> owner;
  for (int rin = 1; rin <= wholeIndividuals(after.indiv); ++rin) {
    int link = noteLinkOf(after.indiv, rin);
    if (link < 0) faults << "RIN " << rin << " has noteLink " << link << "\n";
    bool loops = false;
    std::vector<int> chain = chainOf(after.notes, link, &loops);
    if (loops || chain.size() >= static_cast<size_t>(kLongestChain))
      faults << "the chain of RIN " << rin << " does not end: " << chainText(after.notes, link) << "\n";
    if (!chain.empty() && nextOf(after.notes, chain.back()) < 0)
      faults << "the chain of RIN " << rin << " ends in link " << nextOf(after.notes, chain.back()) << "\n";
    for (int q : chain) {
      if (q > highestAfter) faults << "RIN " << rin << " owns note record " << q << " above the header\n";
      // emplace leaves the first owner in place, so a record shared by RIN 2 and RIN 5 is reported
      // when RIN 5 is walked, and the message names both.
      auto [it, fresh] = owner.emplace(q, rin);
      if (!fresh && it->second != rin)
        faults << "note record " << q << " belongs to RIN " << it->second << " and RIN " << rin << "\n";
    }
  }

  // What the import may change in NOTES2.DAT.
  std::vector<bool> mayChange(std::max(before.notes.size(), after.notes.size()) + kRecord, false);
  auto allow = [&](size_t from, size_t to) {
    for (size_t i = from; i < to && i < mayChange.size(); ++i) mayChange[i] = true;
  };
  // Bytes 1 to 10 of the header hold the count; byte 0 and the bytes from 11 on must stay as they
  // were.
  allow(1, 11);
  // Records above the old count belonged to no one: with a count of 3, everything from byte 1024
  // on may change.
  allow(kRecord * static_cast<size_t>(highestBefore + 1), mayChange.size());
  for (int rin : imported) {
    std::vector<int> oldChain = chainOf(before.notes, noteLinkOf(before.indiv, rin));
    for (size_t i = 0; i < oldChain.size(); ++i) {
      size_t at = kRecord * static_cast<size_t>(oldChain[i]);
      // The last record may change whole, as it takes new text and a new link. An earlier one may
      // change only from the run of NULs to the end of its first half: with a run at offset 100,
      // record 3 may change in bytes 868 to 895.
      if (i + 1 == oldChain.size())
        allow(at, at + kRecord);
      else
        allow(at + runIn(before.notes, at, 2), at + kHalf);
    }

    // The imported chain: the old text, then well-formed lines.
    Bytes text = noteTextOf(after.notes, noteLinkOf(after.indiv, rin));
    Bytes kept = keptText(before.notes, oldChain);
    if (text.size() < kept.size() || !std::equal(kept.begin(), kept.end(), text.begin())) {
      faults << "RIN " << rin << " lost note text it held before\n";
      continue;
    }
    size_t i = kept.size();
    size_t textEnd = text.size();  // after the last byte that is not NUL
    while (textEnd > 0 && text[textEnd - 1] == 0) --textEnd;
    // The kept text has lost its trailing NULs, so the byte after it must be the NUL that ends the
    // last old line, and the first imported line starts one byte later. Without an old chain the
    // first line starts at byte 0.
    if (!oldChain.empty() && i < text.size()) {
      if (text[i] != 0) faults << "RIN " << rin << ": the old text is not ended by a NUL\n";
      ++i;
    }
    // Lines of a flag, characters 32 to 255 and a NUL, until only NULs follow
    // (above 127: code page 437, from UTF-8 text).
    std::string lineFault;
    // Stopping at textEnd keeps the NULs that fill the last record from being read as empty lines.
    // A fault ends the scan for this individual, because the start of the next line depends on
    // where this one ended.
    while (lineFault.empty() && i < textEnd) {
      size_t lineStart = i;
      if (text[i] != 0 && text[i] != 1) lineFault = "bad line flag " + std::to_string(text[i]);
      size_t chars = 0;
      // The scan may run past textEnd, since the NUL that closes the last line lies just there.
      // For 00 'A' 'B' 00 00, textEnd is 3 and the line ends at byte 3 with two characters.
      for (++i; lineFault.empty() && i < text.size() && text[i] != 0; ++i, ++chars)
        if (text[i] < 32) lineFault = "code " + std::to_string(text[i]) + " stored";
      if (lineFault.empty() && chars == 0) lineFault = "an empty line stored";
      if (lineFault.empty() && i >= text.size()) lineFault = "the last line has no NUL";
      if (!lineFault.empty())
        faults << "RIN " << rin << ": " << lineFault << " in the line at text byte " << lineStart << "\n";
      ++i;
    }
  }
  for (size_t i = 0; i < std::max(before.notes.size(), after.notes.size()); ++i)
    if (byteAt(before.notes, i) != byteAt(after.notes, i) && !mayChange[i]) {
      faults << "NOTES2.DAT byte " << i << " (note record " << i / kRecord << ", offset " << i % kRecord
             << ") changed\n";
      break;
    }

  // Every record written lies within the header count.
  for (size_t q = 1; q * kRecord < std::max(before.notes.size(), after.notes.size()); ++q) {
    size_t at = q * kRecord;
    // A record that the old file did not hold whole counts as written even if it is all NULs; a
    // comparison of bytes alone would miss it, as missing bytes read as 0.
    bool written = at + kRecord > before.notes.size() && at < after.notes.size();
    for (size_t k = 0; k < kRecord && !written; ++k)
      written = byteAt(before.notes, at + k) != byteAt(after.notes, at + k);
    if (written && static_cast<long>(q) > highestAfter)
      faults << "note record " << q << " written above highestNoteRecord " << highestAfter << "\n";
  }
  return faults.str();
}

}  // namespace testing_support
