#pragma once
// The layout of the journal file, textloom.jnl, in the database directory.
// All integers are unsigned little-endian (paf/coding.h); every offset is
// 0-based.
//
// Header (bytes 0 to 255), rewritten in place, one write of its own:
//   offset  width  field
//        0      8  magic            "TLJRNL03"
//        8      8  generation       the group of individuals in progress
//       16      4  state            0 = open, 1 = sealed
//       20      4  scope            1 = one individual, 2 = all individuals, 3 = an undo
//       24      4  groupFirstRin    the first RIN of the group
//       28      4  lastRin          the last RIN of the import
//       32      8  logLength        sealed: the bytes of the log the seal takes in
//       40     40  bootId           the system's boot id when the group began
//       80    160  slots            4 covered files, 40 bytes each:
//                    +0  16  name    file name in the directory, NUL-filled
//                    +16  8  base    the file's length at the group's start
//                    +24  8  limit   the most the group may extend it to
//                    +32  8  target  sealed: the length the seal gives it
//      240      4  headerCrc        CRC-32 of bytes 0 to 239
//      244     12  -                zero
//
// The log follows from byte 256: entries, each
//        0      1  kind             'E' (a write made at once) or 'D' (an individual done)
//        1      8  generation       the group it belongs to
//        9      4  payloadLength
//       13      n  payload
//   13 + n      4  entryCrc         CRC-32 of everything above in the entry
//
// 'E' payload: the bytes written beyond the length the individual found.
//        0      1  slot
//        1      8  offset
//        9      -  the bytes
// 'D' payload: an individual's run is complete; the writes it held back.
//        0      4  rin
//        4     32  lengths          each slot's length after the run
//       36      4  regionCount
//       40      -  regions, each:
//                    +0   1  slot
//                    +1   8  offset
//                    +9   4  length
//                    +13  4  oldCrc  CRC-32 of the bytes there before the group
//                    +17  1  checked 1 = below the group's base: oldCrc is checked
//                    +18  -  the bytes
// A region whose old bytes are checked (checked = 1) never spans two
// sectors of kSectorSize bytes of its file: a write the disk tears keeps
// or loses whole sectors.
// Stored on disk between runs of the program: never change a layout without
// a new magic.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace paf::journal {

inline constexpr std::string_view kMagic = "TLJRNL03";
inline constexpr size_t kMagicOffset = 0;
inline constexpr size_t kGenerationOffset = 8;
inline constexpr size_t kStateOffset = 16;
inline constexpr size_t kScopeOffset = 20;
inline constexpr size_t kGroupFirstRinOffset = 24;
inline constexpr size_t kLastRinOffset = 28;
inline constexpr size_t kLogLengthOffset = 32;
inline constexpr size_t kBootIdOffset = 40;
inline constexpr size_t kBootIdWidth = 40;
inline constexpr size_t kSlotsOffset = 80;
inline constexpr int kSlots = 4;
inline constexpr size_t kSlotSize = 40;
inline constexpr size_t kSlotNameOffset = 0;
inline constexpr size_t kSlotNameWidth = 16;
inline constexpr size_t kSlotBaseOffset = 16;
inline constexpr size_t kSlotLimitOffset = 24;
inline constexpr size_t kSlotTargetOffset = 32;
inline constexpr size_t kHeaderCrcOffset = 240;
inline constexpr size_t kHeaderSize = 256;
inline constexpr size_t kLogOffset = kHeaderSize;
static_assert(kMagic.size() == kGenerationOffset - kMagicOffset);
static_assert(kBootIdOffset + kBootIdWidth == kSlotsOffset);
static_assert(kSlotTargetOffset + 8 == kSlotSize);
static_assert(kSlotsOffset + kSlots * kSlotSize == kHeaderCrcOffset);
static_assert(kHeaderCrcOffset + 4 <= kHeaderSize);

inline constexpr uint32_t kStateOpen = 0;
inline constexpr uint32_t kStateSealed = 1;
inline constexpr uint32_t kScopeOne = 1;
inline constexpr uint32_t kScopeAll = 2;
inline constexpr uint32_t kScopeUndo = 3;

inline constexpr uint64_t kSectorSize = 512;

inline constexpr uint8_t kWriteEntry = 'E';
inline constexpr uint8_t kDoneEntry = 'D';
inline constexpr size_t kEntryKindOffset = 0;
inline constexpr size_t kEntryGenerationOffset = 1;
inline constexpr size_t kEntryPayloadLengthOffset = 9;
inline constexpr size_t kEntryPayloadOffset = 13;
inline constexpr size_t kEntryCrcSize = 4;
inline constexpr size_t kEntryOverhead = kEntryPayloadOffset + kEntryCrcSize;
static_assert(kEntryPayloadLengthOffset + 4 == kEntryPayloadOffset);

inline constexpr size_t kWriteSlotOffset = 0;
inline constexpr size_t kWriteOffsetOffset = 1;
inline constexpr size_t kWriteBytesOffset = 9;
static_assert(kWriteOffsetOffset + 8 == kWriteBytesOffset);

inline constexpr size_t kDoneRinOffset = 0;
inline constexpr size_t kDoneLengthsOffset = 4;
inline constexpr size_t kDoneRegionCountOffset = kDoneLengthsOffset + 8 * kSlots;
inline constexpr size_t kDoneRegionsOffset = kDoneRegionCountOffset + 4;
static_assert(kDoneRegionsOffset == 40);
inline constexpr size_t kRegionSlotOffset = 0;
inline constexpr size_t kRegionOffsetOffset = 1;
inline constexpr size_t kRegionLengthOffset = 9;
inline constexpr size_t kRegionOldCrcOffset = 13;
inline constexpr size_t kRegionCheckedOffset = 17;
inline constexpr size_t kRegionBytesOffset = 18;
static_assert(kRegionCheckedOffset + 1 == kRegionBytesOffset);

}  // namespace paf::journal
