/*
 * Carries the import settings across a reset of the session by way of a one-line file. A single
 * visitor fixes the order of the values for both writing and reading. carryOver holds the written
 * line in a local through the reset and hands it to the reading half, which accepts the file only
 * if it matches. Saving therefore has to come before the reset and restoring after it.
 */
#include "app/carry_over.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "paf/coding.h"
#include "paf/file_access.h"

namespace app {

static constexpr int kRepeatFileNumber = 4;

ImportSettings settingsOf(const SessionValues& v) { return v; }

// Assigns the ImportSettings base alone; the other members of v keep their values.
void restoreSettings(SessionValues& v, const ImportSettings& s) { static_cast<ImportSettings&>(v) = s; }

namespace {

// Six texts, four numbers and TextName. It must equal the number of visits in forEachSetting,
// since the reader knows the last value by its index, 10.
constexpr int kSettingCount = 11;

// Visits the settings in the order of the file, with the index of each.
template <class Settings, class Visit>
void forEachSetting(Settings& s, Visit visit) {
  int i = 0;
  for (auto* text : {&s.IndivPath, &s.NotesPath, &s.TextPath, &s.NamePath, &s.MarrPath, &s.DbDir})
    visit(i++, *text);
  visit(i++, s.TargetRin);
  visit(i++, s.MaxRin);
  visit(i++, s.TargetMode);
  visit(i++, s.LineCount);
  // Has to stay a text at the end: digits() needs a comma after its number.
  visit(i++, s.TextName);
}

struct SettingsWriter {
  std::string line;
  void operator()(int i, const std::string& text) { put(i, '"' + text + '"'); }
  void operator()(int i, double number) { put(i, paf::shortestDecimal(number)); }
  void operator()(int i, long number) { put(i, std::to_string(number)); }
  void put(int i, const std::string& value) { line += (i == 0 ? "" : ",") + value; }
};

// Between calls pos stands on the first character of the next value, so the values can be taken
// only in visiting order.
struct SettingsReader {
  std::string_view line;
  size_t pos = 0;

  [[noreturn]] void fail() const {
    throw paf::Failure(paf::Operation::ReadLine, std::string(kRepeatFile), EINVAL,
                       "the saved settings cannot be read");
  }
  void separator(bool last) {
    if (last) {
      if (pos != line.size()) fail();
    } else if (pos >= line.size() || line[pos++] != ',') {
      fail();
    }
  }
  // From the opening quote to the closing one: the quote that is followed by
  // the separator (or the end of the line for the last value).
  void operator()(int i, std::string& value) {
    const bool last = i == kSettingCount - 1;
    if (pos >= line.size() || line[pos] != '"') fail();
    size_t close = pos + 1;
    for (;; ++close) {
      close = line.find('"', close);
      if (close == std::string_view::npos) fail();
      // Before the last value, a quote inside a text is kept when no comma follows it: "a"b",
      // yields a"b.
      if (last ? close + 1 == line.size() : (close + 1 < line.size() && line[close + 1] == ',')) break;
    }
    value = std::string(line.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    separator(last);
  }
  // No number is the last value.
  std::string digits() {
    size_t end = line.find(',', pos);
    if (end == std::string_view::npos) fail();
    std::string text(line.substr(pos, end - pos));
    pos = end;
    separator(false);
    // strtod would turn an empty text into 0 with nothing left over, and the check on stop would
    // let it pass.
    if (text.empty()) fail();
    return text;
  }
  void operator()(int, double& value) {
    const std::string text = digits();
    char* stop = nullptr;
    value = std::strtod(text.c_str(), &stop);
    if (*stop != '\0') fail();
  }
  void operator()(int, long& value) {
    const std::string text = digits();
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) fail();
  }
};

}  // namespace

std::string formatSettings(const ImportSettings& s) {
  SettingsWriter writer;
  forEachSetting(s, [&](int i, const auto& value) { writer(i, value); });
  return writer.line + "\r\n";
}

ImportSettings parseSettings(std::string_view line) {
  // formatSettings ends the line with CR LF while readSavedSettings passes it without; both are
  // taken.
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);
  SettingsReader reader{line};
  ImportSettings s;
  forEachSetting(s, [&](int i, auto& value) { reader(i, value); });
  return s;
}

std::string saveSettings(paf::FileTable& files, const ImportSettings& settings) {
  const std::string written = formatSettings(settings);
  files.openLineOutput(kRepeatFileNumber, kRepeatFile).write(written);
  files.close({kRepeatFileNumber});
  return written;
}

ImportSettings readSavedSettings(paf::FileTable& files, std::string_view written) {
  // The file is the system's own, always written under this spelling.
  paf::LineReader& saved = files.openLineInput(kRepeatFileNumber, kRepeatFile, paf::NameMatch::Exact);
  std::optional<std::string> line;
  if (!saved.atEnd()) line = saved.readLine();
  // False when a second line follows the first.
  const bool oneLine = saved.atEnd();
  // Closed before the check, so that a mismatch does not leave number 4 open.
  files.close({kRepeatFileNumber});
  // Another program that wrote the file meanwhile must not hand this one its
  // settings, nor lose its own.
  if (!line || !oneLine || *line + "\r\n" != written)
    throw paf::Failure(paf::Operation::ReadLine, paf::Category::Damaged, std::string(kRepeatFile), 0,
                       "it holds settings this program did not write");
  // Deleted only once the content has matched what was written; the values are then parsed from
  // the copy in line.
  paf::deleteFile(kRepeatFile, paf::NameMatch::Exact);
  return parseSettings(*line);
}

SessionState carryOver(Session& session) {
  const std::string written = saveSettings(session.files, settingsOf(session.v));
  session.reset();
  restoreSettings(session.v, readSavedSettings(session.files, written));

  if (importTarget(session.v) == ImportTarget::AllIndividuals) return SessionState::Import;
  // On the way back to entry the six texts from IndivPath to DbDir are kept, while the target and
  // the text name are cleared.
  session.v.TargetRin = 0;
  session.v.MaxRin = 0;
  session.v.LineCount = 0;
  session.v.TargetMode.clear();
  session.v.TextName.clear();
  session.console.clear();
  return SessionState::Entry;
}

}  // namespace app
