#include "paf/recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <stdexcept>

#include "paf/byte_overlay.h"
#include "paf/coding.h"
#include "paf/failure.h"
#include "paf/file_access.h"
#include "paf/journal_files.h"
#include "paf/journal_layout.h"
#include "paf/journal_reader.h"

namespace paf {

namespace jl = journal;

namespace {

using jl::Journal;
using jl::Region;

// A larger file of the journal's name is none.
constexpr uint64_t kLargestJournal = 256 << 20;
constexpr int kMostKeptNames = 99;

class KeptAside : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DataFile {
  std::string path;
  int fd = -1;
  uint64_t length = 0;
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile() {
    if (fd >= 0) ::close(fd);
  }
};

std::vector<uint8_t> bytesAt(const DataFile& f, uint64_t offset, size_t n) {
  std::vector<uint8_t> out(n);
  jl::readAll(f.fd, f.path, out, offset);
  return out;
}

// Gives the journal a name that no file has and returns it.
std::string keepAside(const std::string& journal) {
  for (int n = 1; n <= kMostKeptNames; ++n) {
    std::string name = journal + "." + std::to_string(n);
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0) continue;
    if (errno != ENOENT) break;
    if (::rename(journal.c_str(), name.c_str()) != 0)
      throw Failure(Operation::Journal, journal, errno, "the journal could not be kept aside");
    return jl::baseName(name);
  }
  throw Failure(Operation::Journal, journal, EEXIST, "no free name to keep the journal aside");
}

// What the journal asks of the files: which entries are complete runs, the
// writes they keep, and each file's length at the end.
struct Plan {
  size_t complete = 0;       // the entries before this one belong to complete runs
  std::vector<Region> kept;  // in the order of the log: writes made at once, then held back
  std::vector<Region> heldBack;
  std::vector<Region> inProgress;
  long lastDoneRin = 0;
  std::vector<uint64_t> targets = std::vector<uint64_t>(jl::kSlots);
};

// The runs complete in the journal, and the writes of the one in progress.
Plan classify(Journal& j) {
  Plan plan;
  for (size_t i = 0; i < j.entries.size(); ++i)
    if (j.entries[i].kind == jl::kDoneEntry && (!j.sealed || j.entries[i].end <= j.logLength))
      plan.complete = i + 1;
  // A seal counts once the log it takes in is on the disk with it, which is
  // before any held-back write is made; a seal whose log is torn never was,
  // and the group is still open.
  if (j.sealed && (plan.complete ? j.entries[plan.complete - 1].end : jl::kLogOffset) != j.logLength) {
    j.sealed = false;
    plan.complete = 0;
    for (size_t i = 0; i < j.entries.size(); ++i)
      if (j.entries[i].kind == jl::kDoneEntry) plan.complete = i + 1;
  }
  for (int s = 0; s < jl::kSlots; ++s) plan.targets[s] = j.sealed ? j.slots[s].target : j.slots[s].base;
  for (size_t i = 0; i < j.entries.size(); ++i) {
    const jl::Entry& e = j.entries[i];
    if (e.kind == jl::kWriteEntry) {
      Region w;
      if (!jl::writeOf(e, j, w)) throw KeptAside("an entry that does not parse");
      (i < plan.complete ? plan.kept : plan.inProgress).push_back(w);
    } else if (i < plan.complete) {
      std::vector<Region> regions;
      if (!jl::regionsOf(e, j, regions)) throw KeptAside("an entry that does not parse");
      for (const Region& r : regions) {
        plan.kept.push_back(r);
        plan.heldBack.push_back(r);
      }
      plan.lastDoneRin = static_cast<long>(getUint32(&e.payload[jl::kDoneRinOffset]));
      if (!j.sealed)
        for (int s = 0; s < jl::kSlots; ++s)
          plan.targets[s] = getUint64(&e.payload[jl::kDoneLengthsOffset + 8 * s]);
    }
  }
  return plan;
}

// The length each file has once the complete runs' writes made at once are
// on it: the length the group's seal finds.
std::vector<uint64_t> sealLengths(const Journal& j, const Plan& plan) {
  std::vector<uint64_t> lengths(jl::kSlots);
  for (int s = 0; s < jl::kSlots; ++s) lengths[s] = j.slots[s].base;
  for (const Region& w : plan.kept)
    if (w.madeAtOnce) lengths[w.slot] = std::max(lengths[w.slot], w.offset + w.bytes.size());
  return lengths;
}

// How well the files' lengths are known.
enum class Knowledge {
  Open,     // an open group on the system it ran on: every write of the runs, in order
  Sealed,   // a sealed group on the system that sealed it: the seal's lengths or the final ones
  Bounded,  // after a restart: anything within the group's reserved growth
};

// Opens the journal's files and checks their lengths. True when some file
// is not as the journal's end leaves it.
bool openFiles(const Journal& j, const Plan& plan, const std::string& dir, bool dryRun, Knowledge known,
               std::vector<DataFile>& files) {
  bool changes = plan.complete > 0;
  const std::vector<uint64_t> sealed = sealLengths(j, plan);
  for (int s = 0; s < jl::kSlots; ++s) {
    const jl::SlotInfo& info = j.slots[s];
    if (info.name.empty()) continue;
    DataFile& f = files[s];
    f.path = dir + info.name;
    OpenedFile data = openRegular(f.path.c_str(), (dryRun ? O_RDONLY : O_RDWR) | O_NOFOLLOW);
    if (data.notRegular) failOpen(data, Operation::Open, f.path);
    if (data.fd < 0) throw KeptAside(info.name + " cannot be opened");
    f.fd = data.fd;
    f.length = data.size;
    if (f.length != plan.targets[s]) changes = true;
    std::set<uint64_t> lengths{sealed[s]};
    if (known == Knowledge::Open) {
      // Then each write of the run in progress.
      uint64_t length = sealed[s];
      for (const Region& w : plan.inProgress)
        if (w.slot == s) lengths.insert(length = std::max(length, w.offset + w.bytes.size()));
    } else if (known == Knowledge::Sealed) {
      lengths.insert(plan.targets[s]);
    }
    const bool fits = known == Knowledge::Bounded ? f.length >= std::min(info.base, plan.targets[s]) &&
                                                        f.length <= std::max(info.limit, plan.targets[s])
                                                  : lengths.count(f.length) > 0;
    if (!fits) throw KeptAside(info.name + " has a length the import cannot have left");
  }
  return changes;
}

// The bytes each file holds once every kept write is made, up to its final
// length.
std::vector<ByteOverlay> finalBytes(const Plan& plan) {
  std::vector<ByteOverlay> after(jl::kSlots);
  for (const Region& r : plan.kept) after[r.slot].put(r.offset, r.bytes);
  for (int s = 0; s < jl::kSlots; ++s) after[s].cut(plan.targets[s]);
  return after;
}

// Every region the runs held back holds the bytes there before the group
// or, sealed, its new ones: each lies within a sector, so a torn write of
// the seal's writes leaves it one or the other. An open group on the system
// it ran on has all the bytes the complete runs wrote at once.
void verify(const Journal& j, const Plan& plan, const std::vector<DataFile>& files, Knowledge known) {
  const std::vector<ByteOverlay> after = finalBytes(plan);
  for (const Region& r : plan.heldBack) {
    if (!r.checked) continue;
    const uint64_t end = r.offset + r.bytes.size();
    if (j.sealed && end > plan.targets[r.slot]) continue;  // cut off by the import itself
    if (end > files[r.slot].length)
      throw KeptAside(j.slots[r.slot].name + " is shorter than the import left it");
    std::vector<uint8_t> now = bytesAt(files[r.slot], r.offset, r.bytes.size());
    bool old = crc32(now.data(), now.size()) == r.oldCrc;
    std::vector<uint8_t> final(now);
    after[r.slot].copyOnto(r.offset, final);
    if (!old && !(j.sealed && now == final))
      throw KeptAside(j.slots[r.slot].name + " does not hold the bytes the import found");
  }
  if (known != Knowledge::Open) return;
  std::vector<ByteOverlay> madeAtOnce(jl::kSlots);
  for (const Region& r : plan.kept)
    if (r.madeAtOnce) madeAtOnce[r.slot].put(r.offset, r.bytes);
  for (int s = 0; s < jl::kSlots; ++s)
    for (const auto& [offset, bytes] : madeAtOnce[s].runs())
      if (offset + bytes.size() > files[s].length || bytesAt(files[s], offset, bytes.size()) != bytes)
        throw KeptAside(j.slots[s].name + " does not hold the bytes the import wrote");
}

// The ranges over the files' bytes before the group that the plan writes.
std::vector<FileRange> overOldBytes(const Journal& j, const Plan& plan) {
  std::vector<FileRange> ranges;
  if (j.sealed) return ranges;
  for (const Region& r : plan.heldBack)
    if (r.checked) ranges.push_back({j.slots[r.slot].name, r.offset, r.bytes.size()});
  return ranges;
}

std::vector<FileLength> finalLengths(const Journal& j, const Plan& plan) {
  std::vector<FileLength> lengths;
  for (int s = 0; s < jl::kSlots; ++s)
    if (!j.slots[s].name.empty()) lengths.push_back({j.slots[s].name, plan.targets[s]});
  return lengths;
}

// Seals an open group as its own seal would: each file is given the length
// the seal finds (what the run in progress appended is cut off), and the
// header, sealed with this system's identity, is on the disk before any
// held-back write is made. A recovery that stops after this is finished by
// the next as a sealed group.
void seal(const Journal& j, const Plan& plan, int jfd, const std::string& journalPath,
          std::vector<DataFile>& files) {
  const std::vector<uint64_t> lengths = sealLengths(j, plan);
  for (int s = 0; s < jl::kSlots; ++s) {
    if (files[s].fd < 0 || files[s].length == lengths[s]) continue;
    jl::truncateFile(files[s].fd, files[s].path, lengths[s]);
    files[s].length = lengths[s];
  }
  std::vector<uint8_t> header(j.bytes.begin(), j.bytes.begin() + jl::kHeaderSize);
  putUint32(&header[jl::kStateOffset], jl::kStateSealed);
  putUint64(&header[jl::kLogLengthOffset], plan.complete ? j.entries[plan.complete - 1].end : jl::kLogOffset);
  for (int s = 0; s < jl::kSlots; ++s)
    putUint64(&header[jl::kSlotsOffset + s * jl::kSlotSize + jl::kSlotTargetOffset], plan.targets[s]);
  const std::string id = jl::bootId();
  std::fill_n(header.begin() + jl::kBootIdOffset, jl::kBootIdWidth, uint8_t{0});
  std::copy_n(id.begin(), std::min(id.size(), jl::kBootIdWidth), header.begin() + jl::kBootIdOffset);
  putUint32(&header[jl::kHeaderCrcOffset], crc32(header.data(), jl::kHeaderCrcOffset));
  jl::writeAll(jfd, journalPath, header, 0);
  jl::syncFile(jfd, journalPath);
}

// Makes the kept writes of a sealed group, each byte once with its final
// value (so that whatever part of them reaches the disk, every region is
// old or new), and gives each file its final length.
void applyWrites(const Plan& plan, std::vector<DataFile>& files) {
  const std::vector<ByteOverlay> after = finalBytes(plan);
  for (int s = 0; s < jl::kSlots; ++s) {
    DataFile& f = files[s];
    if (f.fd < 0) continue;
    // A file the runs appended to has its final length first, so that a
    // recovery cut short leaves it as long as the seal found it or as the
    // import leaves it.
    if (f.length < plan.targets[s]) {
      jl::truncateFile(f.fd, f.path, plan.targets[s]);
      f.length = plan.targets[s];
    }
    std::vector<uint8_t> stretch;
    uint64_t start = 0;
    for (const auto& [offset, bytes] : after[s].runs()) {
      if (!stretch.empty() && start + stretch.size() != offset) {
        jl::writeAll(f.fd, f.path, stretch, start);
        stretch.clear();
      }
      if (stretch.empty()) start = offset;
      stretch.insert(stretch.end(), bytes.begin(), bytes.end());
    }
    if (!stretch.empty()) jl::writeAll(f.fd, f.path, stretch, start);
    if (f.length != plan.targets[s]) jl::truncateFile(f.fd, f.path, plan.targets[s]);
    jl::syncFile(f.fd, f.path);
  }
}

Recovery outcomeOf(const Journal& j, const Plan& plan, bool changes) {
  Recovery result;
  result.scope = j.scope;
  result.lastRin = j.lastRin;
  result.firstRinUndone = plan.complete == 0 ? j.groupFirstRin : plan.lastDoneRin + 1;
  result.outcome = !changes                                         ? Recovery::Outcome::Nothing
                   : plan.lastDoneRin >= j.lastRin && plan.complete ? Recovery::Outcome::Completed
                                                                    : Recovery::Outcome::Undone;
  return result;
}

// Classifies, checks and applies a journal that reads as one.
Recovery recoverRead(Journal& j, int jfd, const std::string& journalPath, const std::string& dir, bool dryRun,
                     RecoveryObserver* observer) {
  Plan plan = classify(j);
  // Nothing written or flushed since the group began (or since it was
  // sealed) can have been lost when the system has not restarted: then
  // every length is known exactly.
  const bool sameSystem = !j.bootId.empty() && j.bootId == jl::bootId();
  const Knowledge known = !sameSystem ? Knowledge::Bounded : j.sealed ? Knowledge::Sealed : Knowledge::Open;
  std::vector<DataFile> files(jl::kSlots);
  const bool changes = openFiles(j, plan, dir, dryRun, known, files);
  verify(j, plan, files, known);
  Recovery result = outcomeOf(j, plan, changes);
  if (dryRun) {
    // Any journal that fits is that of an unfinished import.
    if (result.outcome == Recovery::Outcome::Nothing) result.outcome = Recovery::Outcome::Undone;
    return result;
  }
  if (observer) observer->decided(result);
  if (observer) observer->beforeWriting(j.sealed, changes ? overOldBytes(j, plan) : std::vector<FileRange>{});
  if (changes) {
    if (!j.sealed) seal(j, plan, jfd, journalPath, files);
    applyWrites(plan, files);
  }
  if (observer) observer->beforeRemovingJournal(finalLengths(j, plan));
  jl::removeFile(journalPath);
  jl::syncDirectory(dir);
  return result;
}

Recovery recover(std::string_view dbDir, bool dryRun, RecoveryObserver* observer) {
  Recovery result;
  const std::string journalPath = hostPath(std::string(dbDir) + std::string(kJournalName));
  const std::string dir = jl::directoryOf(journalPath);
  struct stat st;
  if (::lstat(journalPath.c_str(), &st) != 0) return result;

  auto keep = [&](const std::string& why, bool notAJournal) {
    result = Recovery{};
    result.outcome = Recovery::Outcome::KeptAside;
    result.notAJournal = notAJournal;
    result.reason = why;
    if (!dryRun) result.keptAs = keepAside(journalPath);
    return result;
  };
  OpenedFile opened = openRegular(journalPath.c_str(), (dryRun ? O_RDONLY : O_RDWR) | O_NOFOLLOW);
  // Not a file that a journal can be (a FIFO, a device): refused, untouched.
  if (opened.notRegular) failOpen(opened, Operation::Open, journalPath);
  if (opened.fd < 0) {
    if (opened.error == ENOENT) return result;
    failOpen(opened, Operation::Open, journalPath);
  }
  DataFile journalFile;
  journalFile.path = journalPath;
  journalFile.fd = opened.fd;
  if (::flock(opened.fd, (dryRun ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    result.outcome = Recovery::Outcome::InUse;
    return result;  // an import of another program is in progress
  }
  if (opened.size > kLargestJournal) return keep("it is too large", true);
  Journal j;
  j.bytes = bytesAt(journalFile, 0, static_cast<size_t>(opened.size));
  if (std::string why = jl::readJournal(j); !why.empty()) return keep(why, true);
  try {
    return recoverRead(j, opened.fd, journalPath, dir, dryRun, observer);
  } catch (const KeptAside& k) {
    return keep(k.what(), false);
  }
}

}  // namespace

Recovery recoverJournal(std::string_view dbDir, RecoveryObserver* observer) {
  return recover(dbDir, false, observer);
}

Recovery inspectJournal(std::string_view dbDir) { return recover(dbDir, true, nullptr); }

}  // namespace paf
