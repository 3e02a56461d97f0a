#pragma once
// The carry-over between runs: the eleven ImportSettings are written to
// REPEAT.$$$ in the current directory, the working state is reset, and the
// settings are read back and the file deleted.

#include <string>
#include <string_view>

#include "app/session.h"

namespace app {

inline constexpr std::string_view kRepeatFile = "REPEAT.$$$";

// The values that survive the reset, in the order of the file.
struct ImportSettings {
  std::string IndivPath;
  std::string NotesPath;
  std::string TextPath;
  std::string NamePath;
  std::string MarrPath;
  std::string DbDir;
  double TargetRin = 0;
  double MaxRin = 0;
  std::string TargetMode;
  double LineCount = 0;
  std::string TextName;
  friend bool operator==(const ImportSettings&, const ImportSettings&) = default;
};

ImportSettings settingsOf(const SessionValues& v);
void restoreSettings(SessionValues& v, const ImportSettings& s);

// The one line of REPEAT.$$$, with its CR LF.
std::string formatSettings(const ImportSettings& s);
// The inverse of formatSettings; a line that does not hold eleven values is a
// failure.
ImportSettings parseSettings(std::string_view line);

// Runs the cycle and names the state that follows: Import for an import to
// all individuals, else Entry on a cleared screen.
SessionState carryOver(Session& session);

}  // namespace app
