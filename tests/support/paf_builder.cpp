/*
 * Collects individuals, marriages, names and notes in memory and lays them out as the bytes of the
 * four database files. Names go into a binary tree whose node numbers become the links in the
 * individual records, and note text is cut into records chained by number. Record 0 of each file
 * is kept apart from the data, so record n starts at n times the record size. An individual must
 * be added before its notes, and nothing reaches the disk until write or writeWithout is called.
 */
#include "support/paf_builder.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {

namespace {

void put16(Bytes& b, size_t at, int v) {
  // The two casts keep the bit pattern of a negative value, so that a test can store a bad link:
  // -1 becomes FF FF.
  auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  b[at] = static_cast<uint8_t>(u & 0xFF);
  b[at + 1] = static_cast<uint8_t>(u >> 8);
}

std::string trimmed(const std::string& s) {
  std::string t = s;
  while (!t.empty() &&
         (static_cast<unsigned char>(t.back()) < 33 || static_cast<unsigned char>(t.back()) > 127))
    t.pop_back();
  return t;
}

// Every code above 90 drops by 32, not only the letters: 'a' (97) becomes 'A' (65), and '_' (95)
// becomes '?' (63). The tree is ordered by this form, so "brown" and "Brown" have equal keys.
std::string folded(const std::string& s) {
  std::string t = s;
  for (char& c : t)
    if (static_cast<unsigned char>(c) > 90) c = static_cast<char>(static_cast<unsigned char>(c) - 32);
  return t;
}

// Byte-wise unsigned comparison, a proper beginning first.
int compare(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

int PafBuilder::insertNode(const std::string& text) {
  int node = static_cast<int>(nodes_.size());
  // The node is added before the walk because `link` below refers into nodes_, and growing the
  // vector during the walk would leave that reference dangling.
  nodes_.push_back({text, 0, 0});
  std::string key = folded(trimmed(text));
  // The root stands for "NAME": later names go higher, the rest lower.
  int at = 1;
  bool higher = compare(key, "NAME") > 0;
  for (;;) {
    int& link = higher ? nodes_[static_cast<size_t>(at)].higher : nodes_[static_cast<size_t>(at)].lower;
    if (link == 0) {
      link = node;
      return node;
    }
    at = link;
    // Only a greater key goes higher; an equal one goes to the lower side, so a second node with
    // the same key ends up beneath the first.
    higher = compare(key, folded(trimmed(nodes_[static_cast<size_t>(at)].text))) > 0;
  }
}

int PafBuilder::name(const std::string& text) {
  // The lookup is by exact text: "Smith" twice gives one node, but "Smith" and "SMITH" give two.
  auto it = nodeOf_.find(text);
  if (it != nodeOf_.end()) return it->second;
  int node = insertNode(text);
  nodeOf_[text] = node;
  return node;
}

// nodeOf_ is not told of this node, so individuals do not link to it; they use the node that
// name() made for the text.
int PafBuilder::extraName(const std::string& text) { return insertNode(text); }

int PafBuilder::person(const Person& p) {
  Indiv i{p, 0};
  if (!p.surname.empty()) name(p.surname);
  if (!p.given1.empty()) name(p.given1);
  if (!p.given2.empty()) name(p.given2);
  people_.push_back(i);
  return static_cast<int>(people_.size());
}

int PafBuilder::marriage(int husbandRin, int wifeRin) {
  marriages_.push_back({husbandRin, wifeRin});
  return static_cast<int>(marriages_.size());
}

Bytes encodeNoteLines(const std::vector<std::string>& lines, bool firstFlagged) {
  Bytes out;
  bool blank = firstFlagged;
  for (const auto& line : lines) {
    // An empty line stores nothing but flags the next one, so several in a row count as one and
    // those at the end vanish. "A", "", "B" become 00 'A' 00 01 'B' 00.
    if (line.empty()) {
      blank = true;
      continue;
    }
    out.push_back(blank ? 0x01 : 0x00);
    out.insert(out.end(), line.begin(), line.end());
    out.push_back(0);
    blank = false;
  }
  return out;
}

int PafBuilder::rawNotes(int rin, const Bytes& text) {
  int first = static_cast<int>(highestNote_) + 1;
  size_t pos = 0;
  int q = first;
  // The loop runs once even for empty text, which gives the individual one record of NULs. A text
  // of 300 bytes from record 4 on puts 254 bytes and a link to 5 in record 4, then 46 bytes and
  // link 0 in record 5.
  do {
    Bytes rec(256, 0);
    size_t n = std::min<size_t>(254, text.size() - pos);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(pos), n, rec.begin() + 2);
    pos += n;
    put16(rec, 0, pos < text.size() ? q + 1 : 0);
    noteRecords_[q] = rec;
    highestNote_ = q;
    ++q;
  } while (pos < text.size());
  noteLink(rin, first);
  return first;
}

int PafBuilder::notes(int rin, const std::vector<std::string>& lines) {
  return rawNotes(rin, encodeNoteLines(lines));
}

void PafBuilder::noteRecord(int q, const Bytes& bytes256) {
  if (bytes256.size() != 256) throw std::invalid_argument("a note record is 256 bytes");
  // highestNote_ stays as it is, so a record placed above it is in the file but outside the
  // header's count.
  noteRecords_[q] = bytes256;
}

void PafBuilder::noteLink(int rin, int link) { people_.at(static_cast<size_t>(rin - 1)).noteLink = link; }

Bytes PafBuilder::indivBytes() const {
  Bytes b(92 * (people_.size() + 1), 0);
  // A test can set the header's count apart from the real number of individuals; the file's length
  // still follows the real number.
  std::string count = highestRinField_ ? *highestRinField_ : std::to_string(people_.size());
  count.resize(10, ' ');
  std::copy(count.begin(), count.end(), b.begin() + 1);
  auto link = [&](const std::string& n) { return n.empty() ? 0 : nodeOf_.at(n); };
  for (size_t i = 0; i < people_.size(); ++i) {
    const Indiv& in = people_[i];
    size_t at = 92 * (i + 1);
    put16(b, at + 0, link(in.p.surname));
    put16(b, at + 2, link(in.p.given1));
    put16(b, at + 4, link(in.p.given2));
    b[at + 10] = static_cast<uint8_t>(in.p.sex);
    std::copy(in.p.birth.begin(), in.p.birth.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 11));
    std::copy(in.p.christening.begin(), in.p.christening.end(),
              b.begin() + static_cast<std::ptrdiff_t>(at + 23));
    put16(b, at + 76, in.p.ownMarriage);
    put16(b, at + 78, in.p.parentsMarriage);
    put16(b, at + 90, in.noteLink);
    // Bytes the system does not interpret hold something, to catch a change.
    for (size_t k : {6u, 7u, 8u, 9u, 15u, 22u, 27u, 50u, 75u, 80u, 89u})
      b[at + k] = static_cast<uint8_t>(0xA0 + k);
  }
  return b;
}

Bytes PafBuilder::nameBytes() const {
  Bytes b(21 * nodes_.size(), 0);
  for (size_t n = 1; n < nodes_.size(); ++n) {
    size_t at = 21 * n;
    put16(b, at, nodes_[n].lower);
    std::string text = nodes_[n].text;
    // Padded with blanks or cut to 17 characters, the room between the lower link at offset 0 and
    // the higher link at offset 19.
    text.resize(17, ' ');
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 2));
    put16(b, at + 19, nodes_[n].higher);
  }
  return b;
}

Bytes PafBuilder::marrBytes() const {
  Bytes b(28 * (marriages_.size() + 1), 0);
  for (size_t m = 0; m < marriages_.size(); ++m) {
    size_t at = 28 * (m + 1);
    put16(b, at, marriages_[m].first);
    put16(b, at + 2, marriages_[m].second);
    for (size_t k = 4; k < 28; ++k) b[at + k] = static_cast<uint8_t>(0x40 + k);
  }
  return b;
}

Bytes PafBuilder::notesBytes() const {
  int last = 1;  // PAF keeps note record 1 in the file even when unused
  for (const auto& [q, rec] : noteRecords_) last = std::max(last, q);
  last = std::max<int>(last, static_cast<int>(highestNote_));
  // The file reaches the highest record placed or counted, whichever is greater; without any notes
  // it is 512 bytes, the header and record 1.
  Bytes b(256 * static_cast<size_t>(last + 1), 0);
  std::string count = std::to_string(highestNote_);
  count.resize(10, ' ');
  b[0] = 0x7E;  // header bytes the system does not interpret
  std::copy(count.begin(), count.end(), b.begin() + 1);
  for (size_t k = 11; k < 256; ++k) b[k] = static_cast<uint8_t>(k);
  for (const auto& [q, rec] : noteRecords_)
    std::copy(rec.begin(), rec.end(), b.begin() + 256 * static_cast<std::ptrdiff_t>(q));
  return b;
}

void PafBuilder::write(const std::filesystem::path& dir) const { writeWithout(dir, {}); }

// A file in `omit` is not written, but one already in the directory is not removed either.
void PafBuilder::writeWithout(const std::filesystem::path& dir, const std::vector<std::string>& omit) const {
  auto wanted = [&](const std::string& n) { return std::find(omit.begin(), omit.end(), n) == omit.end(); };
  if (wanted("INDIV2.DAT")) writeFile(dir / "INDIV2.DAT", indivBytes());
  if (wanted("NAME2.DAT")) writeFile(dir / "NAME2.DAT", nameBytes());
  if (wanted("MARR2.DAT")) writeFile(dir / "MARR2.DAT", marrBytes());
  if (wanted("NOTES2.DAT")) writeFile(dir / "NOTES2.DAT", notesBytes());
}

// Packs 12 bits of year, 5 of month, 5 of day and 2 of qualifier, high bits first, then one byte
// of yearOffset. 15 March 1850 with both extras 0 becomes 73 A1 BC 00.
Date pafDate(int year, int month, int day, int qualifier, int yearOffset) {
  Date d{};
  d[0] = static_cast<uint8_t>(year >> 4);
  d[1] = static_cast<uint8_t>(((year & 15) << 4) | ((month >> 1) & 15));
  d[2] = static_cast<uint8_t>(((month & 1) << 7) | ((day & 31) << 2) | (qualifier & 3));
  d[3] = static_cast<uint8_t>(yearOffset);
  return d;
}

}  // namespace testing_support
