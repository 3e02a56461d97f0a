/*
 * Turns a list of import entries into the bytes of a history file and back. Writing puts a fixed
 * first line, one tab-separated line per entry, and a last line with the CRC-32 of everything
 * before it. Reading checks that last line and the checksum first, then the first line, then
 * parses entry by entry; whatever does not fit gives nothing for the whole file, never a partial
 * list. The writing and reading functions mirror each other, so a change of field order, words or
 * escaping must be made in both.
 */
#include "paf/history_format.h"

#include <charconv>

#include "paf/journal.h"

namespace paf {

namespace {

constexpr std::string_view kFirstLine = "textloom history 1";
// The count of fields lineOf puts before the texts; entryOf finds the first text at this index.
constexpr size_t kFixedFields = 12;
constexpr size_t kTextFields = 3;
// In these three tables a word's place is the numeric value of its enumerator, in both directions:
// a new word goes where its enumerator stands, and reordering would change the meaning of files
// already written.
constexpr std::string_view kHowWords[] = {"unknown", "screen", "add", "batch"};
constexpr std::string_view kStateWords[] = {"begun", "done", "undone"};
constexpr std::string_view kTargetWords[] = {"unknown", "one", "list", "all"};
constexpr long kMostRins = 10'000'000;

// Tabs and line feeds become %09 and %0A, so a field can hold neither separator; '%' itself
// becomes %25, which keeps the way back unambiguous. Bytes above 127 stay as they are.
std::string escaped(std::string_view field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : field) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F || ch == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<std::string> unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    unsigned value = 0;
    // Two digits must follow the '%': in "%4" i + 2 is 2, the size, and the field is refused.
    if (i + 2 >= field.size()) return std::nullopt;
    auto [end, ec] = std::from_chars(field.data() + i + 1, field.data() + i + 3, value, 16);
    // Both characters must be taken as digits; "%4G" stops after one and is refused.
    if (ec != std::errc() || end != field.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

std::string hex8(uint32_t value) {
  char text[9];
  static constexpr char kHex[] = "0123456789abcdef";
  // Filled from the last digit back, so leading zeros stand: 0x1f gives "0000001f".
  for (int i = 7; i >= 0; --i, value >>= 4) text[i] = kHex[value & 0xF];
  text[8] = '\0';
  return text;
}

template <size_t N>
std::optional<size_t> wordIndex(const std::string_view (&words)[N], std::string_view word) {
  for (size_t i = 0; i < N; ++i)
    if (words[i] == word) return i;
  return std::nullopt;
}

std::string lineOf(const ImportEntry& e) {
  std::vector<std::string> f = {std::to_string(e.number),
                                std::to_string(e.when),
                                std::string(kHowWords[static_cast<size_t>(e.how)]),
                                std::string(kStateWords[static_cast<size_t>(e.state)]),
                                std::string(kTargetWords[static_cast<size_t>(e.target)]),
                                std::to_string(e.rin),
                                escaped(e.name),
                                escaped(e.list),
                                std::to_string(e.targets),
                                std::to_string(e.received),
                                std::to_string(e.lines),
                                rinRanges(e.rins)};
  for (const TextFileInfo& t : e.texts) {
    f.push_back(escaped(t.name));
    f.push_back(std::to_string(t.size));
    f.push_back(hex8(t.hash));
  }
  std::string line;
  // The number comes first and is never empty, so only it goes without a tab; an empty field later
  // on still keeps its place.
  for (const std::string& field : f) line += (line.empty() ? "" : "\t") + field;
  return line + "\n";
}

std::optional<ImportEntry> entryOf(std::string_view line) {
  std::vector<std::string_view> f;
  // Empty fields between two tabs are kept, since the fields are known by position alone.
  for (size_t at = 0;;) {
    size_t tab = line.find('\t', at);
    f.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  // Accepts 12, 15, 18 and so on: an entry without texts is valid, a text with a part missing is
  // not.
  if (f.size() < kFixedFields || (f.size() - kFixedFields) % kTextFields != 0) return std::nullopt;
  ImportEntry e;
  auto number = numberOf<uint32_t>(f[0]);
  auto when = numberOf<int64_t>(f[1]);
  auto how = wordIndex(kHowWords, f[2]);
  auto state = wordIndex(kStateWords, f[3]);
  auto target = wordIndex(kTargetWords, f[4]);
  auto rin = numberOf<long>(f[5]);
  auto name = unescaped(f[6]);
  auto list = unescaped(f[7]);
  auto targets = numberOf<long>(f[8]);
  auto received = numberOf<long>(f[9]);
  auto lines = numberOf<long>(f[10]);
  auto rins = rinsOfRanges(f[11]);
  if (!number || *number == 0 || !when || !how || !state || !target || !rin || !name || !list || !targets ||
      !received || !lines || !rins)
    return std::nullopt;
  e.number = *number;
  e.when = *when;
  e.how = static_cast<ImportEntry::How>(*how);
  e.state = static_cast<ImportEntry::State>(*state);
  e.target = static_cast<ImportEntry::Target>(*target);
  e.rin = *rin;
  e.name = *name;
  e.list = *list;
  e.targets = *targets;
  e.received = *received;
  e.lines = *lines;
  e.rins = *rins;
  for (size_t i = kFixedFields; i < f.size(); i += kTextFields) {
    auto textName = unescaped(f[i]);
    auto size = numberOf<uint64_t>(f[i + 1]);
    auto hash = numberOf<uint32_t>(f[i + 2], 16);
    if (!textName || !size || !hash || f[i + 2].size() != 8) return std::nullopt;
    e.texts.push_back({*textName, *size, *hash});
  }
  return e;
}

}  // namespace

std::string historyFileBytes(const std::vector<ImportEntry>& entries) {
  std::string text = std::string(kFirstLine) + "\n";
  for (const ImportEntry& e : entries) text += lineOf(e);
  // The checksum covers the first line and all entries, but not "end " itself.
  return text + "end " + hex8(crc32(text.data(), text.size())) + "\n";
}

// The entries of a history file's bytes, oldest first; nothing when the
// bytes are no whole history.
std::optional<std::vector<ImportEntry>> historyEntriesOf(std::string_view bytes) {
  const size_t endAt = bytes.rfind("end ");
  // The last "end " must start exactly 13 bytes before the end; the same letters inside a name
  // come earlier and do no harm.
  if (endAt == std::string_view::npos || endAt + 4 + 8 + 1 != bytes.size() || bytes.back() != '\n')
    return std::nullopt;
  auto crc = numberOf<uint32_t>(bytes.substr(endAt + 4, 8), 16);
  if (!crc || *crc != crc32(bytes.data(), endAt)) return std::nullopt;
  std::string_view body = bytes.substr(0, endAt);
  if (!body.starts_with(std::string(kFirstLine) + "\n")) return std::nullopt;
  body.remove_prefix(kFirstLine.size() + 1);
  std::vector<ImportEntry> entries;
  while (!body.empty()) {
    const size_t newline = body.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    std::optional<ImportEntry> e = entryOf(body.substr(0, newline));
    // Numbers must rise strictly from entry to entry, though gaps are allowed; a duplicate refuses
    // the file.
    if (!e || (!entries.empty() && e->number <= entries.back().number)) return std::nullopt;
    entries.push_back(std::move(*e));
    body.remove_prefix(newline + 1);
  }
  return entries;
}

// Joins runs of consecutive numbers in the order given: 3, 4, 5, 9 becomes "3-5,9". Nothing is
// sorted, and rinsOfRanges takes back only numbers from 1 up.
std::string rinRanges(const std::vector<long>& rins) {
  std::string text;
  for (size_t i = 0; i < rins.size();) {
    size_t j = i;
    while (j + 1 < rins.size() && rins[j + 1] == rins[j] + 1) ++j;
    text += (text.empty() ? "" : ",") + std::to_string(rins[i]);
    if (j > i) text += "-" + std::to_string(rins[j]);
    i = j + 1;
  }
  return text;
}

std::optional<std::vector<long>> rinsOfRanges(std::string_view text) {
  std::vector<long> rins;
  if (text.empty()) return rins;
  // After the last range `at` is size + 1, which ends the loop; the <= lets an empty piece after a
  // trailing comma be examined too.
  for (size_t at = 0; at <= text.size();) {
    size_t comma = std::min(text.find(',', at), text.size());
    std::string_view range = text.substr(at, comma - at);
    const size_t dash = range.find('-');
    auto first = numberOf<long>(range.substr(0, dash));
    auto last = dash == std::string_view::npos ? first : numberOf<long>(range.substr(dash + 1));
    // The limit holds for the span of one range and is tested before any number is stored; with
    // both ends at least 1, the subtraction cannot overflow.
    if (!first || !last || *first < 1 || *last < *first || *last - *first > kMostRins) return std::nullopt;
    for (long r = *first; r <= *last; ++r) rins.push_back(r);
    at = comma + 1;
  }
  return rins;
}

}  // namespace paf
