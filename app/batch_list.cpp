/*
 * Turns each line of a batch list into an entry that pairs an individual, by number or by name,
 * with a text file. A line is trimmed, matched against the two forms, and its file resolved
 * against the folder of the list. One that fails a step becomes a problem with its number and
 * reading goes on, so a single pass reports them all.
 */
#include "app/batch_list.h"

#include <charconv>
#include <optional>

#include "paf/code_page.h"
#include "paf/file_access.h"

namespace app {

namespace {

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  // Blanks alone give an empty view; substr from npos would throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// FILE as the file layer takes it: beside LIST unless it is absolute.
std::optional<std::string> pathOf(const std::string& listPath, std::string_view file) {
  std::string system(file);
  if (!file.starts_with('/')) {
    const size_t slash = listPath.find_last_of('/');
    // lists/may.txt with smith.txt gives lists/smith.txt; a list path without a slash leaves the
    // file name as it stands.
    if (slash != std::string::npos) system = listPath.substr(0, slash + 1) + system;
  }
  return paf::typedFormOf(system);
}

}  // namespace

BatchList readBatchList(const std::string& listPath) {
  BatchList list;
  std::optional<std::string> typed = paf::typedFormOf(listPath);
  if (!typed) {
    list.problems.push_back({0, "a path holding a backslash or one of * ? \" < > | cannot be used: \"" +
                                    visible(listPath) + "\""});
    return list;
  }
  paf::LineReader reader(*typed);
  for (int number = 1; !reader.atEnd(); ++number) {
    // Owns the characters that line, who and file point into, so whatever outlives this pass is
    // copied out.
    const std::string text = reader.readLine();
    const std::string_view line = trimmed(text);
    if (line.empty() || line.starts_with('#')) continue;
    BatchLine entry;
    entry.line = number;
    std::string_view who, file;
    const size_t tab = line.find('\t');
    const size_t blank = line.find_first_of(" \t");
    if (allDigits(line.substr(0, blank))) {
      who = line.substr(0, blank);
      if (blank != std::string_view::npos) file = trimmed(line.substr(blank));
      long rin = 0;
      auto [end, ec] = std::from_chars(who.data(), who.data() + who.size(), rin);
      // Only digits get here, so the conversion fails just on overflow; 0 is refused because a rin
      // of 0 marks an entry given by name.
      if (ec != std::errc() || end != who.data() + who.size() || rin < 1) {
        list.problems.push_back({number, "\"" + visible(who) + "\" is no RIN"});
        continue;
      }
      entry.rin = rin;
    } else if (tab != std::string_view::npos && line.substr(0, tab).find(',') != std::string_view::npos) {
      who = trimmed(line.substr(0, tab));
      file = trimmed(line.substr(tab + 1));
      // Names are held in PAF's code page, as --name takes them.
      const std::string name = paf::isValidUtf8(who) ? paf::utf8ToCodePage437(who) : std::string(who);
      splitName(name, entry.name);
      if (entry.name.lastName.empty()) {
        list.problems.push_back({number, "a name needs a surname before the comma"});
        continue;
      }
    } else {
      list.problems.push_back(
          {number,
           "\"" + visible(line) + "\" is neither RIN FILE nor SURNAME, Given followed by a tab and FILE"});
      continue;
    }
    if (file.empty()) {
      // Reached by a number alone, such as 12: trimming has removed a closing tab, so a name
      // without a file has already failed above.
      list.problems.push_back({number, "no text file is given"});
      continue;
    }
    entry.file = std::string(file);
    std::optional<std::string> path = pathOf(listPath, file);
    if (!path) {
      list.problems.push_back(
          {number,
           "a path holding a backslash or one of * ? \" < > | cannot be used: \"" + visible(file) + "\""});
      continue;
    }
    entry.path = *path;
    list.lines.push_back(std::move(entry));
  }
  return list;
}

}  // namespace app
