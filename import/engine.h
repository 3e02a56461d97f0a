#pragma once
// The note append engine: appends the lines of the text file to the end of
// the notes of one individual, TargetRin.
//
// Files of a run: 1 = INDIV2.DAT (IndivPath, 92-byte records), 2 = NOTES2.DAT
// (NotesPath = DbDir + "notes2.dat", 128-byte records, created when missing),
// 3 = the text file (TextPath, line input). They stay open after the run; the
// finished junction or the step to the next individual closes them.

#include "app/session.h"

namespace import {

// One run of the engine for TargetRin; names the state that follows: the
// finished screen, or, in an import to all individuals, the next individual
// through the carry-over. An import to all into an INDIV2.DAT without a whole
// individual record shows a notice and ends at the terminated screen.
app::SessionState appendTextToNotes(app::Session& session);

enum class RunEnd {
  EndOfText,     // every line of the text file was taken
  LineLimit,     // the notes reached 704 lines; the limit screen was shown
  NoteFileFull,  // a further note record would lie above 32767; a notice was shown
};

// Every write of one run, from the end of the individual's notes to the
// closed chain. REQUIRES: files 1 to 3 open as appendTextToNotes opens them,
// LineCount 0. The chain is walked read-only first: a damaged chain is a
// Failure(DamagedNotes) with nothing written. A line longer than 32768
// characters is a Failure(LineFilter). Every other failure propagates as it is
// raised, leaving what was written so far; appendTextToNotes runs this under a
// rollback journal, which then undoes it.
RunEnd appendToNotesOfTarget(app::Session& session);

}  // namespace import
