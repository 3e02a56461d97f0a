#include "app/carry_over.h"

#include <cerrno>
#include <cstdlib>

#include "paf/coding.h"
#include "paf/file_access.h"

namespace app {

static constexpr int kRepeatFileNumber = 4;

ImportSettings settingsOf(const SessionValues& v) {
  return {v.IndivPath, v.NotesPath, v.TextPath,   v.NamePath,  v.MarrPath, v.DbDir,
          v.TargetRin, v.MaxRin,    v.TargetMode, v.LineCount, v.TextName};
}

void restoreSettings(SessionValues& v, const ImportSettings& s) {
  v.IndivPath = s.IndivPath;
  v.NotesPath = s.NotesPath;
  v.TextPath = s.TextPath;
  v.NamePath = s.NamePath;
  v.MarrPath = s.MarrPath;
  v.DbDir = s.DbDir;
  v.TargetRin = s.TargetRin;
  v.MaxRin = s.MaxRin;
  v.TargetMode = s.TargetMode;
  v.LineCount = s.LineCount;
  v.TextName = s.TextName;
}

static std::string quoted(const std::string& text) { return '"' + text + '"'; }

std::string formatSettings(const ImportSettings& s) {
  using paf::shortestDecimal;
  return quoted(s.IndivPath) + ',' + quoted(s.NotesPath) + ',' + quoted(s.TextPath) + ',' +
         quoted(s.NamePath) + ',' + quoted(s.MarrPath) + ',' + quoted(s.DbDir) + ',' +
         shortestDecimal(s.TargetRin) + ',' + shortestDecimal(s.MaxRin) + ',' + quoted(s.TargetMode) + ',' +
         shortestDecimal(s.LineCount) + ',' + quoted(s.TextName) + "\r\n";
}

namespace {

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
  std::string text(bool last) {
    if (pos >= line.size() || line[pos] != '"') fail();
    size_t close = pos + 1;
    for (;; ++close) {
      close = line.find('"', close);
      if (close == std::string_view::npos) fail();
      if (last ? close + 1 == line.size() : (close + 1 < line.size() && line[close + 1] == ',')) break;
    }
    std::string value(line.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    separator(last);
    return value;
  }
  double number() {
    size_t end = line.find(',', pos);
    if (end == std::string_view::npos) fail();
    std::string digits(line.substr(pos, end - pos));
    char* stop = nullptr;
    double value = std::strtod(digits.c_str(), &stop);
    if (digits.empty() || *stop != '\0') fail();
    pos = end;
    separator(false);
    return value;
  }
};

}  // namespace

ImportSettings parseSettings(std::string_view line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);
  SettingsReader r{line};
  ImportSettings s;
  s.IndivPath = r.text(false);
  s.NotesPath = r.text(false);
  s.TextPath = r.text(false);
  s.NamePath = r.text(false);
  s.MarrPath = r.text(false);
  s.DbDir = r.text(false);
  s.TargetRin = r.number();
  s.MaxRin = r.number();
  s.TargetMode = r.text(false);
  s.LineCount = r.number();
  s.TextName = r.text(true);
  return s;
}

SessionState carryOver(Session& session) {
  paf::FileTable& files = session.files;
  files.openLineOutput(kRepeatFileNumber, kRepeatFile).write(formatSettings(settingsOf(session.v)));
  files.close({kRepeatFileNumber});

  session.reset();

  // The file is the system's own, always written under this spelling.
  std::string line = files.openLineInput(kRepeatFileNumber, kRepeatFile, paf::NameMatch::Exact).readLine();
  files.close({kRepeatFileNumber});
  paf::deleteFile(kRepeatFile, paf::NameMatch::Exact);
  restoreSettings(session.v, parseSettings(line));

  if (importTarget(session.v) == ImportTarget::AllIndividuals) return SessionState::Import;
  session.v.TargetRin = 0;
  session.v.MaxRin = 0;
  session.v.LineCount = 0;
  session.v.TargetMode.clear();
  session.v.TextName.clear();
  session.console.clear();
  return SessionState::Entry;
}

}  // namespace app
