#pragma once
// The in-process operations that the benchmarks time, each on a session with
// the in-memory console, as the session flow would enter them.

#include <filesystem>
#include <map>
#include <string>

#include "app/session.h"

namespace bench {

// key=value lines of DATA/manifest.txt, written by the generator.
std::map<std::string, std::string> readManifest(const std::filesystem::path& data);

// A directory as the user types it at the database prompt.
std::string typedDir(const std::filesystem::path& dir);

// The session's paths for the database in `db` and the text file `text`, as
// the entry screen sets them.
void chooseDatabase(app::Session& s, const std::filesystem::path& db);
void chooseText(app::Session& s, const std::filesystem::path& text);

// The note file check over DbDir's NOTES2.DAT.
void checkNotes(app::Session& s, const std::filesystem::path& db);

// The import of text file `text` into the notes of one individual, up to the
// finished junction's closing of the files.
void importInto(app::Session& s, const std::filesystem::path& db, const std::filesystem::path& text, int rin);

// A name search for a last name alone, answered with Q at the search-again
// prompt. Returns whether the search ended with the not-found line.
bool searchName(app::Session& s, const std::filesystem::path& db, const std::string& lastName);

}  // namespace bench
