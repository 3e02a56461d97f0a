/*
 * Keeps a database's import history and its undo records in step, on disk, through crashes.
 * Functions that change the history build a Store, which reads the file, repairs what an
 * interrupted run left, and holds the entries in memory until save() replaces the file whole. The
 * listing and the lookup without `make` take the same steps in memory and write nothing. An import
 * runs beginImportEntry, undoRecordDestination, undoRecordPlaced, endImportEntry; an undo runs
 * beginUndoOf, then markUndone or forgetUndoInProgress. The record files count for more than the
 * text: an entry lost from the history is made again from its record.
 */
#include "paf/import_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <map>
#include <memory>
#include <span>

#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/history_format.h"
#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "paf/name_changes.h"
#include "paf/undo.h"

namespace paf {

namespace {

constexpr std::string_view kHistoryName = "history";
constexpr std::string_view kNewHistoryName = "history.new";
// Also the prefix by which damagedIn finds the numbered copies, such as history.damaged.2.
constexpr std::string_view kDamagedName = "history.damaged";
constexpr std::string_view kUndoingName = "undoing";
constexpr std::string_view kRecordSuffix = ".und";
constexpr size_t kNumberDigits = 6;
// More RINs than a PAF database can hold: a range of the history is no
// longer than this.

std::string folderHost(std::string_view dbDir) {
  return hostPath(std::string(dbDir) + std::string(kHistoryFolderName), NameMatch::Exact);
}

std::string inFolder(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name);
}

// Pads with zeros to the width recordsIn looks for: 17 becomes "17", gets four zeros and gives
// 000017.und.
std::string recordName(uint32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < kNumberDigits) digits.insert(0, kNumberDigits - digits.size(), '0');
  return digits + std::string(kRecordSuffix);
}

// The history file as it names itself in messages.
std::string shownName(std::string_view name) {
  return std::string(kHistoryFolderName) + "/" + std::string(name);
}

// Every change to the folder and its files is reported to the test hooks as
// the change it makes to the disk (paf/name_changes.h).
void syncDirectory(const std::string& dir) { flushNames(dir); }

// A new file of `bytes`, flushed; removed again when that fails.
void writeNewFile(const std::string& host, std::string_view bytes, const std::string& shown) {
  // O_EXCL makes an existing name an error, so callers remove a leftover of that name first.
  const OpenedFile opened = openRegular(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (opened.fd < 0) failOpen(opened, Operation::Open, shown);
  reportFileOp(FileOp::Kind::Create, host);
  // The try begins only after the open succeeded, so the clean-up removes a file this call created
  // and not one that was there before.
  try {
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    writeAt(opened.fd, data, 0, Operation::WriteRecord, shown);
    reportFileOp(FileOp::Kind::Write, host, 0, data);
    // The bytes must be on the disk before the caller renames the file or relies on it; otherwise
    // a crash could leave the name with incomplete contents.
    if (::fdatasync(opened.fd) != 0) throw Failure(Operation::Sync, shown, errno);
    reportFileOp(FileOp::Kind::Sync, host);
  } catch (...) {
    ::close(opened.fd);
    removeName(host);
    throw;
  }
  ::close(opened.fd);
}

// The slash is kept, so "db/textloom.history" gives "db/" and "/x" gives "/" rather than an empty
// string; a bare name gives ".".
std::string parentOf(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : host.substr(0, slash + 1);
}

void ensureFolder(const std::string& folder) {
  // A new folder is a new name in its parent, so the parent is the directory to flush.
  if (makeFolder(folder)) {
    syncDirectory(parentOf(folder));
    return;
  }
  // Saved at once, because the lstat below may overwrite errno.
  const int err = errno;
  struct stat st;
  // An existing folder is the usual case and no error. lstat does not follow links, so a symbolic
  // link to a directory is refused, reported as ENOTDIR like any other non-directory.
  if (err == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  throw Failure(Operation::Open, folder, err == EEXIST ? ENOTDIR : err);
}

// The undo records in the folder: number to size in bytes.
std::map<uint32_t, uint64_t> recordsIn(const std::string& folder) {
  // The map sorts by number, and callers rely on it: rbegin() is the newest record. A folder that
  // cannot be opened gives an empty map.
  std::map<uint32_t, uint64_t> records;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return records;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    // Exactly ten characters, six digits and the suffix; history, undoing and history.damaged all
    // fail here.
    if (name.size() != kNumberDigits + kRecordSuffix.size() || !name.ends_with(kRecordSuffix)) continue;
    uint32_t number = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + kNumberDigits, number);
    // All six characters must be digits: "00a017.und" stops at the a and is skipped. 0 is skipped
    // too, as numbering starts at 1.
    if (ec != std::errc() || end != name.data() + kNumberDigits || number == 0) continue;
    struct stat st;
    if (::lstat(inFolder(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    records[number] = static_cast<uint64_t>(st.st_size);
  }
  ::closedir(d);
  return records;
}

std::vector<std::string> damagedIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d))
    if (std::string_view(e->d_name).starts_with(kDamagedName)) names.emplace_back(e->d_name);
  ::closedir(d);
  // readdir gives no useful order. The sort is by bytes, so history.damaged.10 comes before
  // history.damaged.2.
  std::sort(names.begin(), names.end());
  return names;
}

int64_t modifiedAt(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

// ------------------------------------------------------------ the store

struct Stored {
  bool present = false;  // a history file is there
  // Without a value the history is damaged; a missing file gives a list with no entries instead.
  // Callers must keep the two apart, as only a damaged file is moved aside.
  std::optional<std::vector<ImportEntry>> entries;
};

Stored readStored(const std::string& folder) {
  Stored s;
  const std::string host = inFolder(folder, kHistoryName);
  const OpenedFile opened = openRegular(host.c_str(), O_RDONLY | O_NOFOLLOW);
  if (opened.fd < 0) {
    // No file, or no folder, is a database without imports so far and not a failure.
    if (opened.error == ENOENT || opened.error == ENOTDIR) {
      s.entries.emplace();
      return s;
    }
    if (opened.notRegular) {
      s.present = true;
      return s;  // no history: damaged
    }
    failOpen(opened, Operation::Open, shownName(kHistoryName));
  }
  s.present = true;
  std::string bytes(static_cast<size_t>(opened.size), '\0');
  size_t got = 0;
  try {
    got = readAt(opened.fd, {reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()}, 0,
                 Operation::ReadRecord, host);
  } catch (...) {
    ::close(opened.fd);
    throw;
  }
  ::close(opened.fd);
  // Cut to what was really read, so that a file that shrank after the open is judged by its own
  // bytes and not by padding zeros.
  bytes.resize(got);
  s.entries = historyEntriesOf(bytes);
  return s;
}

// Replaces the history in one step: the new file is written and flushed, then renamed over the old
// one, so a reader without the lock finds either the old history or the new one whole.
void writeStored(const std::string& folder, const std::vector<ImportEntry>& entries) {
  const std::string newHost = inFolder(folder, kNewHistoryName);
  const std::string host = inFolder(folder, kHistoryName);
  const std::string bytes = historyFileBytes(entries);
  // A leftover would make the exclusive create in writeNewFile fail; that there is none is the
  // normal case.
  if (!removeName(newHost) && errno != ENOENT)
    throw Failure(Operation::Delete, shownName(kNewHistoryName), errno);
  writeNewFile(newHost, bytes, shownName(kNewHistoryName));
  if (!renameFile(newHost, host)) {
    // Saved before removeName, which may change errno.
    const int err = errno;
    removeName(newHost);
    throw Failure(Operation::WriteRecord, shownName(kHistoryName), err);
  }
  syncDirectory(folder);
}

// Only the number and the file's time can be recovered from a record here; the other fields keep
// their defaults, so how and target read as unknown.
ImportEntry entryOfRecord(const std::string& folder, uint32_t number) {
  ImportEntry e;
  e.number = number;
  e.when = modifiedAt(inFolder(folder, recordName(number)));
  e.state = ImportEntry::State::Done;
  return e;
}

// The entries of the records that `entries` does not name, in order.
void addRecordsWithoutEntry(const std::string& folder, std::vector<ImportEntry>& entries) {
  // Going through a map also leaves the entries in ascending order, one for each number, which
  // nextNumber and inProgress need when they take back() as the newest. Entries 3 and 5 with
  // records 4 and 5 become 3, 4 and 5, with 4 made from its record.
  std::map<uint32_t, ImportEntry> byNumber;
  for (ImportEntry& e : entries) byNumber[e.number] = std::move(e);
  for (const auto& [number, size] : recordsIn(folder))
    if (!byNumber.count(number)) byNumber[number] = entryOfRecord(folder, number);
  entries.clear();
  for (auto& [number, e] : byNumber) entries.push_back(std::move(e));
}

// Looks at both sources, since either can be ahead: with a last entry 7 and a newest record 9 the
// result is 10. With neither it is 1.
uint32_t nextNumber(const std::string& folder, const std::vector<ImportEntry>& entries) {
  uint32_t highest = entries.empty() ? 0 : entries.back().number;
  const auto records = recordsIn(folder);
  if (!records.empty()) highest = std::max(highest, records.rbegin()->first);
  return highest + 1;
}

// The history for a writer: the folder made, a damaged history kept aside,
// the record of an earlier version taken in, and the entries of imports
// that ended without a word put right.
class Store {
 public:
  explicit Store(std::string_view dbDir) : dbDir_(dbDir), folder_(folderHost(dbDir)) {
    // The folder must exist before anything else, as the later steps rename files into it.
    ensureFolder(folder_);
    // A new history that a crash left before it was renamed never was.
    if (removeName(inFolder(folder_, kNewHistoryName))) syncDirectory(folder_);
    Stored s = readStored(folder_);
    if (!s.entries) {
      keepAside();
      s.entries.emplace();
      // The empty history has to be written even if the caller changes nothing, since the damaged
      // file no longer has its old name.
      changed = true;
    }
    entries = std::move(*s.entries);
    // Does not set `changed`: entries made from records can be made again the same way by the next
    // reader, so nothing is lost if they are not saved.
    addRecordsWithoutEntry(folder_, entries);
    takeInEarlierRecord();
    forgetImportsThatChangedNothing();
  }

  void save() { writeStored(folder_, entries); }
  const std::string& folder() const { return folder_; }
  // The pointer goes into `entries` and is good only until that vector grows or shrinks.
  ImportEntry* find(uint32_t number) {
    for (ImportEntry& e : entries)
      if (e.number == number) return &e;
    return nullptr;
  }
  bool hasRecord(uint32_t number) const { return recordsIn(folder_).count(number) > 0; }
  // The entry begun for the import in progress: the newest, begun, without
  // a record yet.
  ImportEntry* inProgress() {
    if (entries.empty()) return nullptr;
    ImportEntry& e = entries.back();
    return e.state == ImportEntry::State::Begun && !hasRecord(e.number) ? &e : nullptr;
  }

  // In ascending order of number; save() writes them as they stand.
  std::vector<ImportEntry> entries;
  // Set by the repairs in the constructor only. A caller that edits `entries` must call save()
  // itself.
  bool changed = false;  // since it was read

 private:
  void keepAside() {
    const std::string host = inFolder(folder_, kHistoryName);
    std::string name(kDamagedName);
    struct stat st;
    // Stops at the first free name, so the rename does not replace a file kept aside before:
    // history.damaged first, then history.damaged.2, then .3.
    for (int n = 2; ::lstat(inFolder(folder_, name).c_str(), &st) == 0; ++n)
      name = std::string(kDamagedName) + "." + std::to_string(n);
    if (!renameFile(host, inFolder(folder_, name)))
      throw Failure(Operation::Journal, shownName(kHistoryName), errno);
    syncDirectory(folder_);
  }

  void takeInEarlierRecord() {
    const std::string earlier = hostPath(dbDir_ + std::string(kUndoRecordName), NameMatch::Exact);
    struct stat st;
    if (::lstat(earlier.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    ImportEntry e;
    e.number = nextNumber(folder_, entries);
    e.when = static_cast<int64_t>(st.st_mtime);
    e.state = ImportEntry::State::Done;
    // The file is moved before the entry is saved. If the run ends in between,
    // addRecordsWithoutEntry makes the entry from the moved record next time.
    if (!renameFile(earlier, inFolder(folder_, recordName(e.number))))
      throw Failure(Operation::WriteRecord, shownName(recordName(e.number)), errno);
    // The rename touched two directories; the one that gained the name is flushed first, then the
    // one that lost it.
    syncDirectory(folder_);
    syncDirectory(parentOf(earlier));
    entries.push_back(std::move(e));
    changed = true;
  }

  // An entry begun whose import left no record stands for no change (ended
  // by a signal with the files as it found them, or before its first
  // write), unless it is the newest and a record is in progress: the import
  // that is running, or whose record recovery is to finish.
  void forgetImportsThatChangedNothing() {
    const std::string inProgress = hostPath(dbDir_ + std::string(kUndoInProgressName), NameMatch::Exact);
    struct stat st;
    const bool recording = ::lstat(inProgress.c_str(), &st) == 0;
    const auto records = recordsIn(folder_);
    const uint32_t newest = entries.empty() ? 0 : entries.back().number;
    // With entries 5 and 6 both begun and without records, 5 goes and 6 stays while a record is in
    // progress; when none is, both go.
    if (std::erase_if(entries, [&](const ImportEntry& e) {
          return e.state == ImportEntry::State::Begun && !records.count(e.number) &&
                 !(recording && e.number == newest);
        }) > 0)
      changed = true;
  }

  std::string dbDir_;
  std::string folder_;
};

// The oldest records past the limits, the newest kept whatever its size.
void removeOldRecords(const std::string& folder) {
  const auto records = recordsIn(folder);
  size_t kept = 0;
  uint64_t bytes = 0;
  bool dropping = false;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    // Walks from newest to oldest. With sizes of 30, 30, 10 and 1 MiB and the 64 MiB limit, the
    // first two are kept (60), the third would make 70 and goes, and the fourth goes as well
    // although 61 would fit, so the kept records have no gap.
    if (kept == 0 || (!dropping && kept < kKeptUndoRecords && bytes + it->second <= kKeptUndoBytes)) {
      ++kept;
      bytes += it->second;
      continue;
    }
    dropping = true;  // everything older goes too
    removeName(inFolder(folder, recordName(it->first)));
  }
  if (dropping) syncDirectory(folder);
}

}  // namespace

TextFileInfo textFileInfo(std::string_view typedPath, std::string name) {
  TextFileInfo info;
  info.name = std::move(name);
  const std::string host = hostPath(typedPath);
  const OpenedFile opened = openRegular(host.c_str(), O_RDONLY);
  if (opened.fd < 0) failOpen(opened, Operation::Open, host);
  // Closes the file on every way out, including a readAt that throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{opened.fd};
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(64 * 1024);
  // info.size is both the running total and the next offset, so the size reported is the number of
  // bytes hashed. With full reads, 150000 bytes come as 65536, 65536 and 18928, and a read of 0
  // ends the loop. An empty file keeps size 0 and hash 0.
  for (size_t n; (n = readAt(opened.fd, {buffer.get(), 64 * 1024}, info.size, Operation::ReadLine, host)) > 0;
       info.size += n)
    info.hash = crc32(buffer.get(), n, info.hash);
  return info;
}

// Does without Store, whose constructor makes the folder and moves files; the same steps are done
// here on copies in memory.
HistoryListing listImportHistory(std::string_view dbDir) {
  HistoryListing listing;
  const std::string folder = folderHost(dbDir);
  Stored s = readStored(folder);
  listing.damaged = !s.entries;
  std::vector<ImportEntry> entries = s.entries ? std::move(*s.entries) : std::vector<ImportEntry>{};
  addRecordsWithoutEntry(folder, entries);
  const auto records = recordsIn(folder);
  // The record of an earlier version, not yet taken in: the newest import.
  const std::string earlier = hostPath(std::string(dbDir) + std::string(kUndoRecordName), NameMatch::Exact);
  struct stat st;
  if (::lstat(earlier.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ImportEntry e;
    // The number a Store would give this record when taking it in, so the listing and a later
    // writer agree.
    e.number = nextNumber(folder, entries);
    e.when = static_cast<int64_t>(st.st_mtime);
    e.state = ImportEntry::State::Done;
    listing.items.push_back({e, true});
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    // The state is checked as well as the record, because markUndone saves the state before it
    // removes the record and may be interrupted between the two.
    const bool undoable = it->state != ImportEntry::State::Undone && records.count(it->number) > 0;
    listing.items.push_back({std::move(*it), undoable});
  }
  listing.keptAside = damagedIn(folder);
  return listing;
}

uint32_t beginImportEntry(std::string_view dbDir, ImportEntry entry) {
  Store store(dbDir);
  // Number and state are set here whatever the caller passed; only a time of 0 is filled in, any
  // other is kept.
  entry.number = nextNumber(store.folder(), store.entries);
  entry.state = ImportEntry::State::Begun;
  if (entry.when == 0) entry.when = static_cast<int64_t>(std::time(nullptr));
  store.entries.push_back(std::move(entry));
  store.save();
  return store.entries.back().number;
}

void endImportEntry(std::string_view dbDir, uint32_t number, long received, long lines,
                    const std::vector<long>& rins) noexcept {
  try {
    Store store(dbDir);
    ImportEntry* e = store.find(number);
    // The Store just built may have dropped the entry already, if the import left no record and
    // none is in progress. Its other repairs still need saving.
    if (!e) {
      if (store.changed) store.save();
      return;
    }
    // Both conditions are needed: a record with no one receiving text can still be undone, and so
    // keeps its entry.
    if (received == 0 && !store.hasRecord(number)) {
      std::erase_if(store.entries, [&](const ImportEntry& x) { return x.number == number; });
    } else {
      e->state = ImportEntry::State::Done;
      e->received = received;
      e->lines = lines;
      e->rins = rins;
    }
    store.save();
  } catch (...) {
    // The entry stays begun: the listing says the import did not finish.
  }
}

std::string undoRecordDestination(std::string_view dbDir, bool make) {
  if (!make) {
    // As a writer would find it: the newest entry begun without a record,
    // or the number after every entry, record and earlier record.
    const std::string folder = folderHost(dbDir);
    Stored s = readStored(folder);
    std::vector<ImportEntry> entries = s.entries ? std::move(*s.entries) : std::vector<ImportEntry>{};
    addRecordsWithoutEntry(folder, entries);
    const auto records = recordsIn(folder);
    if (!entries.empty() && entries.back().state == ImportEntry::State::Begun &&
        !records.count(entries.back().number))
      return inFolder(folder, recordName(entries.back().number));
    struct stat st;
    const bool earlier =
        ::lstat(hostPath(std::string(dbDir) + std::string(kUndoRecordName), NameMatch::Exact).c_str(), &st) ==
            0 &&
        S_ISREG(st.st_mode);
    // A writer would first take in the earlier record under the next number. With entries up to 7
    // and such a record, that one becomes 8 and this import 9.
    return inFolder(folder, recordName(nextNumber(folder, entries) + (earlier ? 1 : 0)));
  }
  Store store(dbDir);
  const ImportEntry* e = store.inProgress();
  const uint32_t number = e ? e->number : nextNumber(store.folder(), store.entries);
  return inFolder(store.folder(), recordName(number));
}

void undoRecordPlaced(std::string_view dbDir, const std::string& destination) noexcept {
  try {
    Store store(dbDir);  // an entry for a record without one is made here
    // Only the files go; entries of removed records stay in the history and are listed as not
    // undoable. An entry that was begun stays begun until endImportEntry.
    removeOldRecords(store.folder());
    store.save();
  } catch (...) {
    // The record is in place; the history lists it from the record.
  }
  (void)destination;
}

std::optional<UndoRecordFile> newestUndoRecord(std::string_view dbDir) {
  // Nothing is created for a database that has never had an import.
  struct stat st;
  // Checked first because building a Store makes the folder.
  if (::lstat(folderHost(dbDir).c_str(), &st) != 0 &&
      ::lstat(hostPath(std::string(dbDir) + std::string(kUndoRecordName), NameMatch::Exact).c_str(), &st) !=
          0)
    return std::nullopt;
  Store store(dbDir);
  // A plain lookup leaves the history file untouched; only repairs are written.
  if (store.changed) store.save();
  const auto records = recordsIn(store.folder());
  if (records.empty()) return std::nullopt;
  const uint32_t number = records.rbegin()->first;
  return UndoRecordFile{inFolder(store.folder(), recordName(number)), number};
}

std::string undoRecordPath(std::string_view dbDir, uint32_t number) {
  return inFolder(folderHost(dbDir), recordName(number));
}

// The folder must exist already, as it is not made here. The mark is flushed, file and directory,
// before returning, so that it is on the disk when the undo starts writing.
void beginUndoOf(std::string_view dbDir, uint32_t number) {
  const std::string folder = folderHost(dbDir);
  const std::string host = inFolder(folder, kUndoingName);
  // The newline shows that the number is complete: if only "1" of "17" had reached the disk,
  // undoInProgress would not take it for import 1.
  const std::string text = std::to_string(number) + "\n";
  removeName(host);
  writeNewFile(host, text, shownName(kUndoingName));
  syncDirectory(folder);
}

// The order lets an interrupted call be repeated: first the history says undone, then the record
// goes, and the mark goes last. Until then undoInProgress still names the import.
void markUndone(std::string_view dbDir, uint32_t number) {
  Store store(dbDir);
  if (ImportEntry* e = store.find(number)) e->state = ImportEntry::State::Undone;
  store.save();
  const std::string record = inFolder(store.folder(), recordName(number));
  // A record already gone is accepted, as when an earlier call got this far. Any other failure
  // throws and leaves the mark in place.
  if (!removeName(record) && errno != ENOENT)
    throw Failure(Operation::Delete, shownName(recordName(number)), errno);
  removeName(inFolder(store.folder(), kUndoingName));
  syncDirectory(store.folder());
}

std::optional<uint32_t> undoInProgress(std::string_view dbDir) {
  const std::string host = inFolder(folderHost(dbDir), kUndoingName);
  const OpenedFile opened = openRegular(host.c_str(), O_RDONLY | O_NOFOLLOW);
  if (opened.fd < 0) return std::nullopt;
  // Room for the ten digits of the largest 32-bit number, 4294967295, and the newline.
  char text[16] = {};
  const ssize_t n = ::pread(opened.fd, text, sizeof text - 1, 0);
  ::close(opened.fd);
  // Covers a failed read (-1), an empty file and a lone newline. For "17" and its newline n is 3,
  // and the first two characters are parsed.
  if (n <= 1 || text[n - 1] != '\n') return std::nullopt;
  return numberOf<uint32_t>(std::string_view(text, static_cast<size_t>(n - 1)));
}

void forgetUndoInProgress(std::string_view dbDir) {
  const std::string folder = folderHost(dbDir);
  // The entry and its record are left alone, so the import can still be undone later.
  if (removeName(inFolder(folder, kUndoingName))) syncDirectory(folder);
}

}  // namespace paf
