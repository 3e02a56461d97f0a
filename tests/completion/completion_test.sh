#!/usr/bin/env bash
# The bash completions of textloom and notescan: what each offers for a
# command line typed so far. Usage: completion_test.sh COMPLETIONS_DIR
set -uo pipefail
completions=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/textloom-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/paf" "$work/photos"
touch "$work/notes.txt" "$work/paf/INDIV2.DAT"
cd "$work" || exit 1

# shellcheck source=/dev/null
source "$completions/textloom"
# shellcheck source=/dev/null
source "$completions/notescan"

failed=0
passed=0
# offers LINE EXPECTED: completing LINE (a trailing blank starts a new
# word) offers the words of EXPECTED, in any order.
offers() {
  local line=$1 expected=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local fn
  fn=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  "$fn" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
  local want
  want=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort | tr '\n' ' ')
  if [[ $got == "$want" ]]; then
    passed=$((passed + 1))
  else
    echo "FAIL: '$line' offers '$got', expected '$want'"
    failed=$((failed + 1))
  fi
}

offers "textloom " "add undo history --help --version"
offers "textloom --v" "--version"
offers "textloom u" "undo"
offers "textloom add --" "--dry-run --yes --again --encoding --rin --name --all --batch --"
offers "textloom add --d" "--dry-run"
offers "textloom add --rin " ""
offers "textloom add --name " ""
offers "textloom add --rin 5 " "paf photos"
offers "textloom add --dry-run --all p" "paf photos"
offers "textloom add --rin 5 paf " "notes.txt paf photos"
offers "textloom add --rin 5 paf n" "notes.txt"
offers "textloom add --rin=5 --yes paf no" "notes.txt"
offers "textloom add --encoding " "cp437 cp1252 utf-8 utf-16 remove"
offers "textloom add --encoding cp4" "cp437"
offers "textloom add --encoding cp437 --rin 5 " "paf photos"
offers "textloom add --all paf notes.txt " ""
offers "textloom add --all -- --x " "notes.txt paf photos"
offers "textloom undo " "paf photos"
offers "textloom undo paf " ""
offers "textloom h" "history"
offers "textloom add --batch " "notes.txt paf photos"
offers "textloom add --batch notes.txt " "paf photos"
offers "textloom add --batch notes.txt paf " ""
offers "textloom add --yes --batch=notes.txt p" "paf photos"
offers "textloom undo --" "--list --"
offers "textloom undo --list " "paf photos"
offers "textloom history --" "--long --"
offers "textloom history --long " "paf photos"
offers "textloom history paf " ""
offers "notescan " "check show dump demo --help --version"
offers "notescan ch" "check"
offers "notescan check " "paf photos"
offers "notescan show paf " ""
offers "notescan demo ph" "photos"
offers "notescan show --" "--raw"
offers "notescan dump --raw " "paf photos"
offers "notescan show --raw paf " ""
offers "notescan check --" ""

echo "$passed passed, $failed failed"
((failed == 0))
