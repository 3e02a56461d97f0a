#pragma once
// The session's side of the import and the checks: the screens that show
// what the engines report, the files each phase holds, and the loop over all
// individuals.

#include <cstddef>

#include "app/session.h"
#include "app/text_prechecks.h"
#include "import/note_file_check.h"

namespace app {

// The note file check of DbDir's NOTES2.DAT, held as file 1 while it runs
// (a missing file is created empty), with its standby line at (10, 14).
void checkNoteFile(Session& session, size_t chunkRecords = importer::kNoteCheckChunkRecords);

// The Checks state: the text file pre-checks, then the note file check.
// Names the state that follows.
SessionState runChecks(Session& session);

// The Import state: one run of the engine for TargetRin, with its standby
// screen, progress and notices. The run's files (file_numbers.h) stay
// open for the finished junction or the step to the next individual. Names
// the state that follows: the finished screen; in an import to all, the next
// individual through the carry-over, as long as a whole individual record
// follows; the terminated screen, after a notice, when INDIV2.DAT holds no
// whole individual record.
SessionState runImport(Session& session);

}  // namespace app
