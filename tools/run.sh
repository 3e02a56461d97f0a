#!/usr/bin/env bash
# Builds textloom and notescan, writes the demo database into a new scratch
# directory and starts textloom there: Enter at the two directory prompts
# takes the scratch directory, and SAMPLE.TXT is the text file to add.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/setup.sh"
cmake -S "$here" -B "$here/build" >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target textloom notescan

notescan="$here/build/tools/notescan/notescan"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/textloom-demo.XXXXXX")"
"$notescan" demo "$scratch" >/dev/null

status=0
(cd "$scratch" && "$here/build/textloom") || status=$?

cat <<MSG

The demo database is in $scratch
Look at the notes of an individual (RIN 1 to 12) with
  $notescan show $scratch 1
check the notes with
  $notescan check $scratch
and remove the directory when done:
  rm -r $scratch
MSG
exit "$status"
