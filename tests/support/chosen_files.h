#pragma once
// The files a session has chosen, as the entry screen leaves them.

#include <string>

#include "app/session.h"
#include "paf/database.h"

namespace testing_support {

// The database directory and the text file's directory and name as typed
// (the backslash rule applied), and the paths the session joins from them.
inline void chooseFiles(app::SessionValues& v, const std::string& dbDir, const std::string& textDir,
                        const std::string& textName) {
  v.DbDir = dbDir;
  v.IndivPath = paf::databasePath(dbDir, paf::PafFile::Individuals);
  v.NamePath = paf::databasePath(dbDir, paf::PafFile::Names);
  v.MarrPath = paf::databasePath(dbDir, paf::PafFile::Marriages);
  v.TextDir = textDir;
  v.TextName = textName;
  v.TextPath = textDir + textName;
}

}  // namespace testing_support
