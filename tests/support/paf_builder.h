#pragma once
// Builds small PAF databases for tests, byte by byte: INDIV2.DAT, NAME2.DAT
// with a proper binary search tree of names, MARR2.DAT and NOTES2.DAT.
// The builder states the layouts on its own, so that the tests do not take
// them from the code they test.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testing_support {

using Date = std::array<uint8_t, 4>;

struct Person {
  std::string surname;  // empty: surname link 0
  std::string given1;   // empty: link 0
  std::string given2;   // empty: link 0
  char sex = 'M';
  Date birth{};
  Date christening{};
  int ownMarriage = 0;      // marriage identifier; 0 = none
  int parentsMarriage = 0;  // marriage identifier; 0 = none
};

class PafBuilder {
 public:
  // Adds an individual and returns its RIN (1, 2, ...).
  int person(const Person& p);
  // Adds a marriage and returns its identifier (1, 2, ...).
  int marriage(int husbandRin, int wifeRin);
  // Adds a name node (or returns the node of an identical text added before)
  // and returns its node number. Names are inserted into the tree in the
  // order first added.
  int name(const std::string& text);
  // Adds a name node even when an identical text exists (for trees with two
  // nodes that fold alike).
  int extraName(const std::string& text);

  // Gives rin notes holding these lines (empty lines become 0x01 flags),
  // stored in new consecutive note records after the highest in use.
  // Returns the first note record.
  int notes(int rin, const std::vector<std::string>& lines);
  // Sets the raw note text of a chain over consecutive new records.
  int rawNotes(int rin, const Bytes& text);
  // Raw access: one note record (256 bytes) and the header number.
  void noteRecord(int q, const Bytes& bytes256);
  void highestNoteRecord(long n) { highestNote_ = n; }
  long highestNoteRecordValue() const { return highestNote_; }
  void noteLink(int rin, int link);
  // The header count of INDIV2.DAT; by default the number of individuals.
  void highestRin(const std::string& field10) { highestRinField_ = field10; }

  // Writes the four files into dir (absent files stay absent where asked).
  void write(const std::filesystem::path& dir) const;
  void writeWithout(const std::filesystem::path& dir, const std::vector<std::string>& omit) const;

  // The raw bytes of each file as write() would store them.
  Bytes indivBytes() const;
  Bytes nameBytes() const;
  Bytes marrBytes() const;
  Bytes notesBytes() const;

 private:
  struct Node {
    std::string text;
    int lower = 0;
    int higher = 0;
  };
  struct Indiv {
    Person p;
    int noteLink = 0;
  };
  int insertNode(const std::string& text);

  std::vector<Indiv> people_;
  std::vector<std::pair<int, int>> marriages_;
  std::vector<Node> nodes_{{"", 0, 0}, {"NAME", 0, 0}};  // header and root
  std::map<std::string, int> nodeOf_;
  std::map<int, Bytes> noteRecords_;
  long highestNote_ = 0;
  std::optional<std::string> highestRinField_;
};

// Note text encoding of lines, as a new chain would hold it (first line
// flagged 0x01 when `firstFlagged`).
Bytes encodeNoteLines(const std::vector<std::string>& lines, bool firstFlagged = false);

// A PafDate from its fields.
Date pafDate(int year, int month, int day, int qualifier = 2, int yearOffset = 0);

}  // namespace testing_support
