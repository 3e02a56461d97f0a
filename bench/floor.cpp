/*
 * Measures the least time an import to all individuals could take, by recording the real session
 * and then repeating only its file transfers. The recording runs first on its own database copy,
 * because it supplies the number of rounds, every offset and length, and the buffer size. The
 * replay then works on a second, unchanged copy, and only that part lies between the two clock
 * readings. The processor time is the difference of two cpuMs readings around the same stretch.
 */
#include "floor.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/session.h"
#include "console/memory_console.h"
#include "operations.h"
#include "paf/io_hooks.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace bench {

bool carryOverCycle(const std::string& file) {
  static const std::string line(150, 'x');
  char buffer[512];
  // O_TRUNC is not needed: a completed cycle ends with the unlink, so the next one creates the
  // file anew.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
      ::close(fd) != 0) {
    std::perror(file.c_str());
    return false;
  }
  fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // The chain stops at the first call that fails, so perror reports the errno of that call.
  if (fd < 0 || ::read(fd, buffer, sizeof buffer) < 0 || ::close(fd) != 0 || ::unlink(file.c_str()) != 0) {
    std::perror(file.c_str());
    return false;
  }
  return true;
}

namespace {

using Calls = std::vector<paf::Transfer>;

void freshCopy(const fs::path& from, const fs::path& to) {
  // Without the removal, fs::copy would throw on files left by an earlier run, as it does not
  // overwrite by default.
  fs::remove_all(to);
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive);
}

// The record reads and writes of the import to all, one list per individual.
std::vector<Calls> recordImport(const fs::path& db, const fs::path& text, const fs::path& cwd) {
  console::MemoryConsole c;
  app::Session s(c);
  chooseDatabase(s, db);
  chooseText(s, text);
  s.v.TargetMode = std::string(1, 'A');  // all individuals
  s.trapArmed = true;
  c.keys("y");  // the answer to the confirmation
  paf::IoHooks hooks;
  hooks.keepTransfers = true;
  std::vector<size_t> starts;
  app::RunHooks steps;
  // Each entry into Import marks where the next individual's transfers begin in the one growing
  // list.
  steps.beforeState = [&](app::SessionState state) {
    if (state == app::SessionState::Import) starts.push_back(hooks.transfers.size());
    return state != app::SessionState::Finished;
  };
  {
    testing_support::ScopedCwd in(cwd);
    paf::ScopedIoHooks installed(hooks);
    app::run(s, app::SessionState::AllConfirm, steps);
    // Closed while the hooks are still installed, so a transfer made on closing would fall into
    // the last individual's list.
    s.files.closeAll();
  }
  std::vector<Calls> calls;
  for (size_t i = 0; i < starts.size(); ++i) {
    // With starts {4, 10} and 15 transfers, the lists are 4 to 9 and 10 to 14; the first four
    // belong to no individual.
    size_t end = i + 1 < starts.size() ? starts[i + 1] : hooks.transfers.size();
    calls.emplace_back(hooks.transfers.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                       hooks.transfers.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return calls;
}

int openOrFail(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) std::perror(path.c_str());
  return fd;
}

}  // namespace

double importToAllFloor(const fs::path& pristine, const fs::path& text, const fs::path& work,
                        long& individuals, double& cpu) {
  const fs::path cwd = work / "cwd";
  fs::create_directories(cwd);
  freshCopy(pristine, work / "record");
  const std::vector<Calls> calls = recordImport(work / "record", text, cwd);
  individuals = static_cast<long>(calls.size());

  // Made absolute before the working directory changes below, so that a relative work path still
  // leads here.
  const fs::path db = fs::absolute(work / "floor");
  freshCopy(pristine, db);
  // As bench/run.sh runs textloom: in a directory that holds the carry-over's
  // file and a link to the text file, both opened by their bare names.
  const fs::path textName = text.filename();
  // symlink_status looks at the link itself, so a link whose target has gone still counts as
  // present. The target is absolute because a relative one would be resolved from cwd.
  if (!fs::exists(fs::symlink_status(cwd / textName))) fs::create_symlink(fs::absolute(text), cwd / textName);
  testing_support::ScopedCwd in(cwd);
  const std::string repeat = "REPEAT.$$$";
  // As large as the largest transfer (the read-only pass reads 1 MiB at a time).
  size_t largest = 64 * 1024;
  for (const Calls& run : calls)
    for (const paf::Transfer& t : run) largest = std::max<size_t>(largest, t.length);
  std::vector<uint8_t> buffer(largest);
  const double cpuBefore = cpuMs();
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (i > 0 && !carryOverCycle(repeat)) return -1;
    int indiv = openOrFail(db / "INDIV2.DAT", O_RDWR);
    int notes = openOrFail(db / "NOTES2.DAT", O_RDWR);
    int lines = openOrFail(textName, O_RDONLY);
    if (indiv < 0 || notes < 0 || lines < 0) return -1;
    // Every run takes MaxRin from the length of INDIV2.DAT.
    struct stat st;
    if (::fstat(indiv, &st) != 0) return -1;
    if (::read(lines, buffer.data(), buffer.size()) < 0) return -1;
    for (const paf::Transfer& t : calls[i]) {
      int fd = t.file == "indiv2.dat" ? indiv : notes;
      auto offset = static_cast<off_t>(t.offset);
      // Writes send whatever the buffer holds: the replay repeats places and lengths, not
      // contents.
      ssize_t n = t.write ? ::pwrite(fd, buffer.data(), t.length, offset)
                          : ::pread(fd, buffer.data(), t.length, offset);
      if (n < 0) {
        std::perror(t.file.c_str());
        return -1;
      }
    }
    if (::close(indiv) != 0 || ::close(notes) != 0 || ::close(lines) != 0) return -1;
  }
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  cpu = cpuMs() - cpuBefore;
  return took.count();
}

// The user and system time of this process so far.
double cpuMs() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  // For example, 2 s and 500,000 microseconds give 2,500 ms.
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

}  // namespace bench
