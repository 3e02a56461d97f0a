// Writes the benchmark databases and text files into one directory:
//
//   big/     30,000 individuals; a name tree of 5,000 surnames and 2,000 given
//            names inserted in shuffled order; half of the individuals have
//            notes of 1 to 6 records whose records lie scattered through a
//            NOTES2.DAT of 32,000 note records; some note ends are untidy.
//   fill/    30,000 individuals, half with notes, NOTES2.DAT of 17,000 note
//            records; every last record has room for the 5-line text, so an
//            import to all individuals ends at note record 32,000.
//   small/   6 individuals, RINs 2, 4 and 6 with notes: for system-call
//            traces and for the memory runs with every text size.
//   text/    lines5.txt, lines100.txt, lines700.txt (all below 20,000 bytes)
//            huge.txt (2,000,000 lines) and oneline.txt (one line of 8 MiB).
//   manifest.txt  key=value facts the benchmarks and bench/run.sh use.
//
// The output is the same on every run (fixed seed).
//
// Usage: textloom_bench_gen OUTDIR

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/paf_builder.h"

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::PafBuilder;
using testing_support::Person;

namespace {

constexpr int kIndividuals = 30000;
constexpr int kSurnames = 5000;
constexpr int kGivenNames = 2000;
constexpr size_t kRecordText = 254;  // text bytes of one note record

std::mt19937_64 rng(20240611);

size_t below(size_t n) { return static_cast<size_t>(rng() % n); }
size_t between(size_t lo, size_t hi) { return lo + below(hi - lo + 1); }

template <typename T>
void shuffle(std::vector<T>& v) {
  for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[below(i)]);
}

const std::vector<std::string> kSyllables = {
    "ba", "be", "bo", "bra", "ca",  "ce", "cho", "da", "de", "di", "do", "dre", "el", "fa",  "fe",
    "fi", "ga", "ge", "go",  "gra", "ha", "he",  "hi", "ho", "ja", "je", "jo",  "ka", "ke",  "ki",
    "la", "le", "li", "lo",  "lu",  "ma", "me",  "mi", "mo", "mu", "na", "ne",  "ni", "no",  "or",
    "pa", "pe", "pi", "po",  "ra",  "re", "ri",  "ro", "ru", "sa", "se", "si",  "so", "sta", "ta",
    "te", "ti", "to", "tri", "va",  "ve", "vi",  "wa", "we", "wi", "ya", "yo",  "za", "ze"};
const std::vector<std::string> kSurnameEnds = {"",    "son",  "man", "er",   "ley",
                                               "ton", "berg", "s",   "ford", "well"};
const std::vector<std::string> kGivenEnds = {"", "a", "o", "us", "ine", "ard", "el", "ie", "an"};
const std::vector<std::string> kWords = {
    "born",   "baptised", "married", "buried",  "parish", "register", "census", "farmer",  "widow",
    "church", "county",   "village", "records", "source", "witness",  "land",   "deed",    "will",
    "estate", "daughter", "son",     "of",      "the",    "in",       "at",     "and",     "with",
    "moved",  "to",       "from",    "lived",   "near",   "mill",     "school", "teacher", "letter"};

std::string capitalised(std::string s) {
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string makeName(size_t syllablesLo, size_t syllablesHi, const std::vector<std::string>& ends) {
  std::string s;
  for (size_t n = between(syllablesLo, syllablesHi); n > 0; --n) s += kSyllables[below(kSyllables.size())];
  s += ends[below(ends.size())];
  return capitalised(s.substr(0, 17));
}

// A line of words, between lo and hi characters long.
std::string textLine(size_t lo, size_t hi) {
  size_t target = between(lo, hi);
  std::string line = capitalised(kWords[below(kWords.size())]);
  while (line.size() < target) line += " " + kWords[below(kWords.size())];
  line.resize(target);
  if (line.back() == ' ') line.back() = '.';
  return line;
}

// Note text of more than minLength and at most maxLength bytes: lines of
// a flag, the characters and a NUL.
Bytes noteText(size_t minLength, size_t maxLength) {
  Bytes text;
  while (text.size() <= minLength) {
    size_t room = maxLength - text.size();
    if (room < 4) break;
    std::string line = textLine(std::min<size_t>(12, room - 2), std::min<size_t>(70, room - 2));
    text.push_back(below(10) == 0 ? 0x01 : 0x00);
    text.insert(text.end(), line.begin(), line.end());
    text.push_back(0);
  }
  return text;
}

void put16(Bytes& b, size_t at, int v) {
  auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  b[at] = static_cast<uint8_t>(u & 0xFF);
  b[at + 1] = static_cast<uint8_t>(u >> 8);
}

// Stores text as the chain of the given records and links rin to it. An
// untidy chain keeps leftover bytes after the end of its text, as an editor
// that shortened a note leaves them.
void storeChain(PafBuilder& b, int rin, const std::vector<int>& records, const Bytes& text, bool untidy) {
  size_t pos = 0;
  for (size_t j = 0; j < records.size(); ++j) {
    Bytes rec(256, 0);
    put16(rec, 0, j + 1 < records.size() ? records[j + 1] : 0);
    size_t n = std::min(kRecordText, text.size() - pos);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(pos), n, rec.begin() + 2);
    pos += n;
    if (untidy && j + 1 == records.size()) {
      size_t end = 2 + n;  // first byte after the text
      size_t half = end <= 128 ? 128 : 256;
      if (end + 3 < half) {  // a whole run of three NULs ends the text in its half
        for (size_t k = end + 3; k < std::min(half, end + 12); ++k) rec[k] = 'x';
        if (half == 128)
          for (size_t k = 140; k < 160; ++k) rec[k] = 'y';  // cleared with its first half
      }
    }
    b.noteRecord(records[j], rec);
  }
  if (pos != text.size()) throw std::logic_error("note text longer than its chain");
  b.noteLink(rin, records.front());
}

struct Names {
  std::vector<std::string> surnames;  // the first one is in the tree but used by nobody
  std::vector<std::string> given;
};

Names makeNames() {
  std::set<std::string> seen;
  Names n;
  while (n.surnames.size() < kSurnames) {
    std::string s = makeName(2, 3, kSurnameEnds);
    if (seen.insert(s).second) n.surnames.push_back(s);
  }
  while (n.given.size() < kGivenNames) {
    std::string s = makeName(1, 3, kGivenEnds);
    if (s.size() > 2 && seen.insert(s).second) n.given.push_back(s);
  }
  return n;
}

// The individuals and the name tree, names inserted in shuffled order.
PafBuilder peopleOf(const Names& names, int count) {
  PafBuilder b;
  std::vector<std::string> all = names.surnames;
  all.insert(all.end(), names.given.begin(), names.given.end());
  shuffle(all);
  for (const auto& s : all) b.name(s);
  for (int i = 0; i < count; ++i) {
    Person p;
    p.surname = names.surnames[1 + below(names.surnames.size() - 1)];
    p.given1 = names.given[below(names.given.size())];
    if (below(2)) p.given2 = names.given[below(names.given.size())];
    p.sex = below(2) ? 'M' : 'F';
    p.birth = testing_support::pafDate(static_cast<int>(between(1700, 1950)),
                                       static_cast<int>(between(1, 12)), static_cast<int>(between(1, 28)));
    b.person(p);
  }
  return b;
}

// Half of the RINs 1..count, in random order.
std::vector<int> halfOfRins(int count) {
  std::vector<int> rins(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) rins[static_cast<size_t>(i)] = i + 1;
  shuffle(rins);
  rins.resize(static_cast<size_t>(count / 2));
  return rins;
}

// Note record numbers 1..highest in random order: chains take them in turn.
std::vector<int> scatteredRecords(int highest) {
  std::vector<int> v(static_cast<size_t>(highest));
  for (int q = 1; q <= highest; ++q) v[static_cast<size_t>(q - 1)] = q;
  shuffle(v);
  return v;
}

// Chain lengths of 1 to 6 records that add up to exactly `total`.
std::vector<int> chainLengths(size_t chains, int total) {
  const int weights[] = {40, 30, 15, 8, 4, 3};  // per cent for 1..6 records
  std::vector<int> len(chains);
  int sum = 0;
  for (auto& l : len) {
    int r = static_cast<int>(below(100)), k = 0;
    while (r >= weights[k]) r -= weights[k++];
    l = k + 1;
    sum += l;
  }
  while (sum != total) {
    int& l = len[below(chains)];
    if (sum < total && l < 6)
      ++l, ++sum;
    else if (sum > total && l > 1)
      --l, --sum;
  }
  return len;
}

void writeText(const fs::path& file, size_t lines, size_t lo, size_t hi) {
  std::ofstream out(file, std::ios::binary);
  for (size_t i = 0; i < lines; ++i) out << textLine(lo, hi) << "\r\n";
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  fs::path out = argv[1];
  for (const char* sub : {"big", "fill", "small", "text"}) fs::create_directories(out / sub);
  std::map<std::string, std::string> manifest;
  Names names = makeNames();
  manifest["unused_surname"] = names.surnames[0];
  manifest["individuals"] = std::to_string(kIndividuals);

  {  // big: 32,000 note records in chains of 1 to 6
    PafBuilder b = peopleOf(names, kIndividuals);
    const int highest = 32000;
    std::vector<int> rins = halfOfRins(kIndividuals);
    std::vector<int> lengths = chainLengths(rins.size(), highest);
    std::vector<int> pool = scatteredRecords(highest);
    size_t next = 0;
    int sixChain = 0;
    for (size_t i = 0; i < rins.size(); ++i) {
      size_t k = static_cast<size_t>(lengths[i]);
      std::vector<int> records(pool.begin() + static_cast<std::ptrdiff_t>(next),
                               pool.begin() + static_cast<std::ptrdiff_t>(next + k));
      next += k;
      storeChain(b, rins[i], records, noteText((k - 1) * kRecordText, k * kRecordText), i % 8 == 0);
      if (k == 6 && (sixChain == 0 || rins[i] < sixChain)) sixChain = rins[i];
    }
    b.highestNoteRecord(highest);
    b.write(out / "big");
    std::vector<int> noted = rins;
    std::sort(noted.begin(), noted.end());
    int without = 1;
    while (std::binary_search(noted.begin(), noted.end(), without)) ++without;
    manifest["big_rin_without_notes"] = std::to_string(without);
    manifest["big_highest_note_record"] = std::to_string(highest);
    manifest["big_six_record_rin"] = std::to_string(sixChain);
  }
  {  // fill: 13,000 chains of one record and 2,000 of two; short last texts
    PafBuilder b = peopleOf(names, kIndividuals);
    const int highest = 17000;
    std::vector<int> rins = halfOfRins(kIndividuals);
    std::vector<int> pool = scatteredRecords(highest);
    size_t next = 0;
    for (size_t i = 0; i < rins.size(); ++i) {
      size_t k = i < 2000 ? 2 : 1;
      std::vector<int> records(pool.begin() + static_cast<std::ptrdiff_t>(next),
                               pool.begin() + static_cast<std::ptrdiff_t>(next + k));
      next += k;
      storeChain(b, rins[i], records, noteText((k - 1) * kRecordText + 20, (k - 1) * kRecordText + 80),
                 false);
    }
    b.highestNoteRecord(highest);
    b.write(out / "fill");
    manifest["fill_highest_note_record"] = std::to_string(highest);
  }
  {  // small: RINs 2, 4, 6 with chains of 1, 3 and 2 records
    PafBuilder b = peopleOf(names, 6);
    std::vector<int> pool = {3, 1, 5, 2, 6, 4};
    storeChain(b, 2, {pool[0]}, noteText(100, kRecordText), false);
    storeChain(b, 4, {pool[1], pool[2], pool[3]}, noteText(2 * kRecordText, 3 * kRecordText), true);
    storeChain(b, 6, {pool[4], pool[5]}, noteText(kRecordText, 2 * kRecordText), false);
    b.highestNoteRecord(6);
    b.write(out / "small");
  }
  writeText(out / "text" / "lines5.txt", 5, 20, 30);
  writeText(out / "text" / "lines100.txt", 100, 12, 28);
  writeText(out / "text" / "lines700.txt", 700, 12, 28);
  writeText(out / "text" / "huge.txt", 2000000, 12, 40);
  {  // one line of 8 MiB without a line end: not a plain text file
    std::ofstream line(out / "text" / "oneline.txt", std::ios::binary);
    for (int i = 0; i < 8 * 1024 * 1024 / 32; ++i) line << "abcdefghijklmnopqrstuvwxyz 01234";
  }

  std::ofstream m(out / "manifest.txt");
  for (const auto& [k, v] : manifest) m << k << "=" << v << "\n";
  return m ? 0 : 1;
}
