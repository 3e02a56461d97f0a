#include "support/power_cut.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <utility>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

size_t piecesOf(const paf::FileOp& op) {
  if (op.kind != paf::FileOp::Kind::Write || op.bytes.empty()) return 1;
  const uint64_t end = op.offset + op.bytes.size();
  return static_cast<size_t>((end - 1) / PowerCutDisk::kSector - op.offset / PowerCutDisk::kSector + 1);
}

// Applies the change, or of a write the pieces `kept` says.
void apply(Bytes& file, const paf::FileOp& op, const std::function<bool(size_t piece)>& kept = nullptr) {
  if (op.kind == paf::FileOp::Kind::Truncate) {
    if (!kept || kept(0)) file.resize(op.offset);
    return;
  }
  const uint64_t end = op.offset + op.bytes.size();
  size_t piece = 0;
  for (uint64_t from = op.offset; from < end; ++piece) {
    const uint64_t to = std::min(end, (from / PowerCutDisk::kSector + 1) * PowerCutDisk::kSector);
    if (!kept || kept(piece)) {
      if (file.size() < to) file.resize(to, 0);
      std::copy(op.bytes.begin() + static_cast<long>(from - op.offset),
                op.bytes.begin() + static_cast<long>(to - op.offset), file.begin() + static_cast<long>(from));
    }
    from = to;
  }
}

}  // namespace

PowerCutDisk::PowerCutDisk(const fs::path& dir) : dir_(fs::absolute(dir).lexically_normal()) {
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.is_regular_file()) initial_[e.path().filename()] = readFile(e.path());
    if (!e.is_directory() || e.is_symlink()) continue;
    folders_.insert(e.path().filename());
    for (const auto& f : fs::directory_iterator(e.path()))
      if (f.is_regular_file())
        initial_[(e.path().filename() / f.path().filename()).string()] = readFile(f.path());
  }
}

namespace {

// The folder of a name the disk knows: "" for the directory itself.
std::string folderOf(const std::string& name) {
  const size_t slash = name.find('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

}  // namespace

void PowerCutDisk::record(paf::IoHooks& hooks) {
  hooks.fileOp = [this](const paf::FileOp& op) {
    // The name within the directory: a file there or in a folder of it.
    auto nameOf = [this](const std::string& path) -> std::optional<std::string> {
      // An empty path names the current directory.
      const fs::path p = (path.empty() ? fs::current_path() : fs::absolute(path)).lexically_normal();
      const fs::path rel = (p / "").lexically_normal().lexically_relative((dir_ / "").lexically_normal());
      const std::string name = rel.string() == "." ? std::string() : (p.lexically_relative(dir_)).string();
      if (rel.empty() || name.rfind("..", 0) == 0) return std::nullopt;
      if (std::count(name.begin(), name.end(), '/') > 1) return std::nullopt;
      return name;
    };
    std::optional<std::string> name = nameOf(op.path);
    if (!name) return;
    const bool isDirectory = op.kind == paf::FileOp::Kind::SyncDirectory;
    // A directory is the directory itself or a folder of it; a file is in one.
    if (isDirectory ? name->find('/') != std::string::npos : name->empty()) return;
    paf::FileOp kept = op;
    kept.path = *name;
    if (op.kind == paf::FileOp::Kind::Rename) {
      std::optional<std::string> to = nameOf(op.to);
      if (!to || to->empty()) return;
      kept.to = *to;
    }
    ops_.push_back(std::move(kept));
  };
}

std::map<std::string, Bytes> PowerCutDisk::afterCut(size_t n, const Keep& keep) const {
  using Kind = paf::FileOp::Kind;
  struct Inode {
    std::string name;  // its last name, which a cut's choices know it by
    Bytes durable;
    std::vector<const paf::FileOp*> pending;
  };
  // A change of names, with the inode it names (a creation's, a rename's),
  // made to last by the flush of a directory it changes.
  struct NameChange {
    const paf::FileOp* op;
    size_t inode;
    bool durable;
  };
  std::vector<Inode> inodes;
  std::map<std::string, size_t> initialNames, names;
  std::vector<NameChange> changes;
  for (const auto& [name, bytes] : initial_) {
    initialNames[name] = names[name] = inodes.size();
    inodes.push_back({name, bytes, {}});
  }
  for (size_t i = 0; i < n && i < ops_.size(); ++i) {
    const paf::FileOp& op = ops_[i];
    switch (op.kind) {
      case Kind::Create:
        names[op.path] = inodes.size();
        inodes.push_back({op.path, op.bytes, {}});
        changes.push_back({&op, names[op.path], false});
        break;
      case Kind::Write:
      case Kind::Truncate:
        if (names.count(op.path)) inodes[names[op.path]].pending.push_back(&op);
        break;
      case Kind::Sync:
        if (names.count(op.path)) {
          Inode& inode = inodes[names[op.path]];
          for (const paf::FileOp* p : inode.pending) apply(inode.durable, *p);
          inode.pending.clear();
        }
        break;
      case Kind::Remove:
        names.erase(op.path);
        changes.push_back({&op, 0, false});
        break;
      case Kind::MakeDirectory:
        changes.push_back({&op, 0, false});
        break;
      case Kind::Rename:
        if (!names.count(op.path)) break;
        names[op.to] = names[op.path];
        names.erase(op.path);
        inodes[names[op.to]].name = op.to;
        changes.push_back({&op, names[op.to], false});
        break;
      case Kind::SyncDirectory:
        // A rename between two directories lasts once either is flushed.
        for (NameChange& c : changes)
          if (folderOf(c.op->path) == op.path ||
              (c.op->kind == Kind::Rename && folderOf(c.op->to) == op.path))
            c.durable = true;
        break;
    }
  }
  // The changes that last, in order: those flushed, and of the others the
  // first few.
  std::map<std::string, size_t> kept = initialNames;
  std::set<std::string> folders = folders_;
  bool keeping = true;
  size_t k = 0;
  for (const NameChange& c : changes) {
    if (!c.durable) {
      keeping = keeping && keep("", k++, 0);
      if (!keeping) continue;
    }
    const paf::FileOp& op = *c.op;
    if (op.kind == Kind::Create) {
      kept[op.path] = c.inode;
    } else if (op.kind == Kind::Rename) {
      // The old name goes and the new one replaces what was there, at once.
      kept.erase(op.path);
      kept[op.to] = c.inode;
    } else if (op.kind == Kind::MakeDirectory) {
      folders.insert(op.path);
    } else {
      kept.erase(op.path);
    }
  }
  std::map<std::string, Bytes> files;
  for (const auto& [name, id] : kept) {
    // A file in a folder whose name did not last is not there.
    if (const std::string folder = folderOf(name); !folder.empty() && !folders.count(folder)) continue;
    Bytes bytes = inodes[id].durable;
    const auto& pending = inodes[id].pending;
    const std::string& known = inodes[id].name;
    for (size_t p = 0; p < pending.size(); ++p)
      apply(bytes, *pending[p], [&, p](size_t piece) { return keep(known, p, piece); });
    files[name] = std::move(bytes);
  }
  return files;
}

std::optional<PowerCutDisk::Pending> PowerCutDisk::lastUnflushedWrite(size_t n) const {
  // A file's changes since its last flush, by name (a new file of a name
  // that was removed starts afresh, as afterCut counts them).
  std::map<std::string, std::vector<const paf::FileOp*>> pending;
  std::optional<Pending> last;
  for (size_t i = 0; i < n && i < ops_.size(); ++i) {
    const paf::FileOp& op = ops_[i];
    switch (op.kind) {
      case paf::FileOp::Kind::Create:
      case paf::FileOp::Kind::Remove:
        pending[op.path].clear();
        if (last && last->file == op.path) last.reset();
        break;
      case paf::FileOp::Kind::Write:
        last = Pending{op.path, pending[op.path].size(), piecesOf(op)};
        pending[op.path].push_back(&op);
        break;
      case paf::FileOp::Kind::Truncate:
        pending[op.path].push_back(&op);
        break;
      case paf::FileOp::Kind::Sync:
        pending[op.path].clear();
        if (last && last->file == op.path) last.reset();
        break;
      case paf::FileOp::Kind::Rename:
        // The file's changes go with it to its new name.
        pending[op.to] = std::move(pending[op.path]);
        pending[op.path].clear();
        if (last && last->file == op.to) last.reset();
        if (last && last->file == op.path) last->file = op.to;
        break;
      case paf::FileOp::Kind::SyncDirectory:
      case paf::FileOp::Kind::MakeDirectory:
        break;
    }
  }
  return last;
}

void writeDiskState(const fs::path& dir, const std::map<std::string, Bytes>& files) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories((dir / name).parent_path());
    writeFile(dir / name, bytes);
  }
}

std::vector<CutChoice> cutChoicesAt(const PowerCutDisk& disk, size_t n, int seeded) {
  std::vector<CutChoice> cuts;
  cuts.push_back({"everything not flushed lost", [](const std::string&, size_t, size_t) { return false; }});
  cuts.push_back({"nothing lost", [](const std::string&, size_t, size_t) { return true; }});
  if (auto last = disk.lastUnflushedWrite(n)) {
    for (size_t piece = 0; piece < last->pieces; ++piece) {
      auto tornAt = [last = *last, piece](bool alone) {
        return [last, piece, alone](const std::string& file, size_t k, size_t p) {
          if (file != last.file || k != last.k) return true;
          return alone ? p == piece : p != piece;
        };
      };
      cuts.push_back({"the last write with only sector " + std::to_string(piece), tornAt(true)});
      if (last->pieces > 1)
        cuts.push_back({"the last write without sector " + std::to_string(piece), tornAt(false)});
    }
  }
  for (int seed = 0; seed < seeded; ++seed) {
    auto random = std::make_shared<std::mt19937>(static_cast<unsigned>(n * 131 + static_cast<size_t>(seed)));
    auto changes = std::make_shared<std::map<std::pair<std::string, size_t>, int>>();
    cuts.push_back(
        {"losses " + std::to_string(seed), [random, changes](const std::string& file, size_t k, size_t) {
           // Kept whole, lost, or torn: each sector kept or not.
           auto [it, fresh] = changes->try_emplace({file, k}, 0);
           if (fresh) it->second = static_cast<int>((*random)() % 5);
           if (it->second < 2) return it->second == 0;
           if (it->second < 4) return true;
           return (*random)() % 2 == 0;
         }});
  }
  return cuts;
}

}  // namespace testing_support
