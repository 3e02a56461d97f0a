// Writes kept in memory: what record files read and how long they are under
// a write overlay, and that the disk is left as it was.

#include "paf/write_overlay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "paf/failure.h"
#include "paf/file_access.h"
#include "support/temp_dir.h"

namespace {

using paf::RecordFile;
using testing_support::Bytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

Bytes filled(size_t n, uint8_t value) { return Bytes(n, value); }

Bytes readRecord(RecordFile& f, int64_t record) {
  Bytes out(f.recordLength());
  f.read(record, out);
  return out;
}

// The contents of a file together with its modification time, so that a rewrite with the very same
// bytes still shows as a change.
struct DiskState {
  Bytes bytes;
  struct timespec modified;
};

DiskState onDisk(const std::filesystem::path& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return {readFile(file), st.st_mtim};
}

// Seconds and nanoseconds are compared one by one because timespec has no equality operator; the
// file name is printed with a failure because several lines here could be its source.
void expectUnchanged(const DiskState& before, const std::filesystem::path& file) {
  DiskState now = onDisk(file);
  EXPECT_EQ(now.bytes, before.bytes) << file;
  EXPECT_EQ(now.modified.tv_sec, before.modified.tv_sec) << file;
  EXPECT_EQ(now.modified.tv_nsec, before.modified.tv_nsec) << file;
}

TEST(WriteOverlay, WritesAreReadBackAndTheFileOnTheDiskStaysAsItWas) {
  TempDir dir;
  Bytes original = filled(3 * 92, 0x11);
  writeFile(dir / "INDIV2.DAT", original);
  DiskState before = onDisk(dir / "INDIV2.DAT");
  {
    // The overlay is declared before the observers and the files that point to it, so it is
    // destroyed after them.
    paf::WriteOverlay overlay;
    const paf::FileObservers dryRun{.overlay = &overlay};
    RecordFile f(dir.typed() + "indiv2.dat", 92, RecordFile::Access::ReadWrite, &dryRun);
    f.write(2, filled(92, 0x22));
    // Record 5 ends at byte 460 while the disk file has 276 bytes, so the new length has to come
    // from the overlay.
    f.write(5, filled(92, 0x55));  // beyond the end: the file grows
    EXPECT_EQ(f.length(), 5u * 92);
    EXPECT_EQ(readRecord(f, 1), filled(92, 0x11));
    EXPECT_EQ(readRecord(f, 2), filled(92, 0x22));
    EXPECT_EQ(readRecord(f, 3), filled(92, 0x11));
    // Record 4 covers bytes 276 to 367, which neither the disk nor a write supplied: the gap reads
    // as zeros, and so does record 6, which lies wholly past the new end.
    EXPECT_EQ(readRecord(f, 4), filled(92, 0x00));
    EXPECT_EQ(readRecord(f, 5), filled(92, 0x55));
    EXPECT_EQ(readRecord(f, 6), filled(92, 0x00));
    f.sync();
    f.close();

    // A later open, under another spelling and another record length, sees
    // the same writes.
    RecordFile again(dir.typed() + "Indiv2.Dat", 46, RecordFile::Access::ReadWrite, &dryRun);
    EXPECT_EQ(again.length(), 5u * 92);
    Bytes half(46);
    // With 46-byte records, 3 and 4 are bytes 92 to 137 and 138 to 183, the two halves of the
    // 92-byte record 2 written above. Both must hold 0x22, which shows that writes are kept by
    // byte position and not by record number.
    again.read(3, half);
    EXPECT_EQ(half, filled(46, 0x22));
    again.read(4, half);
    EXPECT_EQ(half, filled(46, 0x22));
  }
  expectUnchanged(before, dir / "INDIV2.DAT");
  // Without the overlay the disk's bytes are read again.
  RecordFile f(dir.typed() + "indiv2.dat", 92);
  EXPECT_EQ(f.length(), original.size());
  EXPECT_EQ(readRecord(f, 2), filled(92, 0x11));
}

TEST(WriteOverlay, AMissingFileIsNotCreatedAndReadsAsWrittenUnderAnySpelling) {
  TempDir dir;
  {
    paf::WriteOverlay overlay;
    const paf::FileObservers dryRun{.overlay = &overlay};
    RecordFile f(dir.typed() + "NOTES2.DAT", 128, RecordFile::Access::ReadWrite, &dryRun);
    EXPECT_EQ(f.length(), 0u);
    f.write(3, filled(128, 0x33));
    f.close();
    // No file on the disk can settle the spelling here, so the second open finds the first one's
    // writes only if the overlay itself takes both names for one file.
    RecordFile g(dir.typed() + "notes2.dat", 128, RecordFile::Access::ReadWrite, &dryRun);
    EXPECT_EQ(g.length(), 3u * 128);
    EXPECT_EQ(readRecord(g, 1), filled(128, 0));
    EXPECT_EQ(readRecord(g, 3), filled(128, 0x33));
  }
  // Looked at after both files are closed and the overlay is gone, so that a file created late, by
  // a close or a destructor, would be noticed too.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WriteOverlay, HoldsOnlyWhatDiffersFromTheDisk) {
  TempDir dir;
  Bytes disk(1024, 0x41);
  writeFile(dir / "F", disk);
  {
    paf::WriteOverlay overlay;
    const paf::FileObservers dryRun{.overlay = &overlay};
    RecordFile g(dir.typed() + "F", 128, RecordFile::Access::ReadWrite, &dryRun);
    g.writeRecords(1, disk);  // the bytes the disk holds: nothing to keep
    EXPECT_EQ(overlay.file(dir.typed() + "F", 0).bytesHeld(), 0u);
    Bytes changed(128, 0x41);
    changed[5] = 0;
    // Record 6 starts at byte 640, so the single differing byte is 645. It lies in the page of
    // bytes 512 to 767, and that whole page of 256 bytes is held although the write was only 128
    // long.
    g.write(6, changed);
    Bytes all(1024);
    g.readRecords(1, 8, all);
    Bytes want = disk;
    want[5 * 128 + 5] = 0;
    EXPECT_EQ(all, want);
    EXPECT_EQ(overlay.file(dir.typed() + "F", 0).bytesHeld(), 256u);  // one page
  }
}

TEST(WriteOverlay, TheSystemsOwnFilesAreNeitherWrittenNorRemoved) {
  TempDir dir;
  writeFile(dir / "KEEP.$$$", std::string("x"));
  paf::WriteOverlay overlay;
  const paf::FileObservers dryRun{.overlay = &overlay};
  try {
    paf::LineWriter w(dir.typed() + "REPEAT.$$$", &dryRun);
    ADD_FAILURE() << "the line output was opened";
  } catch (const paf::Failure& f) {
    EXPECT_EQ(f.operation(), paf::Operation::Open);
  }
  // The name matches an existing file exactly, so the Delete failure can't be put down to a file
  // that was not found.
  try {
    paf::deleteFile(dir.typed() + "KEEP.$$$", paf::NameMatch::IgnoringCase, &dryRun);
    ADD_FAILURE() << "the file was removed";
  } catch (const paf::Failure& f) {
    EXPECT_EQ(f.operation(), paf::Operation::Delete);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "REPEAT.$$$"));
  EXPECT_TRUE(std::filesystem::exists(dir / "KEEP.$$$"));
}

}  // namespace
