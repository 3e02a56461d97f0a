// The undo record's bytes on the disk, pinned: an import that changes one
// individual record and appends a note record leaves exactly this record.
// The layout is stated here on its own, offset by offset, so that a change of
// the layout without a new magic fails.

#include <gtest/gtest.h>

#include <string>

#include "paf/file_access.h"
#include "paf/journal.h"
#include "paf/undo.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Bytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

void le(Bytes& b, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void bytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 3 * i);
  return b;
}

TEST(UndoBytes, ARecordIsStoredAsTheLayoutSays) {
  TempDir dir;
  const Bytes indiv = pattern(2 * 92, 1), notes = pattern(3 * 128, 2);
  writeFile(dir / "INDIV2.DAT", indiv);
  writeFile(dir / "NOTES2.DAT", notes);
  {
    paf::UndoRecorder recorder(dir.typed());
    const paf::FileObservers seen{.undo = &recorder};
    paf::RecordFile individuals(dir.typed() + "indiv2.dat", 92, paf::RecordFile::Access::ReadWrite, &seen);
    paf::RecordFile noteFile(dir.typed() + "notes2.dat", 128, paf::RecordFile::Access::ReadWrite, &seen);
    individuals.write(2, Bytes(92, 0x5A));  // over the old bytes: saved
    noteFile.write(4, Bytes(128, 0x6B));    // beyond the old end: its length undoes it
    recorder.finish();
  }
  const Bytes indivNow = readFile(dir / "INDIV2.DAT"), notesNow = readFile(dir / "NOTES2.DAT");

  Bytes want;
  for (char ch : std::string("TLUNDO02")) want.push_back(static_cast<uint8_t>(ch));
  want.push_back(1);  // INDIV2.DAT existed
  le(want, indiv.size(), 8);
  want.push_back(1);  // NOTES2.DAT existed
  le(want, notes.size(), 8);
  le(want, paf::crc32(want.data(), want.size()), 4);
  // One chunk of one unit: record 2 of INDIV2.DAT as it was.
  const size_t unit = want.size();
  want.push_back(0);
  le(want, 92, 8);
  le(want, 92, 4);
  bytes(want, Bytes(indiv.begin() + 92, indiv.end()));
  const uint32_t chunkCrc = paf::crc32(want.data() + unit, want.size() - unit);
  want.push_back(0xFE);
  le(want, chunkCrc, 4);
  // The end: each file's old and new length and the CRC-64 of its bytes now.
  want.push_back(0xFF);
  want.push_back(1);
  le(want, indiv.size(), 8);
  le(want, indivNow.size(), 8);
  le(want, paf::crc64(indivNow.data(), indivNow.size()), 8);
  want.push_back(1);
  le(want, notes.size(), 8);
  le(want, notesNow.size(), 8);
  le(want, paf::crc64(notesNow.data(), notesNow.size()), 8);
  le(want, paf::crc32(want.data(), want.size()), 4);

  EXPECT_EQ(readFile(testing_support::undoRecordOf(dir.path(), 1)), want);
}

}  // namespace
