#!/usr/bin/env bash
# Times naive_dp (the default README build) against the quadratic count, each
# as a whole process on the same input, and prints both side by side with
# their peak memory. The machine may be shared: read the ratios.
# Usage: bench/run.sh [build-dir]
# Writes bench/out/results.tsv, and bench/out/time.svg where gnuplot exists.
set -euo pipefail
[[ -x /usr/bin/time ]] || { echo "bench/run.sh needs GNU time (apt-get install time)" >&2; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
out=$root/bench/out
mkdir -p "$out"
cmake -S "$root" -B "$build" -DNAIVE_DP_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j >/dev/null
tool=$build/naive_dp_bench_tool
input=$(mktemp)
trap 'rm -f "$input" "$input".*' EXIT

# measure COMMAND...: prints "seconds peak-KB output" for one run on $input.
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$input.kb" "$@" <"$input" >"$input.out"
  local end=$EPOCHREALTIME
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }') $(cat "$input.kb") $(cat "$input.out")"
}

quadratic_max=${QUADRATIC_MAX_N:-100000}
printf '%-9s %-12s %9s %9s %7s %11s %8s %6s\n' n signs fast_s fast_MB B/pos quadratic_s ratio agree
printf 'n\tsigns\tfast_s\tfast_kb\tquadratic_s\tquadratic_kb\n' >"$out/results.tsv"
for n in 505 2000 10000 30000 100000 300000 1000000 3000000 10000000; do
  for signs in random ascents alternating; do
    "$tool" generate "$n" "$signs" 1 >"$input"
    read -r fast_s fast_kb fast_result < <(measure "$build/naive_dp")
    quadratic_s=- quadratic_kb=- ratio=- agree=-
    if ((n <= quadratic_max)); then
      read -r quadratic_s quadratic_kb quadratic_result < <(measure "$tool" quadratic)
      ratio=$(awk -v q="$quadratic_s" -v f="$fast_s" 'BEGIN { printf "%.1f", q / f }')
      [[ $fast_result == "$quadratic_result" ]] && agree=yes || agree=NO
    fi
    printf '%-9s %-12s %9s %9.1f %7.1f %11s %8s %6s\n' "$n" "$signs" "$fast_s" \
      "$(awk -v k="$fast_kb" 'BEGIN { print k / 1024 }')" \
      "$(awk -v k="$fast_kb" -v n="$n" 'BEGIN { print k * 1024 / n }')" \
      "$quadratic_s" "$ratio" "$agree"
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$signs" "$fast_s" "$fast_kb" "$quadratic_s" \
      "$quadratic_kb" >>"$out/results.tsv"
  done
done
if command -v gnuplot >/dev/null; then
  gnuplot -e "results='$out/results.tsv'; output='$out/time.svg'" "$root/bench/plot.gp"
  echo "plot: $out/time.svg"
fi
