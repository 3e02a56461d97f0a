#pragma once
// Expected contents of NOTES2.DAT after an import, stated on their own (not
// taken from the code under test), and the files of a directory by name, for
// comparing a whole directory before and after a run.
//
// Note records are 256 bytes, numbered from 0 (the header): a 2-byte
// little-endian link to the next record of the chain (0 for the last), then
// 254 bytes of note text. The header's count of the highest note record is
// decimal text in the 10 bytes at offset 1, digits first, blanks after.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testing_support {

inline constexpr size_t kNoteRecordBytes = 256;
inline constexpr size_t kNoteTextPerRecord = 254;

// The note file after `text` became the whole note text of the chain over
// `records`, in chain order: each record its link to the next and its 254
// text bytes, NUL from the end of the text to the end of the last record.
// The file grows to hold every record. The records must be just enough for
// the text.
inline void placeChain(Bytes& notes, const std::vector<int>& records, const Bytes& text) {
  if (records.size() != (text.size() + kNoteTextPerRecord - 1) / kNoteTextPerRecord)
    throw std::logic_error("the chain needs " +
                           std::to_string((text.size() + kNoteTextPerRecord - 1) / kNoteTextPerRecord) +
                           " records for " + std::to_string(text.size()) + " text bytes");
  int highest = *std::max_element(records.begin(), records.end());
  notes.resize(std::max(notes.size(), kNoteRecordBytes * static_cast<size_t>(highest + 1)), 0);
  for (size_t k = 0; k < records.size(); ++k) {
    size_t at = kNoteRecordBytes * static_cast<size_t>(records[k]);
    int next = k + 1 < records.size() ? records[k + 1] : 0;
    notes[at] = static_cast<uint8_t>(next & 0xFF);
    notes[at + 1] = static_cast<uint8_t>(next >> 8);
    std::fill_n(notes.begin() + static_cast<std::ptrdiff_t>(at + 2), kNoteTextPerRecord, 0);
    size_t from = kNoteTextPerRecord * k;
    size_t n = std::min(kNoteTextPerRecord, text.size() - from);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), n,
                notes.begin() + static_cast<std::ptrdiff_t>(at + 2));
  }
}

inline void setHighestNoteRecord(Bytes& notes, long n) {
  std::string field = std::to_string(n);
  field.resize(10, ' ');
  std::copy(field.begin(), field.end(), notes.begin() + 1);
}

inline Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every regular file of dir (not of its subdirectories) by name, but the
// undo record; subdirectories are listed by name with a trailing "/" and no
// bytes.
inline std::map<std::string, Bytes> filesIn(const std::filesystem::path& dir) {
  std::map<std::string, Bytes> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (isUndoRecord(entry.path())) continue;
    if (entry.is_directory())
      out[name + "/"] = {};
    else
      out[name] = readFile(entry.path());
  }
  return out;
}

// The names of filesIn(dir), for failure messages.
inline std::string namesOf(const std::map<std::string, Bytes>& files) {
  std::string out;
  for (const auto& [name, bytes] : files) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The same names with the same bytes; a difference is named with its first
// differing offset and the bytes around it.
inline ::testing::AssertionResult sameFiles(const std::map<std::string, Bytes>& got,
                                            const std::map<std::string, Bytes>& expected) {
  if (namesOf(got) != namesOf(expected))
    return ::testing::AssertionFailure() << "files: " << namesOf(got) << "\nexpected: " << namesOf(expected);
  auto failure = ::testing::AssertionFailure();
  bool same = true;
  for (const auto& [name, want] : expected) {
    const Bytes& have = got.at(name);
    if (have == want) continue;
    same = false;
    size_t at = 0;
    while (at < have.size() && at < want.size() && have[at] == want[at]) ++at;
    size_t from = at - at % 16;
    auto around = [&](const Bytes& b) {
      size_t end = std::min(b.size(), from + 64);
      std::string dump = hexDump(Bytes(b.begin() + static_cast<std::ptrdiff_t>(std::min(from, b.size())),
                                       b.begin() + static_cast<std::ptrdiff_t>(end)));
      if (dump.empty() || dump.back() != '\n') dump += '\n';
      return dump;
    };
    failure << name << ": " << have.size() << " bytes, expected " << want.size()
            << "; first difference at byte " << at << "\ngot from byte " << from << ":\n"
            << around(have) << "expected:\n"
            << around(want);
  }
  if (same) return ::testing::AssertionSuccess();
  return failure;
}

}  // namespace testing_support
