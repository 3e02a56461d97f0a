#pragma once
// A simulated disk under one directory and its folders (one level down,
// such as textloom.history/): every change the system makes to their files
// (paf::FileOp, reported by the file-access layer) is recorded in order, and
// a power cut at any point of the record is played back: what was flushed
// stays, and of the changes made since each file's last flush any subset is
// lost, file by file, and a write kept may be torn: any subset of its
// sectors (the 512-byte pieces of the file it covers) reaches the disk; a
// change of names (a file created, removed or renamed, a folder made) lasts
// once a directory it changes is flushed, and of those not yet flushed the
// first few (any number) stay. A rename replaces what had the new name and
// takes the old one away at once; a file in a folder whose name was lost is
// lost with it. Files are named by their path below the directory
// ("textloom.history/history").

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "paf/io_hooks.h"
#include "support/temp_dir.h"

namespace testing_support {

class PowerCutDisk {
 public:
  // The directory's files as they are now count as on the disk.
  explicit PowerCutDisk(const std::filesystem::path& dir);

  // Installs the recorder into `hooks` (its fileOp).
  void record(paf::IoHooks& hooks);
  // The number of changes recorded: a cut may come before any of them, or
  // after the last.
  size_t changes() const { return ops_.size(); }
  const paf::FileOp& change(size_t n) const { return ops_[n]; }

  // The bytes of a write torn at: 512, the sector of a disk.
  static constexpr uint64_t kSector = 512;

  // Which of the changes not yet flushed a cut keeps: called with a file
  // name (the last it was given; or "" for the directory's names), the change's place among those
  // of the file since its last flush, and the piece of it (a write's
  // sectors, in order; 0 for any other change); for the directory, the
  // first false ends the names kept.
  using Keep = std::function<bool(const std::string& file, size_t k, size_t piece)>;
  // The directory's files after a cut just before change `n`.
  std::map<std::string, Bytes> afterCut(size_t n, const Keep& keep) const;

  // The last write before change `n` that is not flushed there: its file,
  // its place among that file's changes since the flush, and its pieces.
  struct Pending {
    std::string file;
    size_t k = 0;
    size_t pieces = 0;
  };
  std::optional<Pending> lastUnflushedWrite(size_t n) const;

 private:
  std::filesystem::path dir_;
  std::map<std::string, Bytes> initial_;  // by name: "NOTES2.DAT", "textloom.history/history"
  std::set<std::string> folders_;
  std::vector<paf::FileOp> ops_;
};

// Writes the files of a disk state (as afterCut gives them) into `dir`, with
// the folders they are in.
void writeDiskState(const std::filesystem::path& dir, const std::map<std::string, Bytes>& files);

// A way a cut leaves the disk, named for a failure's message.
struct CutChoice {
  std::string how;
  PowerCutDisk::Keep keep;
};
// The ways a cut just before change `n` is tried: everything not flushed
// lost, nothing lost, the last unflushed write torn at each of its sectors
// (that sector alone kept, or all but it), and `seeded` seeded choices of the
// changes lost, kept or torn sector by sector, file by file. A seeded choice
// answers afresh each time it is played back.
std::vector<CutChoice> cutChoicesAt(const PowerCutDisk& disk, size_t n, int seeded);

}  // namespace testing_support
