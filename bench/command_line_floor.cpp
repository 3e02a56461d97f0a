// The floor of `textloom add --all`: the write set of a traced run replayed
// with the fewest system calls (floor.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "floor.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

constexpr size_t kPiece = 256 * 1024;
// The longest stretch of unchanged bytes written within a run of changed
// ones: a note half.
constexpr uint64_t kGap = 128;

// One step of the replay, in the order of the traced run.
struct Step {
  enum class Kind { Write, Sync, DataSync, SyncDirectory, Remove, Rename };
  Kind kind;
  std::string file;  // relative to the database directory
  std::string to;    // Rename: the new name
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Byte ranges written and not yet flushed, joined where they touch.
using Ranges = std::map<uint64_t, uint64_t>;  // start -> end

void addRange(Ranges& r, uint64_t from, uint64_t to) {
  auto it = r.upper_bound(from);
  if (it != r.begin() && std::prev(it)->second >= from) {
    --it;
    from = it->first;
    to = std::max(to, it->second);
    it = r.erase(it);
  }
  while (it != r.end() && it->first <= to) {
    to = std::max(to, it->second);
    it = r.erase(it);
  }
  r[from] = to;
}

std::string between(const std::string& line, char open, char close, size_t from = 0) {
  size_t a = line.find(open, from);
  size_t b = line.find(close, a + 1);
  if (a == std::string::npos || b == std::string::npos) return {};
  return line.substr(a + 1, b - a - 1);
}

// The numbers in a system call's arguments after its first quoted text.
std::vector<long long> numbersAfterText(const std::string& line) {
  std::vector<long long> n;
  size_t at = line.find("\"...");
  if (at == std::string::npos) at = line.find("\"\"");
  if (at == std::string::npos) return n;
  for (size_t i = at; i < line.size() && line[i] != ')'; ++i)
    if (line[i] >= '0' && line[i] <= '9' && (line[i - 1] == ' ' || line[i - 1] == ','))
      n.push_back(std::stoll(line.substr(i)));
  return n;
}

long long result(const std::string& line) {
  size_t eq = line.rfind(" = ");
  return eq == std::string::npos || line.compare(eq + 3, 1, "?") == 0 ? -1 : std::stoll(line.substr(eq + 3));
}

// The steps of a trace (strace -s 0) of writes and flushes; paths under
// `dir` (ending in '/') are kept, relative to it, and every other file is
// left out.
std::vector<Step> readTrace(const fs::path& trace, const std::string& dir) {
  std::ifstream in(trace);
  std::map<long long, std::string> open;  // descriptor -> name under dir ("" when outside)
  std::map<std::string, Ranges> pending;
  std::vector<Step> steps;
  auto inDir = [&](const std::string& path) {
    return path.rfind(dir, 0) == 0 ? path.substr(dir.size()) : std::string();
  };
  auto flushWrites = [&](const std::string& file) {
    for (auto [from, to] : pending[file]) steps.push_back({Step::Kind::Write, file, {}, from, to - from});
    pending.erase(file);
  };
  for (std::string line; std::getline(in, line);) {
    const long long rc = result(line);
    if (line.rfind("openat(", 0) == 0 && rc >= 0) {
      std::string path = between(line, '"', '"');
      if (line.find("O_TMPFILE") != std::string::npos) path += "<unnamed>";
      if (line.find("O_DIRECTORY") != std::string::npos && path.back() != '/') path += '/';
      open[rc] = path == dir ? std::string("/") : inDir(path);
    } else if (line.rfind("fcntl(", 0) == 0 && line.find("F_DUPFD") != std::string::npos && rc >= 0) {
      open[rc] = open[std::stoll(line.substr(6))];
    } else if (line.rfind("close(", 0) == 0) {
      open.erase(std::stoll(line.substr(6)));
    } else if (line.rfind("pwrite64(", 0) == 0 && rc > 0) {
      const std::string& file = open[std::stoll(line.substr(9))];
      std::vector<long long> n = numbersAfterText(line);
      if (!file.empty() && n.size() == 2)
        addRange(pending[file], static_cast<uint64_t>(n[1]), static_cast<uint64_t>(n[1] + rc));
    } else if ((line.rfind("fsync(", 0) == 0 || line.rfind("fdatasync(", 0) == 0) && rc == 0) {
      const std::string file = open[std::stoll(line.substr(line.find('(') + 1))];
      if (file == "/") {
        steps.push_back({Step::Kind::SyncDirectory, {}, {}});
      } else if (!file.empty() && file.back() == '/') {  // a directory within, as the undo history's
        steps.push_back({Step::Kind::SyncDirectory, file, {}});
      } else if (!file.empty()) {
        flushWrites(file);
        steps.push_back({line[1] == 's' ? Step::Kind::Sync : Step::Kind::DataSync, file, {}});
      }
    } else if (line.rfind("linkat(", 0) == 0 && rc == 0) {
      // The unnamed journal given its name.
      std::string to = inDir(between(line, '"', '"', line.find(", AT_FDCWD, \"") + 11));
      for (auto& [fd, name] : open)
        if (name == "<unnamed>") name = to;
      pending[to] = pending["<unnamed>"];
      pending.erase("<unnamed>");
      for (Step& s : steps)
        if (s.file == "<unnamed>") s.file = to;
    } else if (line.rfind("unlink(", 0) == 0 && rc == 0) {
      std::string file = inDir(between(line, '"', '"'));
      pending.erase(file);  // bytes of a removed file need never be written
      steps.push_back({Step::Kind::Remove, file, {}});
    } else if (line.rfind("rename(", 0) == 0 && rc == 0) {
      std::string from = inDir(between(line, '"', '"'));
      std::string to = inDir(between(line, '"', '"', line.find("\", \"") + 2));
      if (pending.count(from)) pending[to] = pending[from];
      pending.erase(from);
      for (auto& [fd, name] : open)
        if (name == from) name = to;
      steps.push_back({Step::Kind::Rename, from, to});
    }
  }
  std::vector<std::string> left;
  for (const auto& [file, ranges] : pending) left.push_back(file);
  for (const std::string& file : left) flushWrites(file);
  return steps;
}

std::vector<uint8_t> contents(const fs::path& file) {
  std::vector<uint8_t> bytes;
  std::ifstream in(file, std::ios::binary);
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
  return bytes;
}

// The writes of the database's files cut down to the bytes the import
// changed: those where the traced run's result `done` differs from the
// pristine file, and those beyond its end. Other files' writes stay whole.
std::vector<Step> changedOnly(const std::vector<Step>& steps, const fs::path& pristine,
                              const fs::path& done) {
  std::map<std::string, std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> files;
  std::vector<Step> out;
  for (const Step& s : steps) {
    if (s.kind != Step::Kind::Write || !fs::exists(pristine / s.file)) {
      out.push_back(s);
      continue;
    }
    auto& [old, now] = files[s.file];
    if (now.empty()) {
      old = contents(pristine / s.file);
      now = contents(done / s.file);
    }
    auto changed = [&](uint64_t i) { return i >= old.size() || i >= now.size() || old[i] != now[i]; };
    const uint64_t end = s.offset + s.length;
    for (uint64_t at = s.offset; at < end;) {
      if (!changed(at)) {
        ++at;
        continue;
      }
      // Changed bytes closer than kGap to the next are written as one: a
      // few bytes written again cost less than another call.
      const uint64_t from = at;
      uint64_t last = at;
      for (; at < end && at - last <= kGap; ++at)
        if (changed(at)) last = at;
      at = last + 1;
      out.push_back({Step::Kind::Write, s.file, {}, from, at - from});
    }
  }
  return out;
}

// The name a file has at the end of the steps.
std::string finalName(const std::vector<Step>& steps, std::string name) {
  for (const Step& s : steps)
    if (s.kind == Step::Kind::Rename && s.file == name) name = s.to;
  return name;
}

// Reads the whole file in large pieces.
bool readWhole(const fs::path& file, std::vector<uint8_t>& piece) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  for (off_t at = 0;; at += static_cast<off_t>(piece.size())) {
    ssize_t n = ::pread(fd, piece.data(), piece.size(), at);
    if (n < 0) return false;
    if (static_cast<size_t>(n) < piece.size()) break;
  }
  return ::close(fd) == 0;
}

}  // namespace

double commandLineFloor(const CommandLineFloor& f, FloorCounts& counts, double& cpu) {
  std::string traced = fs::absolute(f.traced).string();
  if (traced.back() != '/') traced += '/';
  const std::vector<Step> steps = changedOnly(readTrace(f.trace, traced), f.pristine, f.done);
  // The bytes to write: as the traced run left them, for the files it left.
  std::map<std::string, std::vector<uint8_t>> bytes;
  size_t longest = 0;
  for (const Step& s : steps) {
    if (s.kind != Step::Kind::Write) continue;
    longest = std::max<size_t>(longest, s.length);
    if (!bytes.count(s.file)) bytes[s.file] = contents(f.done / finalName(steps, s.file));
  }
  const std::vector<uint8_t> zeros(longest);
  const fs::path db = fs::absolute(f.work / "floor");
  fs::remove_all(db);
  fs::create_directories(db.parent_path());
  fs::copy(f.pristine, db, fs::copy_options::recursive);

  counts = {};
  std::vector<uint8_t> piece(kPiece);
  std::map<std::string, int> fds;
  auto fdOf = [&](const std::string& file) {
    auto it = fds.find(file);
    if (it != fds.end()) return it->second;
    // A file in a directory that the run made (the undo history's).
    std::error_code made;
    fs::create_directories((db / file).parent_path(), made);
    int fd = ::open((db / file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) std::perror((db / file).c_str());
    return fds[file] = fd;
  };
  const double cpuBefore = cpuMs();
  auto start = std::chrono::steady_clock::now();
  // The files read once, and INDIV2.DAT and NOTES2.DAT once more by the
  // read-only pass before the first write; the text file once.
  for (const char* file : {"NAME2.DAT", "INDIV2.DAT", "NOTES2.DAT", "INDIV2.DAT", "NOTES2.DAT"})
    if (!readWhole(db / file, piece)) return -1;
  if (!readWhole(f.text, piece)) return -1;
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::Kind::Write: {
        const std::vector<uint8_t>& have = bytes[s.file];
        const uint8_t* data = s.offset + s.length <= have.size() ? have.data() + s.offset : zeros.data();
        int fd = fdOf(s.file);
        if (fd < 0 ||
            ::pwrite(fd, data, s.length, static_cast<off_t>(s.offset)) != static_cast<ssize_t>(s.length))
          return -1;
        ++counts.writes;
        break;
      }
      case Step::Kind::Sync:
      case Step::Kind::DataSync: {
        int fd = fdOf(s.file);
        if (fd < 0 || (s.kind == Step::Kind::Sync ? ::fsync(fd) : ::fdatasync(fd)) != 0) return -1;
        ++counts.flushes;
        break;
      }
      case Step::Kind::SyncDirectory: {
        int fd = ::open((db / s.file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0) return -1;
        ++counts.flushes;
        break;
      }
      case Step::Kind::Remove:
        if (fds.count(s.file)) {
          ::close(fds[s.file]);
          fds.erase(s.file);
        }
        if (::unlink((db / s.file).c_str()) != 0 && errno != ENOENT) return -1;
        break;
      case Step::Kind::Rename:
        if (::rename((db / s.file).c_str(), (db / s.to).c_str()) != 0) return -1;
        if (fds.count(s.file)) {
          fds[s.to] = fds[s.file];
          fds.erase(s.file);
        }
        break;
    }
  }
  for (auto& [file, fd] : fds)
    if (::close(fd) != 0) return -1;
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  cpu = cpuMs() - cpuBefore;
  return took.count();
}

}  // namespace bench
