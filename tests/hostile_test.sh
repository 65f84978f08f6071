#!/usr/bin/env bash
# Hostile inputs for the built executable: huge counts with short strings
# (answered at once and in little memory), huge strings, odd bytes and
# number formats, closed input. Usage: hostile_test.sh path/to/naive_dp
# [--no-memory-limits] (sanitizer builds reserve too much address space).
set -u
bin=$1
memory_limits=1
[[ ${2:-} == --no-memory-limits ]] && memory_limits=0
source "$(dirname "$0")/expect.sh"

# Huge counts whose signs are not all there: 0, before anything in
# proportion to n is allocated, so within a few MB of what '3 <>' needs.
if ((memory_limits)); then
  baseline_mb=4
  until (ulimit -v $((baseline_mb * 1024)); printf '3 <>' | "$bin") >/dev/null 2>&1; do
    baseline_mb=$((baseline_mb + 1))
    ((baseline_mb < 256)) || break
  done
  limit_kb=$(((baseline_mb + 4) * 1024))
fi
expect 'int64 max, short signs' 0 0 printf '9223372036854775807 <>'
expect '10^18, a thousand signs' 0 0 with_count 1000000000000000000 repeat '<' 1000
expect '2^40, short signs' 0 0 printf '1099511627776 <><>'
expect 'past int64 max' 0 0 printf '9223372036854775808 <>'
expect 'int64 min' 0 0 printf -- '-9223372036854775808 <>'
expect 'past int64 min' 0 0 printf -- '-99999999999999999999 <>'
unset limit_kb

expect '30 million signs for n = 3' 0 2 with_count 3 alternating 30000000
expect 'n = 10^6, one sign short' 0 0 with_count 1000000 alternating 999998
expect 'n = 10^6 alternating' 0 343076231 with_count 1000000 alternating 999999
expect 'n = 10^6 - 1 descents' 0 1 with_count 999999 repeat '>' 999998

expect 'ten thousand leading zeros' 0 2 bash -c "$(declare -f repeat); repeat 0 10000; printf '3 <>'"
expect 'a million spaces first' 0 2 bash -c "$(declare -f repeat); repeat ' ' 1000000; printf '3 <>'"
expect 'nul before n' 0 0 printf '\0 3 <>'
expect 'nul inside signs' 0 0 printf '3 <\0>'
expect 'nul after the signs' 0 2 printf '3 <>\0\0'
expect '0xff inside signs' 0 0 printf '3 <\377>'
expect '0xff before n' 0 0 printf '\3773 <>'
expect 'crlf line ends' 0 2 printf '3\r\n<>\r\n'
expect 'tabs and form feeds' 0 2 printf '\t3\f<>\v'
expect 'hex is a zero then letters' 0 0 printf '0x10 <>'
expect 'exponent is n = 1 then letters' 0 1 printf '1e5 <>'
expect 'decimal point' 0 0 printf '3.7 <>'
expect 'sign apart from digits' 0 0 printf -- '- 5 <><>'
expect 'plus sign' 0 16 printf '+5 <><>'
expect 'plus sign, no signs' 0 0 printf '+5'

# Closed standard input cannot be read at all: a failure, unlike empty input.
check 'closed standard input' bash -c \
  "'$bin' <&- >'$work/out' 2>'$work/err'; [[ \$? != 0 && ! -s '$work/out' && \$(wc -l <'$work/err') == 1 ]]"

if ((memory_limits)); then
  # Past the largest supported n, with every sign there: refused, not
  # counted, and the signs are read without being kept.
  limit_kb=$(((baseline_mb + 8) * 1024))
  want_err='too large' expect 'n = 1000000007 with all its signs, in a few MB' 1 '' \
    with_count 1000000007 repeat '<' 1000000006
  # Room for the 10 MB string but not for the count's tables.
  limit_kb=$(((baseline_mb + 40) * 1024))
  want_err='out of memory' expect 'memory runs out while counting' 1 '' \
    with_count 10000000 alternating 9999999
  # Only the signs the count reads are kept: a word of 300 MB after a small
  # n fits in a few MB, and runs out of memory only when n asks to keep it.
  limit_kb=$(((baseline_mb + 8) * 1024))
  expect '1 then a 300 MB word' 0 1 with_count 1 repeat z 300000000
  expect '0 then a 300 MB word' 0 0 with_count 0 repeat '<' 300000000
  expect '3 <> then 300 MB more signs' 0 2 bash -c "$(declare -f repeat); printf '3 <>'; repeat '>' 300000000"
  expect '600 then 599 ascents and 300 MB of descents' 0 1 \
    bash -c "$(declare -f repeat); printf '600 '; repeat '<' 599; repeat '>' 300000000"
  want_err='out of memory' expect 'memory runs out while reading' 1 '' \
    with_count 999999999 repeat '<' 300000000
  unset limit_kb

  # outcome_under KB THREADS INPUT [TAG]: "count" (the uncapped one, in
  # INPUT.count), "out of memory", or what else happened; runs with
  # different TAGs may run at once.
  outcome_under() {
    local dir=$work/run${4:-}
    mkdir -p "$dir"
    (
      ulimit -v "$1"
      "$bin" --threads "$2" <"$3" >"$dir/out" 2>"$dir/err"
      echo $? >"$dir/status"
    )
    local status
    status=$(cat "$dir/status")
    if [[ $status == 0 && $(cat "$dir/out") == $(cat "$3.count") && ! -s $dir/err ]]; then
      echo count
    elif [[ $status == 1 && ! -s $dir/out && $(cat "$dir/err") == 'naive_dp: out of memory' ]]; then
      echo 'out of memory'
    else
      echo "status $status, $(head -c 100 "$dir/err" | tr '\n' ' ')"
    fi
  }
  with_count 1000000 alternating 999999 >"$work/million"
  echo 343076231 >"$work/million.count"
  with_count 3000000 alternating 2999999 >"$work/three_million"
  "$bin" <"$work/three_million" >"$work/three_million.count"

  # Under any cap, on any number of threads, either the count or the one
  # line "out of memory", the same one each time, and more room is never
  # worse: a thread that cannot start, or a block of the OpenMP runtime's
  # that cannot be had, never ends the process with the runtime's own
  # message or a crash. Caps from 16 to 256 MB in odd steps, each run twice,
  # four runs at a time (the outcome must not depend on the timing).
  export bin work
  export -f outcome_under
  for threads in 2 4 8 12 15; do
    for kb in $(seq 16384 1999 262144); do
      echo "$kb $threads a"
      echo "$kb $threads b"
    done
  done | xargs -P 4 -L 1 bash -c \
    'echo "$0 $1 $(outcome_under "$0" "$1" "$work/million" "$0-$1-$2")"' >"$work/sweep"
  # Lines "KB THREADS OUTCOME"; a cap is bad when its two runs differ or
  # end otherwise, and a thread count when a cap that counted is below one
  # that ran out.
  bad=$(sort -n -k2,2 -k1,1 "$work/sweep" | awk '
    { outcome = $0; sub(/^[^ ]+ [^ ]+ /, "", outcome)
      key = $1 " " $2
      if (key in seen && seen[key] != outcome) print "cap " $1 " KB, " $2 " threads: " seen[key] " then " outcome
      seen[key] = outcome
      if (outcome != "count" && outcome != "out of memory") print "cap " $1 " KB, " $2 " threads: " outcome
      if (outcome == "count" && !($2 in counted)) counted[$2] = $1
      if (outcome == "out of memory" && $1 > ran_out[$2]) ran_out[$2] = $1 }
    END { for (t in counted) if (ran_out[t] > counted[t])
            print t " threads: counted under " counted[t] " KB, ran out under " ran_out[t] " KB" }')
  check "under every cap the count or out of memory, the same each time$(printf '\n%s' "$bad" | head -20)" \
    test -z "$bad"
  # The same outcome every time under the same cap, and more room never
  # worse: about the smallest cap that counts (found by halving), every run
  # at or above it counts and every run below it runs out, on 4 threads and
  # on 12 and 15.
  for threads in 4 12 15; do
    low=32 high=1024
    while ((high - low > 1)); do
      middle=$(((low + high) / 2))
      if [[ $(outcome_under $((middle * 1024)) "$threads" "$work/three_million") == count ]]; then
        high=$middle
      else
        low=$middle
      fi
    done
    for mb in $(seq $((high - 6)) $((high + 6))) $(seq $((high - 6)) $((high + 6))); do
      want=count
      ((mb < high)) && want='out of memory'
      got=$(outcome_under $((mb * 1024)) "$threads" "$work/three_million")
      check "$threads threads, $mb MB (the need is $high MB): $got" test "$got" == "$want"
    done
  done
  # The workers' stacks are small: in the leanest plan, whose buffers do not
  # grow with the threads, thirteen more threads need far less than the
  # thread stacks the system gives by default (8 MB each).
  need_mb() {
    local low=16 high=1024 middle
    while ((high - low > 1)); do
      middle=$(((low + high) / 2))
      if (ulimit -v $((middle * 1024)); "$bin" "$@" <"$work/million" >/dev/null 2>&1); then
        high=$middle
      else
        low=$middle
      fi
    done
    echo $high
  }
  two=$(need_mb --memory 1 --threads 2) fifteen=$(need_mb --memory 1 --threads 15)
  check "15 threads need $fifteen MB, 2 threads $two: at most 4 MB a thread more" \
    test $((fifteen - two)) -le $((13 * 4))
  # Memory that runs out inside the parallel region, on every thread.
  limit_kb=$((300 * 1024))
  want_err='out of memory' expect 'memory runs out inside the parallel region, n = 10^7' 1 '' \
    bash -c "$(declare -f repeat alternating with_count); with_count 10000000 alternating 9999999"
  unset limit_kb
fi

finish
