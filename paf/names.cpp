/*
 * Reads name nodes by record number and turns their padded text into forms for comparing and for
 * display. Callers hold record numbers, while nodes are numbered one lower, so the lookups
 * subtract 1 and readNameNode adds it back.
 */
#include "paf/names.h"

#include <algorithm>

#include "paf/code_page.h"

namespace paf {

NameRecord readNameNode(RecordFile& names, int node) {
  NameRecord record;
  names.read(static_cast<int64_t>(node) + 1, record.bytes);
  return record;
}

static bool isFiller(unsigned char ch) { return ch < 33 || ch > 127; }

std::string trimName(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && isFiller(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(0, end));
}

std::string foldName(std::string_view text) {
  std::string folded(text);
  for (char& ch : folded) {
    auto byte = static_cast<unsigned char>(ch);
    // This shifts more than the small letters: "a" (97) becomes 65, but "[" (91) becomes 59 and
    // 0x81 becomes 0x61.
    if (byte > 'Z') ch = static_cast<char>(byte - 32);
  }
  return folded;
}

std::string capitalName(std::string_view text) {
  std::string shown = foldName(text);
  for (size_t i = 0; i < shown.size(); ++i) {
    auto byte = static_cast<uint8_t>(text[i]);
    // Looks up the original byte, since folding has already changed the one in shown; both texts
    // have the same length, so i fits either.
    if (byte > 127) shown[i] = static_cast<char>(upperCodePage437(byte));
  }
  return shown;
}

int compareNames(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Plain char may be signed, which would sort bytes above 127 before the letters.
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string nameAtRecord(RecordFile& names, int record) {
  if (record < 2) return {};
  return trimName(readNameNode(names, record - 1).nameText());
}

std::string personNameText(RecordFile& names, const IndividualRecord& person) {
  std::string text;
  // Three names of 17 bytes and 3 separator bytes make at most 54, within the 58 reserved.
  text.reserve(2 * kNameTextWidth + 24);
  // A name as stored, without its filler; the surname in capitals.
  auto append = [&](int record, bool capitals) {
    if (record < 2) return;
    const NameRecord node = readNameNode(names, record - 1);
    // A view into node, so it must not outlive this call of append.
    std::string_view name = node.nameText();
    while (!name.empty() && isFiller(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
    if (capitals)
      text += capitalName(name);
    else
      text += name;
  };
  append(surnameRecord(person), true);
  text += ", ";
  append(givenName1Record(person), false);
  text += ' ';
  append(givenName2Record(person), false);
  return text;
}

}  // namespace paf
