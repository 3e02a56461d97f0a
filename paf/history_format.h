#pragma once
// The history of imports as its file, textloom.history/history, holds it:
// a first line naming the layout, then one line an import, its fields
// separated by tabs (a tab, a newline or a % inside a field written %XX),
// and last a line with the CRC-32 of all before it. Written and read only
// here; paf/import_history.h keeps the file and the records beside it.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paf/import_history.h"

namespace paf {

// The whole file for these entries, oldest first.
std::string historyFileBytes(const std::vector<ImportEntry>& entries);
// The entries of a file's bytes; nothing when the file is not whole or not
// of this layout.
std::optional<std::vector<ImportEntry>> historyEntriesOf(std::string_view bytes);

// A whole number written in `base`, all of `text`; nothing otherwise.
template <typename T>
std::optional<T> numberOf(std::string_view text, int base = 10) {
  T value{};
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace paf
