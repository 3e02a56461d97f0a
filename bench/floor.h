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

}  // namespace bench
