/*
 * Parses a journal held in memory into header fields and a list of entries, and decodes the
 * payload of an entry on request. readJournal must succeed first, because regionsOf and writeOf
 * check slot numbers against the names it fills in. Payloads and region bytes are spans into
 * j.bytes, which must stay alive and unchanged while they are used.
 */
#include "paf/journal_reader.h"

#include <algorithm>
#include <cstring>

#include "paf/coding.h"
#include "paf/journal_layout.h"

namespace paf::journal {

namespace {

// The header's fields; empty when they are those of a journal.
std::string readHeader(Journal& j) {
  const std::vector<uint8_t>& b = j.bytes;
  if (b.size() < kHeaderSize) return b.empty() ? "it is empty" : "it is too short";
  if (!std::equal(kMagic.begin(), kMagic.end(), b.begin() + kMagicOffset)) return "no journal magic";
  // Checked before any field is taken over, so a torn header sets nothing in j.
  if (getUint32(&b[kHeaderCrcOffset]) != crc32(b.data(), kHeaderCrcOffset)) return "a damaged header";
  j.generation = getUint64(&b[kGenerationOffset]);
  uint32_t state = getUint32(&b[kStateOffset]);
  uint32_t scope = getUint32(&b[kScopeOffset]);
  if (state > kStateSealed || scope < kScopeOne || scope > kScopeUndo) return "an unknown state";
  j.sealed = state == kStateSealed;
  j.scope = scope == kScopeAll    ? Transaction::Scope::AllIndividuals
            : scope == kScopeUndo ? Transaction::Scope::Undo
                                  : Transaction::Scope::OneIndividual;
  j.groupFirstRin = getUint32(&b[kGroupFirstRinOffset]);
  j.lastRin = getUint32(&b[kLastRinOffset]);
  j.logLength = getUint64(&b[kLogLengthOffset]);
  const char* id = reinterpret_cast<const char*>(&b[kBootIdOffset]);
  // A text that fills its field has no NUL after it, so the width bounds the search.
  j.bootId.assign(id, strnlen(id, kBootIdWidth));
  j.slots.resize(kSlots);
  for (int i = 0; i < kSlots; ++i) {
    const uint8_t* s = &b[kSlotsOffset + i * kSlotSize];
    const char* name = reinterpret_cast<const char*>(s + kSlotNameOffset);
    j.slots[i].name.assign(name, strnlen(name, kSlotNameWidth));
    // An empty name passes: it marks a slot not in use.
    if (j.slots[i].name.find('/') != std::string::npos) return "a file name with a directory";
    j.slots[i].base = getUint64(s + kSlotBaseOffset);
    j.slots[i].limit = getUint64(s + kSlotLimitOffset);
    j.slots[i].target = getUint64(s + kSlotTargetOffset);
  }
  return {};
}

}  // namespace

std::string readJournal(Journal& j) {
  if (std::string why = readHeader(j); !why.empty()) return why;
  const std::vector<uint8_t>& b = j.bytes;
  // The entries of the group, up to the first that is torn or of another.
  for (uint64_t at = kLogOffset; at + kEntryOverhead <= b.size();) {
    const uint8_t* e = &b[at];
    uint64_t n = getUint32(e + kEntryPayloadLengthOffset);
    // Subtracting keeps a huge n from overflowing, and the loop's condition keeps the result from
    // going below 0. With 300 bytes and `at` 256, 300 - 256 - 17 leaves 27: a payload of 27 fits,
    // one of 28 ends the list.
    if (n > b.size() - at - kEntryOverhead) break;
    uint64_t end = at + kEntryOverhead + n;
    if (getUint32(&b[end - kEntryCrcSize]) != crc32(e, end - at - kEntryCrcSize)) break;
    // An entry of an earlier group can be whole with a right CRC; only its generation tells it
    // apart.
    if (getUint64(e + kEntryGenerationOffset) != j.generation) break;
    uint8_t kind = e[kEntryKindOffset];
    if (kind != kWriteEntry && kind != kDoneEntry) break;
    j.entries.push_back({kind, end, std::span<const uint8_t>(e + kEntryPayloadOffset, n)});
    at = end;
  }
  // A log that breaks off is no error: the entries before the break stand.
  return {};
}

// Appends to `out`, and on false leaves there the regions parsed so far. The entry's kind is not
// looked at, so the caller must pass a 'D' entry.
bool regionsOf(const Entry& e, const Journal& j, std::vector<Region>& out) {
  std::span<const uint8_t> p = e.payload;
  if (p.size() < kDoneRegionsOffset) return false;
  uint32_t count = getUint32(&p[kDoneRegionCountOffset]);
  size_t at = kDoneRegionsOffset;
  for (uint32_t r = 0; r < count; ++r) {
    if (p.size() - at < kRegionBytesOffset) return false;
    const uint8_t* q = &p[at];
    Region region{q[kRegionSlotOffset],
                  getUint64(q + kRegionOffsetOffset),
                  {},
                  getUint32(q + kRegionOldCrcOffset),
                  q[kRegionCheckedOffset] == 1,
                  false};
    uint64_t n = getUint32(q + kRegionLengthOffset);
    // The range test comes first, as it guards the index into j.slots.
    if (region.slot >= kSlots || j.slots[region.slot].name.empty()) return false;
    if (n > p.size() - at - kRegionBytesOffset) return false;
    region.bytes = p.subspan(at + kRegionBytesOffset, n);
    out.push_back(region);
    at += kRegionBytesOffset + n;
  }
  // The regions must fill the payload exactly: one of 10 bytes needs 40 + 18 + 10 = 68, and a run
  // without regions needs 40.
  return at == p.size();
}

bool writeOf(const Entry& e, const Journal& j, Region& out) {
  std::span<const uint8_t> p = e.payload;
  if (p.size() < kWriteBytesOffset) return false;
  // An 'E' entry carries no old CRC, so the region is marked unchecked.
  out = Region{
      p[kWriteSlotOffset], getUint64(&p[kWriteOffsetOffset]), p.subspan(kWriteBytesOffset), 0, false, true};
  return out.slot < kSlots && !j.slots[out.slot].name.empty();
}

}  // namespace paf::journal
