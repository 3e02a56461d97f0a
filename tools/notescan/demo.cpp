/*
 * Builds a small, consistent set of PAF files from tables held in the code. writeDemoDatabase
 * first makes sure that none of its targets is in the way, then writes the files in the order in
 * which their links become known: note chains give the individuals their note links, and the
 * individuals' names fill the name tree, which is written after them. RINs and marriage
 * identifiers are positions in the tables, so the order of the entries is part of the data. The
 * text is fixed, so each run produces the same contents.
 */
#include "tools/notescan/demo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "paf/coding.h"
#include "paf/date.h"
#include "paf/file_access.h"
#include "paf/individual.h"
#include "paf/marriage.h"
#include "paf/names.h"
#include "paf/notes.h"
#include "tools/notescan/database.h"

namespace notescan {

namespace {

using Access = paf::RecordFile::Access;
using Date = std::array<uint8_t, paf::kPafDateSize>;

constexpr int kBefore = paf::kDateBefore;
constexpr int kAbout = paf::kDateAbout;
constexpr int kExact = paf::kDateExact;

// A month or day of 0 stands for a part that is not known, as in (1838, 0, 0, kAbout). A person
// without a date has {} in the table instead, which is all zero bytes and does not pass through
// here.
Date pafDate(int year, int month, int day, int qualifier = kExact, int yearOffset = 0) {
  return paf::encodePafDate(year, month, day, qualifier, yearOffset).bytes;
}

struct DemoPerson {
  const char* surname;
  const char* given1;
  const char* given2;  // "" for none
  char sex;
  Date birth;
  Date christening;
  int ownMarriage;      // marriage identifier, 0 for none
  int parentsMarriage;  // marriage identifier, 0 for none
};

// Three generations: two couples, the children of both, and the
// grandchildren. RIN = position + 1.
const std::vector<DemoPerson>& people() {
  // Marriages are recorded from both sides, here and in marriages(), and the two must agree. John
  // Thomas is RIN 5 and Margaret RIN 7; both have 3 as their own marriage, and the third pair
  // there is {5, 7}. Their four children have 3 as their parents' marriage. Inserting a person in
  // the middle shifts the later RINs, and with them the pairs and the note links set in
  // writeDemoDatabase.
  static const std::vector<DemoPerson> list = {
      {"Hargreaves", "Thomas", "Edward", 'M', pafDate(1842, 3, 12), {}, 1, 0},
      {"Whitaker", "Mary", "Ann", 'F', {}, pafDate(1845, 6, 3), 1, 0},
      {"Jenkins", "William", "", 'M', pafDate(1838, 0, 0, kAbout), {}, 2, 0},
      {"Price", "Elizabeth", "Jane", 'F', pafDate(1841, 1, 5), {}, 2, 0},
      {"Hargreaves", "John", "Thomas", 'M', pafDate(1866, 2, 2), {}, 3, 1},
      {"Hargreaves", "Sarah", "Ellen", 'F', pafDate(1869, 8, 14), {}, 0, 1},
      {"Jenkins", "Margaret", "", 'F', pafDate(1867, 11, 30), {}, 3, 2},
      {"Jenkins", "David", "Owen", 'M', pafDate(1872, 3, 0, kBefore), {}, 0, 2},
      {"Hargreaves", "Arthur", "William", 'M', pafDate(1890, 7, 7), {}, 0, 3},
      {"Hargreaves", "Edith", "Mary", 'F', pafDate(1892, 9, 21), {}, 0, 3},
      {"Hargreaves", "Harold", "", 'M', pafDate(1895, 1, 3), {}, 0, 3},
      {"Hargreaves", "Florence", "", 'F', {}, pafDate(1898, 4, 16), 0, 3},
  };
  return list;
}

// Husband and wife RINs; identifier = position + 1.
const std::vector<std::pair<int, int>>& marriages() {
  static const std::vector<std::pair<int, int>> list = {{1, 2}, {3, 4}, {5, 7}};
  return list;
}

// An empty string is an empty line of the notes; encodeLines stores it as a flag on the line after
// it.
const std::vector<std::string> kThomasNotes = {
    "Thomas Edward Hargreaves was born at Low Moor, near Bradford, Yorkshire,",
    "the eldest son of a wool comber. Apprenticed to a wheelwright in 1856.",
    "Married Mary Ann Whitaker at St Peter's, Bradford, on 14 May 1864.",
    "",
    "1871 census: wheelwright, 12 Mill Lane, Low Moor, with his wife Mary Ann",
    "and the children John Thomas and Sarah Ellen.",
    "1881 census: master wheelwright employing two men and a boy.",
    "",
    "A member of the Low Moor Mechanics' Institute, and its treasurer from",
    "1879 until his death.",
    "Died 2 November 1903 at Low Moor; buried at Wibsey Chapel.",
    "Source: the family bible, now kept by Edith Mary Hargreaves.",
};

const std::vector<std::string> kMaryAnnNotes = {
    "Christened at Wibsey Chapel; no record of her birth has been found.",
    "Known in the family as Polly.",
};

const std::vector<std::string> kJohnThomasNotes = {
    "John Thomas Hargreaves followed his father into the wheelwright's trade.",
    "Married Margaret Jenkins, daughter of William Jenkins of Wibsey, in 1889.",
    "",
    "Moved to Shipley about 1893, where he kept a cart and carriage works.",
    "1901 census: coach builder, 4 Saltaire Road, Shipley.",
    "Sources: Shipley trade directory, 1897; letters among the family papers.",
};

const std::vector<std::string> kArthurNotes = {
    "Served with the West Yorkshire Regiment, 1914 to 1918.",
    "Came home to Shipley and took over the works from his father in 1921.",
};

// William Jenkins' weather diary, one line a day, just short of the limit
// on note lines: a first line and a day for each of the others.
std::vector<std::string> weatherDiary(long lines) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Weather by season: winter (Nov to Feb), summer (May to Aug), and the months between.
  static const char* const kWeather[3][6] = {
      {"hard frost", "snow showers", "sleet, bitter cold", "overcast", "fog till noon", "rain all day"},
      {"fine and warm", "hot and close", "thunder at evening", "showers", "bright sunshine", "fair and dry"},
      {"showers", "fair and dry", "gales", "drizzle", "sunny spells", "overcast"},
  };
  static const char* const kWinds[] = {"W", "SW", "NW", "N", "E", "S", "NE", "SE"};
  std::vector<std::string> diary = {"Weather diary kept by William Jenkins at Wibsey, from 1 January 1880."};
  int year = 1880, month = 0, day = 1;
  for (long n = 1; n < lines; ++n) {
    // Months count from 0 here: 10, 11, 0 and 1 are November to February, 4 to 7 are May to
    // August.
    int season = (month >= 10 || month <= 1) ? 0 : (month >= 4 && month <= 7) ? 1 : 2;
    // The remainders vary the weather and wind without random numbers, so the diary comes out the
    // same each time. Day 1 has (7 + 0) % 6 = 1 and (3 + 0) % 8 = 3, which gives "1 Jan 1880: snow
    // showers, wind N." The terms n / 5 and n / 7 shift the pattern now and then so that it does
    // not simply cycle.
    diary.push_back(std::to_string(day) + " " + kMonths[month] + " " + std::to_string(year) + ": " +
                    kWeather[season][(n * 7 + n / 5) % 6] + ", wind " + kWinds[(n * 3 + n / 7) % 8] + ".");
    // The plain four-year rule is enough for 1880 and 1881, the years that the 700 lines reach.
    int length = month == 1                                                ? (year % 4 == 0 ? 29 : 28)
                 : (month == 3 || month == 5 || month == 8 || month == 10) ? 30
                                                                           : 31;
    if (++day > length) {
      day = 1;
      if (++month == 12) {
        month = 0;
        ++year;
      }
    }
  }
  return diary;
}

// The note text of lines: each a flag, its characters and a NUL; a run of
// empty lines becomes the 0x01 flag of the line after it.
std::vector<uint8_t> encodeLines(const std::vector<std::string>& lines) {
  // The lines "a", "", "b" become six bytes: plain flag, a, NUL, empty-line flag, b, NUL. Several
  // empty lines in a row leave the same single flag as one, and empty lines at the very end leave
  // nothing, as no line follows to carry the flag.
  std::vector<uint8_t> text;
  bool emptyBefore = false;
  for (const std::string& line : lines) {
    if (line.empty()) {
      emptyBefore = true;
      continue;
    }
    text.push_back(emptyBefore ? paf::kEmptyLineBeforeFlag : paf::kPlainLineFlag);
    text.insert(text.end(), line.begin(), line.end());
    text.push_back(0);
    emptyBefore = false;
  }
  return text;
}

// The header count at offset 1 of record 1, as PAF's headers hold it.
template <size_t N>
void putCount(std::array<uint8_t, N>& header, long count) {
  // Byte 0 of the header is not touched; the field takes bytes 1 to 10.
  paf::writeDecimalField(std::span<uint8_t>(&header[1], 10), count);
}

// Lays chains of note records out one after the other.
class NoteFileWriter {
 public:
  explicit NoteFileWriter(paf::RecordFile& notes) : notes_(notes) {
    // Note record 0 is the header; record 1 stays empty, as PAF keeps it.
    writeRecord(1, 0, {});
  }

  // Writes the lines as a new chain and returns its first note record.
  int addChain(const std::vector<std::string>& lines) {
    // The text is cut every kPerRecord bytes without regard to line ends, so a line may run on
    // into the next record. A first chain of two full pieces and 10 bytes more takes records 2, 3
    // and 4, linked 2 to 3 and 3 to 4, with 0 in record 4. The lines must hold some text: for an
    // empty text no record is written, and the number returned would belong to the next chain.
    std::vector<uint8_t> text = encodeLines(lines);
    constexpr size_t kPerRecord = paf::kNoteRecordSize - paf::kFirstHalfTextOffset;
    int first = next_;
    for (size_t at = 0; at < text.size(); at += kPerRecord) {
      size_t n = std::min(kPerRecord, text.size() - at);
      // A text that fills its last record exactly ends there, with link 0 and no empty record
      // after it.
      bool last = at + n == text.size();
      writeRecord(next_, last ? 0 : next_ + 1, std::span<const uint8_t>(text).subspan(at, n));
      ++next_;
    }
    return first;
  }

  // Call this after the last chain and before the file is closed. next_ is the first unused
  // record, so the highest one in use lies just below it.
  void finish() { paf::raiseHighestNoteRecord(notes_, next_ - 1); }

 private:
  void writeRecord(int q, int nextRecord, std::span<const uint8_t> text) {
    // The record is put together whole because the text runs from behind the link across the
    // middle, and only then cut into the two halves in which it is written. Bytes after the text
    // stay zero. The text may be at most kPerRecord bytes long, the room left behind the link.
    std::array<uint8_t, paf::kNoteRecordSize> record{};
    paf::putInt16(&record[paf::kNextNoteRecordOffset], nextRecord);
    std::copy(text.begin(), text.end(), record.begin() + paf::kFirstHalfTextOffset);
    paf::NoteHalf first{}, second{};
    std::copy_n(record.begin(), paf::kNoteHalfSize, first.begin());
    std::copy_n(record.begin() + paf::kNoteHalfSize, paf::kNoteHalfSize, second.begin());
    paf::writeNoteHalf(notes_, q, paf::Half::First, first);
    paf::writeNoteHalf(notes_, q, paf::Half::Second, second);
  }

  paf::RecordFile& notes_;
  int next_ = 2;
};

// The name tree of NAME2.DAT: node 1 is the root, standing for "NAME";
// names are placed by their folded trimmed form, compared byte by byte.
class NameTree {
 public:
  // The node of `text`, added when it is not in the tree yet.
  int node(const std::string& text) {
    // Nodes are numbered in the order in which names are first asked for. For the demo people
    // Hargreaves becomes 2, Thomas 3 and Edward 4; John Thomas's second given name then finds 3
    // again. The root itself is never returned: a name equal to its text goes to the lower side
    // and gets a node of its own.
    std::string key = paf::foldName(paf::trimName(text));
    int at = paf::kRootNode;
    bool higher = paf::compareNames(key, paf::kRootText) > 0;
    for (;;) {
      int& link = higher ? nodes_[static_cast<size_t>(at)].higher : nodes_[static_cast<size_t>(at)].lower;
      // A link of 0 means no child on that side, which is where a new name belongs.
      if (link == 0) {
        int added = static_cast<int>(nodes_.size());
        link = added;  // before the push_back, which may move the nodes
        nodes_.push_back({text, 0, 0});
        return added;
      }
      at = link;
      std::string here = paf::foldName(paf::trimName(nodes_[static_cast<size_t>(at)].text));
      int order = paf::compareNames(key, here);
      if (order == 0) return at;
      higher = order > 0;
    }
  }

  void write(paf::RecordFile& file) const {
    // Record 1, the header, holds the number of the last node.
    paf::NameRecord header{};
    // One less than the size, because element 0 of nodes_ is a filler that lets a node's number
    // serve as its index.
    putCount(header.bytes, static_cast<long>(nodes_.size() - 1));
    file.write(1, header.bytes);
    // Starts behind the filler. The header takes record 1, so node n goes to record n + 1.
    for (size_t n = 1; n < nodes_.size(); ++n) {
      paf::NameRecord r{};
      paf::putInt16(&r.bytes[paf::kLowerLinkOffset], nodes_[n].lower);
      std::string text = nodes_[n].text;
      // Blanks fill the text up to the fixed width; a longer name would be cut there.
      text.resize(paf::kNameTextWidth, ' ');
      std::copy(text.begin(), text.end(), r.bytes.begin() + paf::kNameTextOffset);
      paf::putInt16(&r.bytes[paf::kHigherLinkOffset], nodes_[n].higher);
      file.write(static_cast<int64_t>(n) + 1, r.bytes);
    }
  }

 private:
  struct Node {
    std::string text;
    int lower;
    int higher;
  };
  std::vector<Node> nodes_{{"", 0, 0}, {std::string(paf::kRootText), 0, 0}};
};

void refuseExisting(const std::string& path) {
  if (paf::presenceTest(path))
    throw paf::Failure(paf::Operation::Open, path, EEXIST, "refusing to overwrite an existing file");
}

void writeSampleText(const std::string& path) {
  static const char* const kLines[] = {
      "Family history, from a letter of cousin Alice Hargreaves, March 1994.",
      "",
      "The Hargreaves family came to Low Moor from Halifax about 1835.",
      "Thomas's workshop stood at the corner of Mill Lane and Huddersfield Road.",
      "",
      "Photographs of the workshop are kept in the family album.",
  };
  paf::LineWriter out(path);
  for (const char* line : kLines) out.write(std::string(line) + "\r\n");
  out.close();
}

}  // namespace

void writeDemoDatabase(std::string_view dir) {
  const std::string indivPath = databaseFile(dir, paf::PafFile::Individuals);
  const std::string namePath = databaseFile(dir, paf::PafFile::Names);
  const std::string marrPath = databaseFile(dir, paf::PafFile::Marriages);
  const std::string notesPath = databaseFile(dir, paf::PafFile::Notes);
  const std::string samplePath = databaseFile(dir, kSampleTextName);

  // An empty dir means the current directory, which needs no creating. The error code form is used
  // so that a failure is raised as paf::Failure, the type that runCommand catches.
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(paf::hostPath(dir), ec);
    if (ec)
      throw paf::Failure(paf::Operation::Open, std::string(dir), ec.value(), "cannot create the directory");
  }
  // All five paths are tested before the first file is opened for writing, so a refusal leaves
  // none of them half replaced.
  for (const std::string& path : {indivPath, namePath, marrPath, notesPath, samplePath}) refuseExisting(path);

  NameTree names;
  paf::RecordFile notesFile(notesPath, paf::kNoteHalfSize, Access::ReadWrite);
  NoteFileWriter notes(notesFile);
  // Indexed by RIN, with element 0 unused. RINs that get no chain below keep 0, which means no
  // notes.
  std::vector<int> noteLinks(people().size() + 1, 0);
  noteLinks[1] = notes.addChain(kThomasNotes);
  noteLinks[2] = notes.addChain(kMaryAnnNotes);
  noteLinks[kDemoNearLimitRin] = notes.addChain(weatherDiary(kDemoNearLimitLines));
  noteLinks[5] = notes.addChain(kJohnThomasNotes);
  noteLinks[9] = notes.addChain(kArthurNotes);
  // The header can only be raised once all five chains are laid out.
  notes.finish();
  notesFile.close();

  paf::RecordFile indiv(indivPath, paf::kIndividualRecordSize, Access::ReadWrite);
  std::array<uint8_t, paf::kIndividualRecordSize> header{};
  putCount(header, static_cast<long>(people().size()));
  indiv.write(1, header);
  for (size_t i = 0; i < people().size(); ++i) {
    const DemoPerson& p = people()[i];
    paf::IndividualRecord r;
    // An absent name gets link 0 and adds no node to the tree.
    auto link = [&](const char* name) { return *name ? names.node(name) : 0; };
    paf::putInt16(&r.bytes[paf::kSurnameLinkOffset], link(p.surname));
    paf::putInt16(&r.bytes[paf::kGivenName1LinkOffset], link(p.given1));
    paf::putInt16(&r.bytes[paf::kGivenName2LinkOffset], link(p.given2));
    r.bytes[paf::kSexOffset] = static_cast<uint8_t>(p.sex);
    std::copy(p.birth.begin(), p.birth.end(), r.bytes.begin() + paf::kBirthDateOffset);
    std::copy(p.christening.begin(), p.christening.end(), r.bytes.begin() + paf::kChristeningDateOffset);
    paf::putInt16(&r.bytes[paf::kOwnMarriageLinkOffset], p.ownMarriage);
    paf::putInt16(&r.bytes[paf::kParentsMarriageLinkOffset], p.parentsMarriage);
    // The RIN is i + 1, the same index under which the chain's first record was kept above.
    r.setNoteLink(noteLinks[i + 1]);
    paf::writeIndividual(indiv, static_cast<double>(i + 1), r);
  }
  indiv.close();

  paf::RecordFile nameFile(namePath, paf::kNameRecordSize, Access::ReadWrite);
  // This has to wait until the loop over the individuals is done, because its calls of names.node
  // add the nodes and set the links between them.
  names.write(nameFile);
  nameFile.close();

  paf::RecordFile marr(marrPath, paf::kMarriageRecordSize, Access::ReadWrite);
  paf::MarriageRecord marrHeader;
  putCount(marrHeader.bytes, static_cast<long>(marriages().size()));
  marr.write(1, marrHeader.bytes);
  for (size_t m = 0; m < marriages().size(); ++m) {
    paf::MarriageRecord r;  // the bytes after the two links stay zero
    paf::putInt16(&r.bytes[paf::kHusbandLinkOffset], marriages()[m].first);
    paf::putInt16(&r.bytes[paf::kWifeLinkOffset], marriages()[m].second);
    // Record 1 is the header, so identifier m + 1 lies in record m + 2: the pair {5, 7},
    // identifier 3, goes to record 4.
    marr.write(static_cast<int64_t>(m) + 2, r.bytes);
  }
  marr.close();

  writeSampleText(samplePath);
}

}  // namespace notescan
