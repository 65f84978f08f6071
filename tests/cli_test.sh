#!/usr/bin/env bash
# End-to-end cases for the built executable: what it reads and what it
# prints on the paths its users see. Usage: cli_test.sh path/to/naive_dp
set -u
bin=$1
source "$(dirname "$0")/expect.sh"

expect 'example' 0 2 printf '3 <>'
expect 'example with line break' 0 2 printf '3 <>\n'
expect 'separate lines' 0 2 printf '3\n<>\n'
expect 'blank lines and spaces first' 0 2 printf '\n\n   3\n\n   <>'
expect 'glued' 0 2 printf '3<>'
expect 'trailing tokens and lines' 0 2 printf '3 <> 4 <<< junk\nmore\n'
expect 'trailing characters past n - 2' 0 16 printf '5 <><>x'
expect 'only one' 0 1 printf '1'
expect 'one with any string' 0 1 printf '1 zzz'
expect 'empty' 0 0 printf ''
expect 'only white space' 0 0 printf ' \n\t\n'
expect 'letters' 0 0 printf 'abc <>'
expect 'zero' 0 0 printf '0 <>'
expect 'negative' 0 0 printf -- '-3 <>'
expect 'foreign sign' 0 0 printf '4 <=>'
expect 'short signs' 0 0 printf '4 <>'
expect 'descents' 0 1 printf '4 >>>'
expect 'n = 504 ascents' 0 1 with_count 504 repeat '<' 503
expect 'n = 505 descents' 0 1 with_count 505 repeat '>' 504
expect 'n = 506 ascents' 0 1 with_count 506 repeat '<' 505
expect 'n = 506, one sign short' 0 0 with_count 506 repeat '<' 504
# Up/down numbers A(505), A(506) mod 1000000007, from a Seidel triangle.
expect 'n = 505 alternating' 0 327417459 with_count 505 alternating 504
expect 'n = 506 alternating' 0 275675885 with_count 506 alternating 505
# The original arithmetic left this one negative (-134658494).
expect 'n = 17 alternating' 0 865341513 printf '17 <><><><><><><><>'

# Options: help and version on stdout without reading stdin; usage errors
# on stderr with status 2 and nothing on stdout.
# run_with ARGS...: runs the binary with ARGS and an endless stdin, so one
# that reads it is cut off by the timeout.
run_with() { yes '3 <>' | timeout 10 "$bin" "$@" >"$work/out" 2>"$work/err"; }
check '--help' bash -c "$(declare -f run_with); bin='$bin' work='$work'; run_with --help &&
  grep -q '^Usage: naive_dp' '$work/out' && [[ ! -s '$work/err' ]]"
check '--version' bash -c "$(declare -f run_with); bin='$bin' work='$work'; run_with --version &&
  grep -qx 'naive_dp [0-9.]*' '$work/out' && [[ ! -s '$work/err' ]]"
for arguments in '--bogus' '-x' '--threads' '--threads 0' '--threads=abc' '--kernels sse2' \
  '--memory 2x' '--memory'; do
  check "usage error: $arguments" bash -c "$(declare -f run_with); bin='$bin' work='$work';
    run_with $arguments; [[ \$? == 2 && ! -s '$work/out' ]] && grep -q '^Usage: naive_dp' '$work/err'"
done
check 'bad NAIVE_DP_THREADS' bash -c \
  "printf '3 <>' | NAIVE_DP_THREADS=lots '$bin' >'$work/out' 2>'$work/err'; [[ \$? == 2 && ! -s '$work/out' ]]"
for threads in 1 2 7; do
  check "--threads $threads counts" bash -c "printf '5 <><>' | '$bin' --threads $threads | grep -qx 16"
  check "NAIVE_DP_THREADS=$threads counts" bash -c \
    "printf '5 <><>' | NAIVE_DP_THREADS=$threads '$bin' | grep -qx 16"
done
# Each table counts where the CPU has it (the CPU flag that says so is
# checked), and is a usage error elsewhere.
for table in portable avx2 avx512 neon; do
  flag=$table
  [[ $table == avx512 ]] && flag=avx512f
  [[ $table == neon ]] && flag=asimd
  if [[ $table == portable ]] || grep -qw "$flag" /proc/cpuinfo; then
    check "--kernels $table counts" bash -c "printf '5 <><>' | '$bin' --kernels $table | grep -qx 16"
    check "NAIVE_DP_KERNELS=$table counts" bash -c \
      "printf '5 <><>' | NAIVE_DP_KERNELS=$table '$bin' | grep -qx 16"
  else
    check "--kernels $table on a CPU without it is a usage error" bash -c \
      "printf '3 <>' | '$bin' --kernels $table >'$work/out' 2>'$work/err'; [[ \$? == 2 && ! -s '$work/out' ]]"
  fi
done
# The budget picks the plan, never the count: the leanest plan and the
# fastest one, from the option and from the environment.
with_count 300000 alternating 299999 >"$work/budget_input"
budget_count=$("$bin" <"$work/budget_input")
for budget in '--memory 1' '--memory 0' '--memory=100%' '--memory 200%' '--memory 64M' '--memory 1e'; do
  check "$budget counts the same" bash -c "[[ \$('$bin' $budget <'$work/budget_input') == $budget_count ]]"
done
for variable in 1b 0 '' 100%; do
  check "NAIVE_DP_MEMORY='$variable' counts the same" bash -c \
    "[[ \$(NAIVE_DP_MEMORY='$variable' '$bin' <'$work/budget_input') == $budget_count ]]"
done
check 'bad NAIVE_DP_MEMORY' bash -c \
  "printf '3 <>' | NAIVE_DP_MEMORY=lots '$bin' >'$work/out' 2>'$work/err'; [[ \$? == 2 && ! -s '$work/out' ]]"
# A long sign string in a regular file is mapped rather than copied: the
# same count as from a pipe, also where standard input starts inside the
# file, and one sign short still counts 0.
with_count 2097157 alternating 2097156 >"$work/long_input"
long_count=$(cat "$work/long_input" | "$bin")
{ printf 'skip'; cat "$work/long_input"; } >"$work/offset_input"
head -c -2 "$work/long_input" >"$work/short_input"
check 'a long input file counts as a pipe does' bash -c \
  "[[ \$('$bin' <'$work/long_input') == $long_count ]]"
check 'a long input file counts from where standard input stands' bash -c \
  "{ read -r -n 4 skipped; '$bin'; } <'$work/offset_input' | grep -qx $long_count"
check 'a long input file one sign short counts 0' bash -c "'$bin' <'$work/short_input' | grep -qx 0"
check 'operands are ignored' bash -c "printf '3 <>' | '$bin' input.txt | grep -qx 2"
# A reader that goes away ends the program as it does any filter.
check 'SIGPIPE when the reader is gone' bash -c \
  "set -o pipefail; (sleep 0.5; printf '3 <>') | '$bin' | true; [[ \${PIPESTATUS[1]} == 141 ]]"

if [[ -w /dev/full ]]; then
  check 'unwritable output is a failure' bash -c \
    "printf '3 <>' | '$bin' >/dev/full 2>'$work/err'; [[ \$? == 1 && \$(wc -l <'$work/err') == 1 ]]"
  for option in --help --version; do
    check "unwritable $option is a failure" bash -c \
      "'$bin' $option </dev/null >/dev/full 2>'$work/err'; [[ \$? == 1 && \$(wc -l <'$work/err') == 1 ]]"
  done
fi

# The count is printed as soon as the signs end, while the input is still
# open: a reader that waited for the end of the input would never answer.
check 'answers before the input ends' bash -c "
  coproc counting { '$bin'; }
  printf '3 <>\n' >&\${counting[1]}
  read -r -t 20 line <&\${counting[0]}
  exec {counting[1]}>&-
  [[ \$line == 2 ]]"

finish
