#!/usr/bin/env bash
# Times naive_dp (the default README build) against the quadratic count, each
# as a whole process on the same input, and prints both side by side with
# their peak memory. The machine may be shared: read the ratios.
# Usage: bench/run.sh [build-dir]   (writes bench/out/results.tsv)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
out=$root/bench/out
mkdir -p "$out"
cmake -S "$root" -B "$build" -DNAIVE_DP_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j >/dev/null
tool=$build/naive_dp_bench_tool
input=$(mktemp)
trap 'rm -f "$input"' EXIT

# measure COMMAND...: prints "seconds peak-KB output" for one run on $input.
measure() {
  /usr/bin/time -f '%e %M' -o "$input.time" "$@" <"$input" >"$input.out"
  echo "$(cat "$input.time") $(cat "$input.out")"
}

printf '%-9s %-12s %9s %9s %8s %11s %9s %8s\n' n pattern fast_s fast_MB B/pos quadratic_s ratio agree
printf 'n\tpattern\tfast_s\tfast_kb\tquadratic_s\tquadratic_kb\n' >"$out/results.tsv"
for n in 505 10000 100000 1000000 10000000; do
  for pattern in random ascents alternating; do
    "$tool" generate "$n" "$pattern" 1 >"$input"
    read -r fast_s fast_kb fast_result < <(measure "$build/naive_dp")
    quadratic_s=- quadratic_kb=- ratio=- agree=-
    if ((n <= 100000)); then
      read -r quadratic_s quadratic_kb quadratic_result < <(measure "$tool" quadratic)
      ratio=$(awk -v q="$quadratic_s" -v f="$fast_s" 'BEGIN { printf "%.0f", q / (f > 0.005 ? f : 0.005) }')
      [[ $fast_result == "$quadratic_result" ]] && agree=yes || agree=NO
    fi
    printf '%-9s %-12s %9s %9.1f %8.1f %11s %9s %8s\n' "$n" "$pattern" "$fast_s" \
      "$(awk -v k="$fast_kb" 'BEGIN { print k / 1024 }')" \
      "$(awk -v k="$fast_kb" -v n="$n" 'BEGIN { print k * 1024 / n }')" \
      "$quadratic_s" "$ratio" "$agree"
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$pattern" "$fast_s" "$fast_kb" "$quadratic_s" \
      "$quadratic_kb" >>"$out/results.tsv"
  done
done
rm -f "$input.time" "$input.out"
if command -v gnuplot >/dev/null; then
  gnuplot -e "results='$out/results.tsv'; output='$out/time.svg'" "$root/bench/plot.gp"
  echo "plot: $out/time.svg"
fi
