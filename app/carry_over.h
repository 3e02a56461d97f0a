#pragma once
// The carry-over between runs: the eleven ImportSettings are written to
// REPEAT.$$$ in the current directory, the working state is reset, and the
// settings are read back and the file deleted.

#include <string>
#include <string_view>

#include "app/session.h"

namespace app {

inline constexpr std::string_view kRepeatFile = "REPEAT.$$$";

// The carried part of the working state, and the working state with the
// carried part put back.
ImportSettings settingsOf(const SessionValues& v);
void restoreSettings(SessionValues& v, const ImportSettings& s);

// The one line of REPEAT.$$$, with its CR LF.
std::string formatSettings(const ImportSettings& s);
// The inverse of formatSettings; a line that does not hold eleven values is a
// failure.
ImportSettings parseSettings(std::string_view line);

// The two halves of the cycle, around the reset. saveSettings writes the
// settings to REPEAT.$$$ as file 4 and returns the line written.
// readSavedSettings reads the line back and deletes the file; a file that
// holds anything but the line `written` (another program wrote it
// meanwhile) is a failure of REPEAT.$$$, and the file is left to its writer.
std::string saveSettings(paf::FileTable& files, const ImportSettings& settings);
ImportSettings readSavedSettings(paf::FileTable& files, std::string_view written);

// Runs the cycle and names the state that follows: Import for an import to
// all individuals, else Entry on a cleared screen.
SessionState carryOver(Session& session);

}  // namespace app
