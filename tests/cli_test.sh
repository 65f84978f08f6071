#!/usr/bin/env bash
# End-to-end cases for the built executable: each feeds bytes on standard
# input and checks standard output, the exit status and standard error.
# Usage: cli_test.sh path/to/naive_dp
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# expect NAME STATUS STDOUT COMMAND...: COMMAND's output is the input. STDOUT
# is the expected line without its line break, or '' for none; a non-zero
# STATUS also expects exactly one line on standard error.
expect() {
  local name=$1 want_status=$2 want_out=$3
  shift 3
  "$@" | "$bin" >"$work/out" 2>"$work/err"
  local status=${PIPESTATUS[1]} ok=1
  if [[ -n $want_out ]]; then
    printf '%s\n' "$want_out" | cmp -s - "$work/out" || ok=0
  else
    [[ ! -s $work/out ]] || ok=0
  fi
  [[ $status == "$want_status" ]] || ok=0
  if [[ $want_status == 0 ]]; then
    [[ ! -s $work/err ]] || ok=0
  else
    [[ $(wc -l <"$work/err") == 1 ]] || ok=0
  fi
  if ((ok)); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: status %s (want %s), stdout %q (want %q), stderr %q\n' \
      "$name" "$status" "$want_status" "$(cat "$work/out")" "$want_out" "$(cat "$work/err")"
  fi
}

# repeat CHAR COUNT: COUNT copies of CHAR, no line break.
repeat() { head -c "$2" /dev/zero | tr '\0' "$1"; }
# alternating COUNT: COUNT signs "<><>...".
alternating() { repeat x "$1" | sed 's/xx/<>/g; s/x/</'; }

expect 'example' 0 2 printf '3 <>'
expect 'example with line break' 0 2 printf '3 <>\n'
expect 'separate lines' 0 2 printf '3\n<>\n'
expect 'blank lines and spaces first' 0 2 printf '\n\n   3\n\n   <>'
expect 'glued' 0 2 printf '3<>'
expect 'tabs and form feeds' 0 2 printf '\t3\f<>\v'
expect 'crlf' 0 2 printf '3\r\n<>\r\n'
expect 'trailing tokens and lines' 0 2 printf '3 <> 4 <<< junk\nmore\n'
expect 'trailing characters past n - 2' 0 16 printf '5 <><>x'
expect 'only one' 0 1 printf '1'
expect 'one with any string' 0 1 printf '1 zzz'
expect 'empty' 0 0 printf ''
expect 'only white space' 0 0 printf ' \n\t\n'
expect 'letters' 0 0 printf 'abc <>'
expect 'zero' 0 0 printf '0 <>'
expect 'negative' 0 0 printf -- '-3 <>'
expect 'plus sign' 0 2 printf '+3 <>'
expect 'hex is a zero then letters' 0 0 printf '0x10 <>'
expect 'decimal point' 0 0 printf '3.7 <>'
expect 'foreign sign' 0 0 printf '4 <=>'
expect 'short signs' 0 0 printf '4 <>'
expect 'nul inside signs' 0 0 printf '3 <\0>'
expect 'int64 max, short signs' 0 0 printf '9223372036854775807 <>'
expect 'past int64 max' 0 0 printf '9223372036854775808 <>'
expect 'int64 min' 0 0 printf -- '-9223372036854775808 <>'
expect 'past int64 min' 0 0 printf -- '-9223372036854775809 <>'
expect 'n = 504 ascents' 0 1 bash -c "printf '504 '; $(declare -f repeat); repeat '<' 503"
expect 'n = 505 descents' 0 1 bash -c "printf '505 '; $(declare -f repeat); repeat '>' 504"
expect 'n = 506 ascents' 0 1 bash -c "printf '506 '; $(declare -f repeat); repeat '<' 505"
expect 'n = 506, one sign short' 0 0 bash -c "printf '506 '; $(declare -f repeat); repeat '<' 504"
expect 'n = 505 alternating' 0 327417459 bash -c "printf '505 '; $(declare -f repeat alternating); alternating 504"
expect 'n = 506 alternating' 0 275675885 bash -c "printf '506 '; $(declare -f repeat alternating); alternating 505"

# Closed standard input cannot be read at all: a failure, unlike empty input.
"$bin" <&- >"$work/out" 2>"$work/err"
if [[ $? != 0 && ! -s $work/out && $(wc -l <"$work/err") == 1 ]]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)) && echo 'FAIL closed standard input'
fi

# A result that cannot be written is reported, not passed off as success.
if [[ -w /dev/full ]]; then
  if ! printf '3 <>' | "$bin" >/dev/full 2>"$work/err" && [[ -s $work/err ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)) && echo 'FAIL unwritable output'
  fi
fi

echo "$passed passed, $failed failed"
((failed == 0))
