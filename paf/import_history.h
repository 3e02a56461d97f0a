#pragma once
// The history of imports of a database, and the undo records it keeps: all
// of it in one folder of the database directory, textloom.history/, a name
// PAF never uses.
//
//   textloom.history/history      the imports, oldest first (layout below)
//   textloom.history/000017.und   the undo record of import 17 (paf/undo_layout.h)
//   textloom.history/undoing      the number of the import an undo is taking back
//
// An import's entry is begun before its first write and ended with what it
// did; its undo record is put in place under the import's number when the
// import ends (or when recovery finishes it). The newest undo records are
// kept, up to kKeptUndoRecords of them or kKeptUndoBytes in all, whichever
// limit comes first; older ones are removed, the newest always kept. An
// import can be undone while its record is there; an undo removes the
// record and marks the entry undone. A textloom.und beside the journal (the
// one record that earlier versions kept) is taken in as the newest import.
//
// The history file is text, one line an import, fields separated by a tab;
// a byte below 32, 127 and '%' in a field are written as %XX:
//   textloom history 1
//   number when how state target rin name list targets received lines rins [text size hash]...
//   end CRC
// `when` is seconds since 1970 (UTC); `how` screen, add, batch or unknown;
// `state` begun, done or undone; `target` one, list, all or unknown; `rins`
// those that received text, as ranges ("1-3,7"); each text file is its name,
// its size and the CRC-32 of its bytes in 8 hex digits; CRC is the CRC-32 of
// every byte before "end", in 8 hex digits. The file is replaced whole (a
// new file, flushed, renamed over it). One that does not read so is kept
// aside as history.damaged (then .damaged.2, ...) and never trusted: the
// history begins again from the undo records there.
// Stored on disk between runs of the program: never change the layout
// without a new first line.
//
// Every function that writes REQUIRES the database locked alone; the
// history is read without the lock (it is only ever replaced whole).
// Failures raise paf::Failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paf {

inline constexpr std::string_view kHistoryFolderName = "textloom.history";
inline constexpr size_t kKeptUndoRecords = 20;
inline constexpr uint64_t kKeptUndoBytes = 64ull * 1024 * 1024;

// A text file as an import read it.
struct TextFileInfo {
  std::string name;  // as the user gave it
  uint64_t size = 0;
  uint32_t hash = 0;  // CRC-32 of its bytes
  friend bool operator==(const TextFileInfo&, const TextFileInfo&) = default;
};
// The size and CRC-32 of the text file `typedPath`, named `name`.
TextFileInfo textFileInfo(std::string_view typedPath, std::string name);

struct ImportEntry {
  enum class How { Unknown, Screen, Add, Batch };
  enum class State { Begun, Done, Undone };
  enum class Target { Unknown, One, List, All };
  uint32_t number = 0;
  int64_t when = 0;
  How how = How::Unknown;
  State state = State::Begun;
  Target target = Target::Unknown;
  long rin = 0;            // One: the individual
  std::string name;        // One: its name, in PAF's code page
  std::string list;        // List: the list file, as given
  long targets = 0;        // the individuals the text was for
  long received = 0;       // those that received text
  long lines = 0;          // the lines added in all
  std::vector<long> rins;  // those that received text, in order
  std::vector<TextFileInfo> texts;
  friend bool operator==(const ImportEntry&, const ImportEntry&) = default;
};

// The history as it stands, for a listing.
struct HistoryListing {
  struct Item {
    ImportEntry entry;
    bool undoable = false;  // its undo record is there and it was not undone
  };
  std::vector<Item> items;             // newest first
  bool damaged = false;                // the history file does not read: listed from the records
  std::vector<std::string> keptAside;  // damaged history files kept aside, by name in the folder
};
// Reads the history of `dbDir` (as typed) without changing anything.
HistoryListing listImportHistory(std::string_view dbDir);

// Begins the entry of an import (its number is given to it) before the
// import's first write, and returns the number.
uint32_t beginImportEntry(std::string_view dbDir, ImportEntry entry);
// Ends it with what the import did; an import that left no undo record and
// gave no individual any text changed nothing and leaves no entry. Never
// throws: a history that cannot be written keeps the entry begun.
void endImportEntry(std::string_view dbDir, uint32_t number, long received, long lines,
                    const std::vector<long>& rins) noexcept;

// The undo record of the import in progress goes to this path: the number
// of the entry begun, or a new one. With `make`, the folder is made when
// missing (and the history put right); without, nothing is written.
std::string undoRecordDestination(std::string_view dbDir, bool make = true);
// The record has been put at undoRecordDestination(): an entry is made for
// it when none was begun, and the oldest records are removed past the
// limits. Never throws.
void undoRecordPlaced(std::string_view dbDir, const std::string& destination) noexcept;

// The newest undo record (the one an undo takes back), as a host path with
// its number; nothing when there is none.
struct UndoRecordFile {
  std::string host;
  uint32_t number = 0;
};
std::optional<UndoRecordFile> newestUndoRecord(std::string_view dbDir);
// The host path of the undo record of import `number`, there or not.
std::string undoRecordPath(std::string_view dbDir, uint32_t number);

// An undo of import `number` begins (on the disk before its first write),
// and has ended: the record is removed and the entry marked undone.
void beginUndoOf(std::string_view dbDir, uint32_t number);
void markUndone(std::string_view dbDir, uint32_t number);
// The import whose undo began and that was not yet marked undone; nothing
// when there is none.
std::optional<uint32_t> undoInProgress(std::string_view dbDir);
// Forgets an undo that was begun and did not take place.
void forgetUndoInProgress(std::string_view dbDir);

// Ranges of RINs as the history holds them ("1-3,7"), and back.
std::string rinRanges(const std::vector<long>& rins);
std::optional<std::vector<long>> rinsOfRanges(std::string_view text);

}  // namespace paf
