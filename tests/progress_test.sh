#!/usr/bin/env bash
# A long count shows its progress on standard error when that is a terminal
# (here a pseudo-terminal from script(1)), clears it at the end, and writes
# nothing there otherwise. Usage: progress_test.sh path/to/naive_dp
set -u
bin=$1
source "$(dirname "$0")/expect.sh"
need script
# A system without pseudo-terminals (a bare chroot) cannot run this.
script -qec true /dev/null </dev/null >/dev/null 2>&1 || { echo "SKIP: no pseudo-terminal"; exit 77; }

# Long enough (several seconds) to pass the one-second quiet period.
with_count 10000000 alternating 9999999 >"$work/input"

script -qec "'$bin' <'$work/input' >'$work/out'" "$work/typescript" </dev/null >/dev/null
check 'progress shown on a terminal' grep -q '% done' "$work/typescript"
check 'progress cleared at the end' grep -q $'\r\033\[K' "$work/typescript"
check 'result still on standard output' grep -qx '[0-9]*' "$work/out"

"$bin" <"$work/input" >"$work/out2" 2>"$work/err"
check 'no progress when standard error is a file' test ! -s "$work/err"
check 'same result either way' cmp -s "$work/out" "$work/out2"

finish
