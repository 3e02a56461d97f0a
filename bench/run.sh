#!/usr/bin/env bash
# Runs every benchmark of textloom on this machine and prints one table:
#   1. builds textloom and the benchmarks in build-bench,
#   2. generates the databases and text files (bench/generate.cpp),
#   3. runs the in-process benchmarks (Google Benchmark), and each of their
#      operations once more on its own for peak memory and system calls,
#   4. runs the real program in a pseudo-terminal: start-up to the first
#      screen, the import of 5 lines to all 30,000 individuals, and imports of
#      texts of every size into one individual,
#   5. times the floors: cp of the same files, and, run by run between the
#      imports to all, the system calls that import needs and nothing else
#      (bench/floor.h),
#   6. runs the same import to all from the command line (textloom add --all),
#   7. runs the note file check and the import to all of an earlier revision,
#      BEFORE, on the same files, for the figures before and after,
#   8. times textloom add --all against its floor, the write set of a traced
#      run replayed (bench/floor.h), and the command line and the import to
#      all of the revision BULK_BEFORE in the same runs.
# The table goes to stdout and to build-bench/bench-results.md; traces and raw
# outputs stay in build-bench/bench-out/.
#
# Environment: RUNS (repetitions, default 5), ALL_RUNS (runs of the import to
# all individuals, default RUNS), BEFORE (the revision measured as before,
# default 6c8ef55: the last whose note file check wrote every chunk of
# NOTES2.DAT back, changed or not, and whose import to all drew every RIN;
# built from its own sources in build-bench/before), BULK_BEFORE (the
# revision whose add --all and import to all are measured as before the
# bulk work was brought near its floor, default 15bcd8c; built in
# build-bench/before-bulk).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
runs=${RUNS:-5}
allRuns=${ALL_RUNS:-$runs}

# ------------------------------------------------------------------ setup
"$here/tools/setup.sh" g++ cmake make pkg-config libncurses-dev libicu-dev libisal-dev libbenchmark-dev strace

configure=(-DTEXTLOOM_BENCH=ON)
[[ -f $build/CMakeCache.txt ]] || configure+=(-DTEXTLOOM_TESTS=OFF)
cmake -S "$here" -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target textloom textloom_bench textloom_bench_gen textloom_pty_drive >/dev/null

textloom=$build/textloom
bench=$build/bench/textloom_bench
gen=$build/bench/textloom_bench_gen
drive=$build/bench/textloom_pty_drive
data=$build/bench-data
out=$build/bench-out
if [[ ! -f $data/manifest.txt || $gen -nt $data/manifest.txt ]]; then
  rm -rf "$data"
  "$gen" "$data"
fi
# The same big database with its NOTES2.DAT tidied once by the check: what
# every check after the first finds.
tidyData=$build/bench-data-tidy
if [[ ! -f $tidyData/manifest.txt || $data/manifest.txt -nt $tidyData/manifest.txt ]]; then
  rm -rf "$tidyData"
  mkdir -p "$tidyData"
  cp -r "$data/big" "$tidyData/big"
  ln -s "$data/text" "$tidyData/text"
  "$bench" once check "$data" "$tidyData/big" >/dev/null
  cp "$data/manifest.txt" "$tidyData/manifest.txt"
fi
manifest() { sed -n "s/^$1=//p" "$data/manifest.txt"; }
individuals=$(manifest individuals)
sixRin=$(manifest big_six_record_rin)
emptyRin=$(manifest big_rin_without_notes)
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/textloom-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------- helpers
median() { sort -n | awk -v f="${1:-%.1f}" '{a[NR] = $1} END {if (!NR) {print "n/a"; exit}
  m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf f "\n", m}'; }
maxOf() { sort -n | tail -1; }
field() { tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p"; }
calc() { awk "BEGIN {printf \"$1\\n\", $2}"; }
calls() { awk '$NF == "total" {print $4}' "$1"; }
elapsedMs() { calc "%.1f" "($2 - $1) / 1000000"; }
note() { echo "  $*" >&2; }

fresh() {  # fresh DB: a pristine copy of the generated database DB in $work/db
  rm -rf "$work/db"
  cp -r "$data/$1" "$work/db"
}
cwdWith() {  # the program's current directory, holding the text file TEXT
  rm -rf "$work/cwd"
  mkdir "$work/cwd"
  ln -s "$data/text/$1" "$work/cwd/$1"
}

# setEntry TEXT: the steps of a whole run up to the target choice, in the
# array `entry`; the database in $work/db, the text file in the current
# directory.
setEntry() {
  entry=(-o '>roceed or <=P' -o 'Press any key to continue=x'
    -e 'ontinue, any other key aborts.' -m first_screen -s C -e 'Name.ext of input Text File'
    -s "$work/db/\r" -s '\r' -e default -s "$1\r" -e 'Is the above data correct' -s Y
    -e 'll rins ?' -m checks_done)
}
# driveAll TEXT [WRAPPER...]: the import of TEXT to all individuals, by the
# program in $program (textloom unless set).
driveAll() {
  local text=$1
  shift
  cwdWith "$text"
  setEntry "$text"
  "$drive" -t 900 -C "$work/cwd" "${entry[@]}" -s A -e 'ALL INDIVIDUALS' -s Y -m import_start \
    -e 'FINISHED' -m import_end -e 'another file' -s N -- "$@" "${program:-$textloom}"
}
# driveAllRefused [WRAPPER...]: the same run up to the all-individuals
# confirmation, answered with Q: everything but the import.
driveAllRefused() {
  cwdWith lines5.txt
  setEntry lines5.txt
  "$drive" -t 300 -C "$work/cwd" "${entry[@]}" -s A -e 'ALL INDIVIDUALS' -s Q -e 'TERMINATED' \
    -- "$@" "$textloom"
}
# driveOne TEXT RIN: the import of TEXT into the individual RIN, chosen by RIN.
driveOne() {
  local text=$1 rin=$2 ending
  cwdWith "$text"
  setEntry "$text"
  ending=(-e 'FINISHED' -m import_end -e 'another file' -s N)
  # A text that is not plain text ends in the error trap.
  [[ $text == oneline.txt ]] && ending=(-e 'estart or <' -m import_end -s Q -e 'TERMINATED')
  "$drive" -t 300 -C "$work/cwd" "${entry[@]}" -s S -e 'RIN if known' -s "$rin\r" \
    -e 'individual you want' -s Y -m import_start "${ending[@]}" -- "$textloom"
}
notesHeader() { head -c 11 "$work/db/NOTES2.DAT" | tail -c 10 | tr -d ' '; }

# ------------------------------------------------- in-process benchmarks
note "in-process benchmarks ($runs repetitions)"
TEXTLOOM_BENCH_DATA=$data "$bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/gbench.csv" --benchmark_out_format=csv >"$out/gbench.txt" 2>&1
gbMs() {  # median time of a benchmark in ms (COLUMN 3 real, 4 CPU; CSV); one run: its time
  awk -F, -v n="\"$1/real_time" -v col="${2:-3}" '$1 == n "_median\"" || (!found && $1 == n "\"") {
    t = $col; u = $5; gsub(/"/, "", u)
    if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
    v = sprintf("%.3f", t); if ($1 ~ /_median/) found = 1}
    END {print v}' "${3:-$out/gbench.csv}"
}
checkMs=$(gbMs BM_NoteFileCheck)
importMs=$(gbMs BM_ImportHundredLines)
importCpuMs=$(gbMs BM_ImportHundredLines 4)
scanMs=$(gbMs BM_NameScan)

declare -A onceRss onceCalls
for op in none check import scan; do
  fresh big
  onceRss[$op]=$(field maxrss_kb "$("$bench" once "$op" "$data" "$work/db")")
  fresh big
  strace -f -c -o "$out/strace-once-$op.txt" "$bench" once "$op" "$data" "$work/db" >/dev/null
  onceCalls[$op]=$(calls "$out/strace-once-$op.txt")
done
opCalls() { echo $((onceCalls[$1] - onceCalls[none])); }

# ------------------------------------------- the note file check, before
beforeRev=$(git -C "$here" rev-parse "${BEFORE:-6c8ef55}^{commit}")
note "note file check before (${beforeRev:0:7}) and after, untidy and tidy"
# buildRevision REV DIR TARGET...: the targets of revision REV, built from
# its own sources in DIR/build.
buildRevision() {
  local rev=$1 dir=$2
  shift 2
  if [[ $(cat "$dir/revision" 2>/dev/null) != "$rev" ]]; then
    rm -rf "$dir"
    mkdir -p "$dir/src"
    git -C "$here" archive "$rev" | tar -x -C "$dir/src"
    cmake -S "$dir/src" -B "$dir/build" -DTEXTLOOM_BENCH=ON -DTEXTLOOM_TESTS=OFF >/dev/null
    echo "$rev" >"$dir/revision"
  fi
  cmake --build "$dir/build" -j"$(nproc)" --target "$@" >/dev/null
}
beforeDir=$build/before
buildRevision "$beforeRev" "$beforeDir" textloom textloom_bench
benchBefore=$beforeDir/build/bench/textloom_bench
textloomBefore=$beforeDir/build/textloom
# The revision before the bulk work was brought near its floor: its
# command line and its full-screen import to all, in the same runs.
bulkRev=$(git -C "$here" rev-parse "${BULK_BEFORE:-15bcd8c}^{commit}")
buildRevision "$bulkRev" "$build/before-bulk" textloom
textloomBulk=$build/before-bulk/build/textloom
# checkRun BENCH DATA NAME: the median ms of BM_NoteFileCheck of BENCH on
# DATA/big, and, after a blank, its pwrite calls when run once (strace).
checkRun() {
  TEXTLOOM_BENCH_DATA=$2 "$1" --benchmark_filter='^BM_NoteFileCheck' --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_out="$out/check-$3.csv" \
    --benchmark_out_format=csv >"$out/check-$3.txt" 2>&1
  rm -rf "$work/db"
  cp -r "$2/big" "$work/db"
  strace -f -c -o "$out/strace-check-$3.txt" "$1" once check "$2" "$work/db" >/dev/null
  echo "$(gbMs BM_NoteFileCheck 3 "$out/check-$3.csv") $(awk '$NF == "pwrite64" {n += $4} END {print n + 0}' \
    "$out/strace-check-$3.txt")"
}
read -r checkBeforeMs checkBeforeWrites < <(checkRun "$benchBefore" "$data" before)
read -r checkAfterMs checkAfterWrites < <(checkRun "$bench" "$data" after)
read -r tidyBeforeMs tidyBeforeWrites < <(checkRun "$benchBefore" "$tidyData" tidy-before)
read -r tidyAfterMs tidyAfterWrites < <(checkRun "$bench" "$tidyData" tidy-after)

# ------------------------------------------------------------- the floor
note "floor: cp of the same files"
cpMs() {  # cp FILE... into a new directory; prints the milliseconds
  rm -rf "$work/floor"
  mkdir "$work/floor"
  local t0 t1
  t0=$(date +%s%N)
  cp "$@" "$work/floor/"
  t1=$(date +%s%N)
  elapsedMs "$t0" "$t1"
}
cpNotes=$(for _ in $(seq "$runs"); do cpMs "$data/big/NOTES2.DAT"; done | median)
cpFill=$(for _ in $(seq "$runs"); do cpMs "$data/fill/INDIV2.DAT" "$data/fill/NOTES2.DAT"; done | median)
# The carry-over alone: a small file created, written, read back and deleted
# once per individual.
mkdir -p "$work/floor"
carryUs=$(for _ in $(seq "$runs"); do field cycle_us "$("$bench" floor "$work/floor" "$individuals")"; done | median)
carryMs=$(calc "%.0f" "$carryUs * $individuals / 1000")

# --------------------------------------------------- start-up to screen 1
note "start-up to the first screen"
cwdWith lines5.txt
startRuns=()
for _ in $(seq $((2 * runs + 1))); do
  startRuns+=("$("$drive" -t 30 -C "$work/cwd" -e 'ontinue, any other key aborts.' -m first_screen -s x \
    -e 'TERMINATED' -- "$textloom")")
done
printf '%s\n' "${startRuns[@]}" >"$out/runs-startup.txt"
startMs=$(for r in "${startRuns[@]}"; do field first_screen_ms "$r"; done | median)
startRss=$(for r in "${startRuns[@]}"; do field maxrss_kb "$r"; done | maxOf)
"$drive" -t 30 -C "$work/cwd" -e 'ontinue, any other key aborts.' -s x -e 'TERMINATED' \
  -- strace -f -c -o "$out/strace-startup.txt" "$textloom" >/dev/null
startCalls=$(calls "$out/strace-startup.txt")

# ------------------------------------------- import to all individuals
note "import of 5 lines to all $individuals individuals and its floor ($allRuns runs)"
importMsOf() { calc "%.1f" "$(field import_end_ms "$1") - $(field import_start_ms "$1")"; }
allRunsOut=()
baseRunsOut=()
bulkRunsOut=()
floorMsAll=()
floorCpuAll=()
for _ in $(seq "$allRuns"); do
  fresh fill
  allRunsOut+=("$(driveAll lines5.txt)")
  header=$(notesHeader)
  [[ $header == 32000 ]] || { echo "the import to all ended with highestNoteRecord $header" >&2; exit 1; }
  fresh fill
  baseRunsOut+=("$(program=$textloomBefore driveAll lines5.txt)")
  fresh fill
  bulkRunsOut+=("$(program=$textloomBulk driveAll lines5.txt)")
  floorRun=$("$bench" floor-all "$data" "$work/floor-all")
  floorMsAll+=("$(field floor_ms "$floorRun")")
  floorCpuAll+=("$(field floor_cpu_ms "$floorRun")")
done
printf '%s\n' "${allRunsOut[@]}" >"$out/runs-all.txt"
allMs=$(for r in "${allRunsOut[@]}"; do importMsOf "$r"; done | median)
floorAllMs=$(printf '%s\n' "${floorMsAll[@]}" | median)
# medianRatio RUNS FLOORS MEASURE: the median, over the runs, of MEASURE of
# a run (importMsOf or cpuMsOf) divided by the floor measured right after it.
cpuMsOf() { field cpu_ms "$1"; }
medianRatio() {
  local -n runsOf=$1 floorsOf=$2
  for i in "${!floorsOf[@]}"; do calc "%.3f" "$($3 "${runsOf[$i]}") / ${floorsOf[$i]}"; done | median %.2f
}
allRatio=$(medianRatio allRunsOut floorMsAll importMsOf)
allCpuRatio=$(medianRatio allRunsOut floorCpuAll cpuMsOf)
printf '%s\n' "${baseRunsOut[@]}" >"$out/runs-all-before.txt"
baseMs=$(for r in "${baseRunsOut[@]}"; do importMsOf "$r"; done | median)
baseRatio=$(medianRatio baseRunsOut floorMsAll importMsOf)
baseCpuRatio=$(medianRatio baseRunsOut floorCpuAll cpuMsOf)
printf '%s\n' "${bulkRunsOut[@]}" >"$out/runs-all-before-bulk.txt"
bulkMs=$(for r in "${bulkRunsOut[@]}"; do importMsOf "$r"; done | median)
bulkRatio=$(medianRatio bulkRunsOut floorMsAll importMsOf)
bulkCpuRatio=$(medianRatio bulkRunsOut floorCpuAll cpuMsOf)
allTotalMs=$(for r in "${allRunsOut[@]}"; do field total_ms "$r"; done | median)
allRss=$(for r in "${allRunsOut[@]}"; do field maxrss_kb "$r"; done | maxOf)
fresh fill
driveAll lines5.txt strace -f -c -o "$out/strace-all.txt" >/dev/null
fresh fill
driveAllRefused strace -f -c -o "$out/strace-all-refused.txt" >/dev/null
allCalls=$(calls "$out/strace-all.txt")
refusedCalls=$(calls "$out/strace-all-refused.txt")
perIndividual=$(calc "%.1f" "($allCalls - $refusedCalls) / $individuals")
# Calls per individual by system call.
awk -v n="$individuals" -v base="$out/strace-all-refused.txt" '
  BEGIN {while ((getline l < base) > 0) {split(l, f); if (f[4] ~ /^[0-9]+$/) b[f[NF]] = f[4]}}
  $4 ~ /^[0-9]+$/ && $NF != "total" {v = ($4 - b[$NF]) / n; if (v >= 0.005) printf "%-12s %6.2f\n", $NF, v}' \
  "$out/strace-all.txt" | sort -k2 -nr >"$out/calls-per-individual.txt"

# ------------------------- the same import from the command line
# textloom add --all on the same database and text, timed as a whole process
# (start, note file check, import, undo record): at least 3 times faster than
# the full-screen import above. Its system calls beyond the note file check:
# all of them minus those of the same command into RIN 1 alone, over the
# other individuals.
#
# Its floor (bench/floor.h): the write set of one traced run of it, replayed
# with the fewest calls, right after each run; the revision before the bulk
# work ($bulkRev) in the same runs.
note "textloom add --all, the same import from the command line, and its floor ($allRuns runs)"
# driveAdd PROGRAM: add --all of lines5.txt into $work/db, as a whole process.
driveAdd() {
  cwdWith lines5.txt
  "$drive" -t 300 -C "$work/cwd" -- sh -c 'exec "$0" add --all "$1" lines5.txt >/dev/null' "$1" "$work/db"
  header=$(notesHeader)
  [[ $header == 32000 ]] || { echo "add --all ended with highestNoteRecord $header" >&2; exit 1; }
}
fresh fill
cwdWith lines5.txt
(cd "$work/cwd" && strace -s 0 -o "$out/trace-cli-all.txt" \
  -e trace=openat,close,pwrite64,write,fsync,fdatasync,ftruncate,unlink,rename,linkat,fcntl \
  "$textloom" add --all "$work/db" lines5.txt >/dev/null)
rm -rf "$work/cli-done"
cp -r "$work/db" "$work/cli-done"
cliRunsOut=()
cliBulkRunsOut=()
cliFloorMs=()
cliFloorCpu=()
for _ in $(seq "$allRuns"); do
  fresh fill
  cliRunsOut+=("$(driveAdd "$textloom")")
  fresh fill
  cliBulkRunsOut+=("$(driveAdd "$textloomBulk")")
  floorRun=$("$bench" floor-cli "$out/trace-cli-all.txt" "$work/db" "$work/cli-done" "$data" "$work/floor-cli")
  cliFloorMs+=("$(field floor_ms "$floorRun")")
  cliFloorCpu+=("$(field floor_cpu_ms "$floorRun")")
done
cmp -s "$work/floor-cli/floor/NOTES2.DAT" "$work/cli-done/NOTES2.DAT" &&
  cmp -s "$work/floor-cli/floor/INDIV2.DAT" "$work/cli-done/INDIV2.DAT" ||
  { echo "the floor of add --all did not leave the files as add --all does" >&2; exit 1; }
cliFloorWrites=$(field writes "$floorRun")
cliFloorFlushes=$(field flushes "$floorRun")
printf '%s\n' "${cliRunsOut[@]}" >"$out/runs-cli-all.txt"
printf '%s\n' "${cliBulkRunsOut[@]}" >"$out/runs-cli-all-before.txt"
totalMsOf() { field total_ms "$1"; }
cliFloorMedian=$(printf '%s\n' "${cliFloorMs[@]}" | median)
cliRatio=$(medianRatio cliRunsOut cliFloorMs totalMsOf)
cliCpuRatio=$(medianRatio cliRunsOut cliFloorCpu cpuMsOf)
cliBulkMs=$(for r in "${cliBulkRunsOut[@]}"; do field total_ms "$r"; done | median)
cliBulkRss=$(for r in "${cliBulkRunsOut[@]}"; do field maxrss_kb "$r"; done | maxOf)
cliBulkRatio=$(medianRatio cliBulkRunsOut cliFloorMs totalMsOf)
cliBulkCpuRatio=$(medianRatio cliBulkRunsOut cliFloorCpu cpuMsOf)
cliAllMs=$(for r in "${cliRunsOut[@]}"; do field total_ms "$r"; done | median)
cliAllRss=$(for r in "${cliRunsOut[@]}"; do field maxrss_kb "$r"; done | maxOf)
cliSpeedup=$(calc "%.1f" "$allMs / $cliAllMs")
fresh fill
(cd "$work/cwd" && strace -f -c -o "$out/strace-cli-all.txt" "$textloom" add --all "$work/db" lines5.txt >/dev/null)
fresh fill
(cd "$work/cwd" && strace -f -c -o "$out/strace-cli-one.txt" "$textloom" add --rin 1 "$work/db" lines5.txt >/dev/null)
cliCalls=$(calls "$out/strace-cli-all.txt")
cliOneCalls=$(calls "$out/strace-cli-one.txt")
cliPerIndividual=$(calc "%.1f" "($cliCalls - $cliOneCalls) / ($individuals - 1)")
awk -v n="$((individuals - 1))" -v base="$out/strace-cli-one.txt" '
  BEGIN {while ((getline l < base) > 0) {split(l, f); if (f[4] ~ /^[0-9]+$/) b[f[NF]] = f[4]}}
  $4 ~ /^[0-9]+$/ && $NF != "total" {v = ($4 - b[$NF]) / n; if (v >= 0.005) printf "%-12s %6.2f\n", $NF, v}' \
  "$out/strace-cli-all.txt" | sort -k2 -nr >"$out/cli-calls-per-individual.txt"

# One individual's system calls, from a trace of the small database: RIN 3
# has no notes, RIN 4 a chain of 3 records. Each lies between two deletions
# of REPEAT.$$$ (its own run and its carry-over).
fresh small
driveAll lines5.txt strace -f -o "$out/trace-small.txt" >/dev/null
for rin in 3 4; do
  awk -v k="$rin" '/unlink\("REPEAT\.\$\$\$"\)/ {n++; if (n == k) {print; exit}} n == k - 1 && !/unlink\("REPEAT/ {print}' \
    "$out/trace-small.txt" | sed -E 's/^[0-9]+ +//' | cut -c1-110 >"$out/sequence-rin$rin.txt"
done
seqNoNotes=$(wc -l <"$out/sequence-rin3.txt")
seqNotes=$(wc -l <"$out/sequence-rin4.txt")

# ------------------------------------ one individual, every size of text
note "imports into one individual, texts of every size"
declare -A textMs textRss textBytes
for text in lines5.txt lines100.txt lines700.txt huge.txt oneline.txt; do
  ms=()
  rss=()
  for _ in $(seq 3); do
    fresh big
    r=$(driveOne "$text" "$emptyRin")
    ms+=("$(calc "%.1f" "$(field import_end_ms "$r") - $(field import_start_ms "$r")")")
    rss+=("$(field maxrss_kb "$r")")
  done
  textMs[$text]=$(printf '%s\n' "${ms[@]}" | median)
  textRss[$text]=$(printf '%s\n' "${rss[@]}" | maxOf)
  textBytes[$text]=$(stat -c %s "$data/text/$text")
done

# ------------------------------------------------------------- the table
yesNo() { awk "BEGIN {print ($1) ? \"yes\" : \"NO\"}"; }
maxRss=$(printf '%s\n' "$startRss" "$allRss" "${textRss[@]}" | maxOf)
{
  echo "# textloom benchmarks on $(uname -n), $(nproc) cores, $(date -u +%Y-%m-%d)"
  echo
  echo "Median of $runs runs (start-up: $((2 * runs + 1)); import to all: $allRuns; texts: 3); peak resident"
  echo "memory is ru_maxrss; system calls are counted by strace -c -f."
  echo
  echo "| operation | time | floor (cp of the same files) | peak memory | system calls | target | met |"
  echo "|---|---|---|---|---|---|---|"
  echo "| note file check, NOTES2.DAT of 32,000 records (8 MiB), every eighth chain untidy | $checkMs ms | cp NOTES2.DAT: $cpNotes ms | ${onceRss[check]} KiB (benchmark process) | $(opCalls check) | within 2 x cp ($(calc "%.1f" "2 * $cpNotes") ms) | $(yesNo "$checkMs <= 2 * $cpNotes") |"
  echo "| the same check of a tidy NOTES2.DAT (8 MiB) | $tidyAfterMs ms; $tidyAfterWrites writes | cp NOTES2.DAT: $cpNotes ms | | | well under cp: under half ($(calc "%.1f" "$cpNotes / 2") ms) | $(yesNo "$tidyAfterMs < $cpNotes / 2") |"
  echo "| import of 100 lines into a 6-record chain (RIN $sixRin) | $importMs ms ($importCpuMs ms CPU; the rest is waiting for the disk) | | ${onceRss[import]} KiB (benchmark process) | $(opCalls import) | | |"
  echo "| name search scanning $individuals individuals | $scanMs ms | | ${onceRss[scan]} KiB (benchmark process) | $(opCalls scan) | under 50 ms | $(yesNo "$scanMs < 50") |"
  echo "| import of 5 lines to all $individuals individuals | $allMs ms (whole process $allTotalMs ms) | cp INDIV2.DAT + NOTES2.DAT: $cpFill ms; the carry-over's file alone (create, write, read, delete; $carryUs us each): $carryMs ms | $allRss KiB | $allCalls in all; $perIndividual per individual | under 3000 ms; at most 40 calls per individual | $(yesNo "$allMs < 3000") / $(yesNo "$perIndividual <= 40") |"
  echo "| textloom add --all: the same import from the command line | $cliAllMs ms, whole process ($cliSpeedup x faster than the import above) | | $cliAllRss KiB | $cliCalls in all; $cliPerIndividual per individual beyond the note file check | at least 3 x faster ($(calc "%.1f" "$allMs / 3") ms); at most 12 calls per individual | $(yesNo "3 * $cliAllMs <= $allMs") / $(yesNo "$cliPerIndividual <= 12") |"
  echo "| start-up to the first screen | $startMs ms | | $startRss KiB | $startCalls (start to exit) | | |"
  echo
  echo "The import of 5 lines to all $individuals individuals against its floor, the system calls it needs and"
  echo "nothing else (bench/floor.h), each run right after an import (median of $allRuns; the ratio is the"
  echo "median of the runs' ratios):"
  echo
  echo "| program | import to all | floor | ratio | ratio of processor time | target | met |"
  echo "|---|---|---|---|---|---|---|"
  echo "| before (revision ${beforeRev:0:7}) | $baseMs ms | $floorAllMs ms | $baseRatio | $baseCpuRatio | | |"
  echo "| after | $allMs ms | $floorAllMs ms | $allRatio | $allCpuRatio | at most 1.5 | $(yesNo "$allRatio <= 1.5") |"
  echo
  echo "The bulk work near its floor: textloom add --all of lines5.txt to all $individuals individuals of fill/,"
  echo "a whole process, against its floor (bench/floor.h: the files read once and once more for the"
  echo "read-only pass, $cliFloorWrites joined writes of the changed bytes, $cliFloorFlushes flushes as the run makes them),"
  echo "and the full-screen import to all against its floor; before is revision ${bulkRev:0:7}; the ratio is the"
  echo "median of the runs' ratios (each run right before its floor), median of $allRuns:"
  echo
  echo "| program | time | floor | ratio | ratio of processor time | peak memory | target | met |"
  echo "|---|---|---|---|---|---|---|---|"
  echo "| add --all, before (${bulkRev:0:7}) | $cliBulkMs ms | $cliFloorMedian ms | $cliBulkRatio | $cliBulkCpuRatio | $cliBulkRss KiB | | |"
  echo "| add --all, after | $cliAllMs ms | $cliFloorMedian ms | $cliRatio | $cliCpuRatio | $cliAllRss KiB | at most 3; under 16 MiB | $(yesNo "$cliRatio <= 3") / $(yesNo "$cliAllRss < 16384") |"
  echo "| full-screen import to all, before (${bulkRev:0:7}) | $bulkMs ms | $floorAllMs ms | $bulkRatio | $bulkCpuRatio | | | |"
  echo "| full-screen import to all, after | $allMs ms | $floorAllMs ms | $allRatio | $allCpuRatio | $allRss KiB | at most 1.5 | $(yesNo "$allRatio <= 1.5") |"
  echo
  echo "Peak memory of textloom in every run: $maxRss KiB (target: under 8 MiB = 8192 KiB): $(yesNo "$maxRss < 8192")."
  echo
  echo "The note file check before (revision ${beforeRev:0:7}, every chunk of 256 KiB written back) and after"
  echo "(only the halves the tidy rule changes), in this run, on the same files; writes are the pwrite calls"
  echo "of one check under strace; cp NOTES2.DAT takes $cpNotes ms:"
  echo
  echo "| NOTES2.DAT (8 MiB) | before | after |"
  echo "|---|---|---|"
  echo "| every eighth chain untidy | $checkBeforeMs ms, $checkBeforeWrites writes | $checkAfterMs ms, $checkAfterWrites writes |"
  echo "| tidy | $tidyBeforeMs ms, $tidyBeforeWrites writes | $tidyAfterMs ms, $tidyAfterWrites writes |"
  echo
  echo "Import into one individual without notes (RIN $emptyRin), by size of the text file:"
  echo
  echo "| text file | bytes | import time | peak memory |"
  echo "|---|---|---|---|"
  for text in lines5.txt lines100.txt lines700.txt huge.txt oneline.txt; do
    echo "| $text | ${textBytes[$text]} | ${textMs[$text]} ms | ${textRss[$text]} KiB |"
  done
  echo
  echo "System calls per individual of the import to all, by call (all minus the same run refused at the"
  echo "confirmation, divided by $individuals):"
  echo
  echo '```'
  cat "$out/calls-per-individual.txt"
  echo '```'
  echo
  echo "System calls per individual of textloom add --all, by call (all minus add --rin 1, divided by"
  echo "$((individuals - 1))):"
  echo
  echo '```'
  cat "$out/cli-calls-per-individual.txt"
  echo '```'
  echo
  echo "One individual's calls (run and carry-over): $seqNoNotes without notes, $seqNotes with a 3-record chain;"
  echo "see bench-out/sequence-rin3.txt and sequence-rin4.txt."
} | tee "$build/bench-results.md"
