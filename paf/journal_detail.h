#pragma once
// What the journal keeps of each file it covers, for the files that hold
// its parts (journal.cpp, journal_log.cpp).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "paf/byte_overlay.h"
#include "paf/held_back.h"
#include "paf/journal.h"

namespace paf {

struct Transaction::Known {
  uint64_t offset;
  size_t at;  // in knownBytes
  size_t length;
};

struct Transaction::Slot {
  int index = 0;     // in the header
  std::string name;  // in the database directory
  std::string host;
  int fd = -1;  // the journal's own descriptor of the file
  RecordFile* file = nullptr;
  uint64_t base = 0;                // the length at the group's start
  uint64_t limit = 0;               // the most the group may extend it to
  uint64_t partStart = 0;           // the length at the start of the run in progress
  uint64_t length = 0;              // the length as the runs leave it
  uint64_t diskLength = 0;          // the length the writes made at once leave
  uint64_t partDiskStart = 0;       // diskLength at the start of the run
  bool truncated = false;           // a run of the group has shortened the file
  HeldBack group;                   // held back by the runs complete in the group
  ByteOverlay lastPart;             // the bytes of those of the last of them
  ByteOverlay part;                 // held back by the run in progress
  std::vector<Known> known;         // saveKnown, for the run in progress
  std::vector<uint8_t> knownBytes;  // the bytes of `known`, one after the other
  // Appended bytes are held back like the rest, once the disk has room for
  // them up to `room` (fallocate); false where the file system gives no
  // room ahead, and the bytes are then written at once, after an entry.
  bool holdsAppends = true;
  bool roomTried = false;
  uint64_t room = 0;
  // The CRC-32 of the bytes before the group of each region that more than
  // one run of the group writes (the notes' header).
  std::map<std::pair<uint64_t, uint64_t>, uint32_t> oldCrcs;
  bool written = false;  // the group has written the file
};

}  // namespace paf
