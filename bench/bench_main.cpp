// In-process benchmarks on the generated databases (bench/generate.cpp):
//   BM_NoteFileCheck       the note file check over the 32,000-record NOTES2.DAT
//   BM_ImportHundredLines  100 lines appended to an individual with a 6-record chain
//   BM_NameScan            a name search whose surname is in the tree but on nobody,
//                          so that all 30,000 individual records are scanned
// The files a benchmark writes are copied back from the generated ones before
// each iteration, outside the timed region.
//
// Usage:
//   TEXTLOOM_BENCH_DATA=DIR textloom_bench [benchmark flags]
//   textloom_bench once {none|check|import|scan} DATA WORKDB
//       runs one operation once on WORKDB (a copy of DATA/big) and prints the
//       process's peak resident memory; "none" does everything but the
//       operation, as the baseline for system-call counts.
//   textloom_bench floor DIR N
//       the floor of the carry-over between two individuals: N times a small
//       file is created in DIR, written, closed, opened, read, closed and
//       deleted, with plain system calls; prints the microseconds per cycle.
//   textloom_bench floor-all DATA WORK
//       the floor of the import of lines5.txt to all individuals of
//       DATA/fill (bench/floor.h), in the scratch directory WORK; prints its
//       milliseconds, its CPU milliseconds and the number of individuals.
//   textloom_bench floor-cli TRACE TRACED DONE DATA WORK
//       the floor of textloom add --all DIR lines5.txt on DATA/fill
//       (bench/floor.h), from TRACE, a trace of such a run on a copy of it
//       in TRACED that DONE holds as the run left it; prints its
//       milliseconds, its CPU milliseconds and its writes and flushes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "floor.h"
#include "operations.h"

namespace fs = std::filesystem;

namespace {

fs::path dataDir() {
  const char* d = std::getenv("TEXTLOOM_BENCH_DATA");
  return d ? fs::path(d) : fs::path("bench-data");
}

// A private copy of one generated database, restored file by file.
class Workspace {
 public:
  explicit Workspace(const std::string& db)
      : pristine_(dataDir() / db), dir_(dataDir() / ("work-" + std::to_string(::getpid())) / db) {
    fs::create_directories(dir_);
    for (const char* f : {"INDIV2.DAT", "NAME2.DAT", "MARR2.DAT", "NOTES2.DAT"}) restore(f);
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir_.parent_path(), ec);
  }
  void restore(const char* file) {
    fs::copy_file(pristine_ / file, dir_ / file, fs::copy_options::overwrite_existing);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path pristine_;
  fs::path dir_;
};

void BM_NoteFileCheck(benchmark::State& state) {
  Workspace w("big");
  auto bytes = static_cast<int64_t>(fs::file_size(w.dir() / "NOTES2.DAT"));
  for (auto _ : state) {
    state.PauseTiming();
    w.restore("NOTES2.DAT");
    console::MemoryConsole c;
    app::Session s(c);
    state.ResumeTiming();
    bench::checkNotes(s, w.dir());
  }
  state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_NoteFileCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportHundredLines(benchmark::State& state) {
  Workspace w("big");
  int rin = std::stoi(bench::readManifest(dataDir()).at("big_six_record_rin"));
  fs::path text = fs::absolute(dataDir() / "text" / "lines100.txt");
  for (auto _ : state) {
    state.PauseTiming();
    w.restore("INDIV2.DAT");
    w.restore("NOTES2.DAT");
    console::MemoryConsole c;
    app::Session s(c);
    state.ResumeTiming();
    bench::importInto(s, w.dir(), text, rin);
  }
}
BENCHMARK(BM_ImportHundredLines)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NameScan(benchmark::State& state) {
  Workspace w("big");
  std::string surname = bench::readManifest(dataDir()).at("unused_surname");
  for (auto _ : state) {
    state.PauseTiming();
    console::MemoryConsole c;
    app::Session s(c);
    state.ResumeTiming();
    if (!bench::searchName(s, w.dir(), surname)) {
      state.SkipWithError("the search did not end with the not-found line");
      break;
    }
  }
}
BENCHMARK(BM_NameScan)->Unit(benchmark::kMillisecond)->UseRealTime();

int runOnce(const std::string& op, const fs::path& data, const fs::path& db) {
  auto manifest = bench::readManifest(data);
  console::MemoryConsole c;
  app::Session s(c);
  if (op == "check") {
    bench::checkNotes(s, db);
  } else if (op == "import") {
    bench::importInto(s, db, fs::absolute(data / "text" / "lines100.txt"),
                      std::stoi(manifest.at("big_six_record_rin")));
  } else if (op == "scan") {
    if (!bench::searchName(s, db, manifest.at("unused_surname"))) {
      std::fprintf(stderr, "the search did not end with the not-found line\n");
      return 1;
    }
  } else if (op != "none") {
    std::fprintf(stderr, "unknown operation %s\n", op.c_str());
    return 2;
  }
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  std::printf("maxrss_kb=%ld\n", ru.ru_maxrss);
  return 0;
}

int runFloor(const fs::path& dir, int n) {
  const std::string file = (dir / "REPEAT.$$$").string();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i)
    if (!bench::carryOverCycle(file)) return 1;
  std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  std::printf("cycle_us=%.1f\n", took.count() / n);
  return 0;
}

int runImportFloor(const fs::path& data, const fs::path& work) {
  long individuals = 0;
  double cpu = 0;
  double ms = bench::importToAllFloor(data / "fill", data / "text" / "lines5.txt", work, individuals, cpu);
  if (ms < 0) return 1;
  std::printf("floor_ms=%.1f floor_cpu_ms=%.1f individuals=%ld\n", ms, cpu, individuals);
  return 0;
}

int runCommandLineFloor(char** argv) {
  const fs::path data = argv[5];
  bench::CommandLineFloor floor{argv[2], argv[3], data / "fill", argv[4], data / "text" / "lines5.txt",
                                argv[6]};
  bench::FloorCounts counts;
  double cpu = 0;
  double ms = bench::commandLineFloor(floor, counts, cpu);
  if (ms < 0) {
    std::perror("floor-cli");
    return 1;
  }
  std::printf("floor_ms=%.1f floor_cpu_ms=%.1f writes=%ld flushes=%ld\n", ms, cpu, counts.writes,
              counts.flushes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "once") return runOnce(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::string(argv[1]) == "floor") return runFloor(argv[2], std::stoi(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "floor-all") return runImportFloor(argv[2], argv[3]);
  if (argc == 7 && std::string(argv[1]) == "floor-cli") return runCommandLineFloor(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
