#pragma once
// The layout of the undo record, textloom.und in the database directory, and
// of textloom.und.new, the record of the import in progress. All integers are
// unsigned little-endian (paf/coding.h); every offset is 0-based.
//
// Header (bytes 0 to 29), written once when the record is begun:
//   offset  width  field
//        0      8  magic        "TLUNDO02"
//   for each of the two files, INDIV2.DAT first:
//        8      1  existed      1 when the file existed before the import
//        9      8  oldLength    its length before the import
//   (the second file at 17 and 18)
//       26      4  headerCrc    CRC-32 of bytes 0 to 25
//
// Then chunks, each made durable at once: any number of saved units, each
//        0      1  file         0 = INDIV2.DAT, 1 = NOTES2.DAT
//        1      8  offset       where the bytes belong in the file
//        9      4  length       1 to kMaxUnit
//       13      n  bytes        as they were before the import
// and then the chunk's end:
//        0      1  kChunkMark
//        1      4  chunkCrc     CRC-32 of the chunk's units
// A chunk whose end is missing or whose chunkCrc does not match never was:
// a record in progress ends with its last whole chunk.
//
// Then the end, once, when the import has ended:
//        0      1  kEndMark
//   for each of the two files, INDIV2.DAT first:
//        0      1  existed
//        1      8  oldLength
//        9      8  newLength    its length as the import left it
//       17      8  newCrc       CRC-64 of its bytes as the import left it
//   and last:
//        0      4  crc          CRC-32 of every byte before it
// A record that is not whole or whose crc does not match is no record.
//
// A record of the first layout ("TLUNDO01": no header, no chunk ends, the
// units right after the magic) is still read.
// Stored on disk between runs of the program: never change a layout without
// a new magic.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace paf::undo {

inline constexpr std::string_view kMagic = "TLUNDO02";
inline constexpr std::string_view kFirstMagic = "TLUNDO01";
inline constexpr size_t kMagicSize = 8;
inline constexpr size_t kHeaderFilesOffset = 8;
inline constexpr size_t kHeaderFileSize = 1 + 8;
inline constexpr size_t kHeaderCrcOffset = kHeaderFilesOffset + 2 * kHeaderFileSize;
inline constexpr size_t kHeaderSize = kHeaderCrcOffset + 4;
static_assert(kMagic.size() == kMagicSize && kFirstMagic.size() == kMagicSize);
static_assert(kHeaderCrcOffset == 26 && kHeaderSize == 30);

inline constexpr size_t kUnitFileOffset = 0;
inline constexpr size_t kUnitOffsetOffset = 1;
inline constexpr size_t kUnitLengthOffset = 9;
inline constexpr size_t kUnitHeaderSize = 13;
inline constexpr size_t kMaxUnit = 64 * 1024;
static_assert(kUnitLengthOffset + 4 == kUnitHeaderSize);

inline constexpr uint8_t kChunkMark = 0xFE;
inline constexpr size_t kChunkEndSize = 1 + 4;

inline constexpr uint8_t kEndMark = 0xFF;
inline constexpr size_t kFileEndExistedOffset = 0;
inline constexpr size_t kFileEndOldLengthOffset = 1;
inline constexpr size_t kFileEndNewLengthOffset = 9;
inline constexpr size_t kFileEndNewCrcOffset = 17;
inline constexpr size_t kFileEndSize = 25;
inline constexpr size_t kCrcSize = 4;
static_assert(kFileEndNewCrcOffset + 8 == kFileEndSize);
// The end mark, both files' ends and the crc.
inline constexpr size_t kEndSize = 1 + 2 * kFileEndSize + kCrcSize;

}  // namespace paf::undo
