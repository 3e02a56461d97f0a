#pragma once
// The floors that the benchmarks measure textloom against: programs that
// make only the system calls an operation needs, with nothing else.

#include <filesystem>
#include <string>

namespace bench {

// The carry-over's small file, once: created, written, closed, opened, read,
// closed and deleted. Returns false (after perror) when a call fails.
bool carryOverCycle(const std::string& file);

// The floor of the import of `text` to all individuals of a copy of the
// generated database `pristine`:
//   1. on a copy in work/record, the real import to all runs in process
//      (the session from its confirmation, on the in-memory console) and
//      every record read and write it makes is kept, individual by
//      individual;
//   2. on a fresh copy in work/floor, timed, each individual's calls are made
//      again with plain system calls, in work/cwd as bench/run.sh runs
//      textloom (the text file a link there): from the second individual on,
//      the carry-over's file cycle; INDIV2.DAT, NOTES2.DAT and the text file
//      opened; the length of INDIV2.DAT, which every run takes MaxRin from;
//      one read of the text file; the kept reads and writes, at their offsets
//      and lengths; the three files closed.
// Left out, as calls the behaviour does not need: the checks that each of the
// other files is a regular one, the rollback journal, the undo record, the
// terminal and every CPU cycle of the program. Returns the milliseconds of
// step 2, or a negative number when a call failed; `individuals` receives the
// number of individuals replayed and `cpu` the user and system milliseconds
// of step 2.
double importToAllFloor(const std::filesystem::path& pristine, const std::filesystem::path& text,
                        const std::filesystem::path& work, long& individuals, double& cpu);

// The floor of `textloom add --all DIR TEXT`, from a trace of one such run
// (strace -s 0 of its opens, closes, writes, flushes, links, renames and
// removals) on a copy of `pristine` in `traced`, which `done` holds as that
// run left it:
//   1. the trace is cut into the writes between one flush of a file and its
//      next, joined where they meet or overlap, and each joined write of a
//      database file is cut down further to the bytes the run changed (where
//      `done` differs from `pristine`, or beyond its end);
//   2. on a fresh copy in work/floor, timed, with plain system calls:
//      NAME2.DAT, INDIV2.DAT and NOTES2.DAT read whole in large pieces, and
//      INDIV2.DAT and NOTES2.DAT once more (the read-only pass the job makes
//      before its first write), the text file read once; then, in the
//      trace's order, each file's joined writes (the bytes `done` holds there;
//      zeros for the journal, which no run leaves) made just before the flush
//      that followed them in the trace, every flush of the trace on the same
//      file in the same way (fsync or fdatasync, the directory's), and the
//      journal's and undo record's names made and removed as the trace did.
// Returns the milliseconds of step 2, or a negative number when a call
// failed; `counts` receives the writes and flushes made and `cpu` the user
// and system milliseconds of step 2.
struct CommandLineFloor {
  std::filesystem::path trace;
  std::filesystem::path traced;  // the database directory of the traced run
  std::filesystem::path pristine;
  std::filesystem::path done;
  std::filesystem::path text;
  std::filesystem::path work;
};
struct FloorCounts {
  long writes = 0;
  long flushes = 0;
};
double commandLineFloor(const CommandLineFloor& floor, FloorCounts& counts, double& cpu);

// The user and system time of this process so far, in milliseconds.
double cpuMs();

}  // namespace bench
