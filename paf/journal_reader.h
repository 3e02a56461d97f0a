#pragma once
// A journal file read back and checked in itself (the layout is in
// paf/journal_layout.h): its header, and the whole entries of its group.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "paf/journal.h"

namespace paf::journal {

struct Entry {
  uint8_t kind;
  uint64_t end;  // offset after the entry in the journal
  std::span<const uint8_t> payload;
};

// A write that an entry holds.
struct Region {
  int slot;
  uint64_t offset;
  std::span<const uint8_t> bytes;
  uint32_t oldCrc;
  bool checked;     // below the group's base: oldCrc is checked
  bool madeAtOnce;  // an 'E' entry: written when it was made
};

struct SlotInfo {
  std::string name;
  uint64_t base = 0, limit = 0, target = 0;
};

struct Journal {
  std::vector<uint8_t> bytes;
  uint64_t generation = 0;
  bool sealed = false;
  Transaction::Scope scope = Transaction::Scope::OneIndividual;
  long groupFirstRin = 0, lastRin = 0;
  uint64_t logLength = 0;
  std::string bootId;
  std::vector<SlotInfo> slots;  // by slot number; unnamed slots are empty
  std::vector<Entry> entries;   // the whole entries of the group, in order
};

// Reads the header and the entries of j.bytes into j: why the bytes are no
// journal, or empty when they are one.
std::string readJournal(Journal& j);
// The regions of a 'D' entry; false when it does not parse.
bool regionsOf(const Entry& e, const Journal& j, std::vector<Region>& out);
// The write of an 'E' entry; false when it does not parse.
bool writeOf(const Entry& e, const Journal& j, Region& out);

}  // namespace paf::journal
