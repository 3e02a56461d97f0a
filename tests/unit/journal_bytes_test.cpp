// The journal's bytes on the disk, pinned: one individual's run that
// overwrites a record and appends one leaves exactly this header and these
// entries, with the appended record held back (the default) or written at
// once after an entry of its own; the file's room beyond them holds zeros. The layout is stated here on its
// own, offset by offset, so that a change of the layout without a new magic fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "paf/file_access.h"
#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Bytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// `width` bytes of `value`, little-endian; a width above 8 is zero beyond.
void le(Bytes& b, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) b.push_back(i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
}
void text(Bytes& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}
void bytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void withCrc(Bytes& b, size_t from) { le(b, paf::crc32(b.data() + from, b.size() - from), 4); }

TEST(JournalBytes, OneRunOfOneIndividualIsStoredAsTheLayoutSays) {
  for (bool hold : {true, false}) {
    const char* mode = hold ? "appends held back" : "appends made at once";
    TempDir dir;
    Bytes notes(2 * 128);
    for (size_t i = 0; i < notes.size(); ++i) notes[i] = static_cast<uint8_t>(i);
    writeFile(dir / "NOTES2.DAT", notes);
    paf::IoHooks hooks;
    hooks.bootId = "boot-of-the-test";
    paf::ScopedIoHooks installed(hooks);

    const Bytes first(128, 0xA1), third(128, 0xC3);
    Bytes journal;
    {
      paf::TransactionOptions options;
      options.holdAppends = hold;
      paf::Transaction tx(dir.typed(), paf::Transaction::Scope::OneIndividual, 7, 7, options);
      paf::RecordFile file(dir.typed() + "notes2.dat", 128);
      tx.cover(file);
      file.write(1, first);  // over bytes the file held: held back
      file.write(3, third);  // beyond its end
      tx.checkpoint(7);
      journal = readFile(dir / "textloom.jnl");
      tx.rollback();
    }

    Bytes want;
    // The header: written again once the covered file was named in it.
    text(want, "TLJRNL03", 8);
    le(want, 1, 8);  // generation
    le(want, 0, 4);  // open
    le(want, 1, 4);  // one individual
    le(want, 7, 4);  // the group's first RIN
    le(want, 7, 4);  // the import's last RIN
    le(want, 0, 8);  // no log sealed
    text(want, "boot-of-the-test", 40);
    text(want, "NOTES2.DAT", 16);
    le(want, 256, 8);              // its length at the group's start
    le(want, 256 + (1 << 20), 8);  // the most the group may extend it to
    le(want, 256, 8);              // its length at the run's start
    text(want, "", 3 * 40);        // three slots unused
    withCrc(want, 0);
    text(want, "", 12);
    ASSERT_EQ(want.size(), 256u);

    if (!hold) {
      // The write made at once: slot 0, offset 256, the record.
      const size_t e = want.size();
      want.push_back('E');
      le(want, 1, 8);
      le(want, 1 + 8 + 128, 4);
      want.push_back(0);
      le(want, 256, 8);
      bytes(want, third);
      withCrc(want, e);
    }

    // The individual done: RIN 7, each slot's length, the regions held back:
    // the first record with the CRC-32 of the bytes there before, and, held
    // back, the third, beyond the group's base: not checked.
    const size_t d = want.size();
    want.push_back('D');
    le(want, 1, 8);
    le(want, 4 + 32 + 4 + (hold ? 2 : 1) * (18 + 128), 4);
    le(want, 7, 4);
    le(want, 384, 8);
    le(want, 0, 3 * 8);
    le(want, hold ? 2 : 1, 4);
    want.push_back(0);
    le(want, 0, 8);
    le(want, 128, 4);
    le(want, paf::crc32(notes.data(), 128), 4);
    want.push_back(1);  // below the group's base: checked
    bytes(want, first);
    if (hold) {
      want.push_back(0);
      le(want, 256, 8);
      le(want, 128, 4);
      le(want, 0, 4);
      want.push_back(0);  // at the group's base or beyond: not checked
      bytes(want, third);
    }
    withCrc(want, d);

    // The file's room beyond the log holds zeros.
    ASSERT_GE(journal.size(), want.size()) << mode;
    EXPECT_EQ(Bytes(journal.begin(), journal.begin() + static_cast<long>(want.size())), want) << mode;
    EXPECT_TRUE(std::all_of(journal.begin() + static_cast<long>(want.size()), journal.end(), [](uint8_t b) {
      return b == 0;
    })) << mode;
  }
}

}  // namespace
