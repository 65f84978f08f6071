#!/usr/bin/env bash
# Times naive_dp (the default build: Release, every CPU) against the
# quadratic count, each as a whole process on the same input, side by side
# with its peak memory, on one thread, two, six and all; then the crossover
# of the two fast methods by number of descents. The machine may be shared:
# read the ratios.
#
# Usage: bench/run.sh [MODE]
#   table      the README's table: each input as a whole process, beside
#              the quadratic count, with its peak memory (and the plot)
#   crossover  the direct sum against divide and conquer by descents
#   products   one full product by every kernel table this CPU runs, and
#              by the best on every CPU; then the best table's products on
#              one thread and on a team (PRODUCTS_TEAM threads, default 6),
#              as medians of rounds of alternating processes pinned to the
#              same CPUs, beside FLINT 3's where FLINT_DIR names an
#              installation of it (lib/libflint.so*, include/flint; needs
#              a C compiler and libgmp-dev), with their ratio; then sums
#              of many products and their pairs, and leaves of 256
#              and 512 positions by every table, on one thread, and (with
#              AVX-512 IFMA) butterflies in cache of 32-bit lanes against
#              52-bit ones
#   plan       the plan of sizes and the memory it plans for, by n
#   all        table and crossover (the default)
#   QUADRATIC_MAX_N=N  run the quadratic count up to n = N (default 100000;
#                      it takes about 15 s there)
#   BENCH_HUGE=1       add n = 1000000006 (with the default budget, and with
#                      --memory 16G) and the crossover at 10^8 (minutes)
# Builds in bench/out/build (its own folder, never the caller's); writes
# bench/out/results.tsv, crossover.tsv, products.tsv, products_side.tsv,
# sums.tsv, leaves.tsv, butterflies.tsv and plan.tsv, and the plot bench/time.svg where gnuplot is installed.
# docs/design.md says which mode measures each tuning constant.
set -euo pipefail
mode=${1:-all}
case $mode in
  table | crossover | products | plan | all) ;;
  *) echo "usage: bench/run.sh [table|crossover|products|plan|all]" >&2; exit 2 ;;
esac
[[ -x /usr/bin/time ]] || { echo "bench/run.sh needs GNU time (apt-get install time)" >&2; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/bench/out
build=$out/build
mkdir -p "$out"
cmake -S "$root" -B "$build" -DNAIVE_DP_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j --target naive_dp naive_dp_bench_tool >/dev/null
tool=$build/naive_dp_bench_tool
all_threads=$(nproc)
input=$(mktemp)
trap 'rm -f "$input" "$input".*' EXIT

# measure COMMAND...: prints "seconds peak-KB output" for one run on $input.
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$input.kb" "$@" <"$input" >"$input.out"
  local end=$EPOCHREALTIME
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }') $(cat "$input.kb") $(cat "$input.out")"
}

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# field NAME: the value of NAME=... in the line on standard input.
field() { tr '\t' '\n' | sed -n "s/^$1=//p"; }

# products_side_by_side: one product of transform size 2^k by the best
# table, and by FLINT where $flint is set, in rounds of one process each in
# turn; prints the medians of the rounds' medians and of their ratios.
products_side_by_side() {
  local team=${PRODUCTS_TEAM:-6} rounds=${PRODUCTS_ROUNDS:-5}
  ((team > all_threads)) && team=$all_threads
  echo -e "threads\tk\tnaive_dp_ms\tflint_ms\tflint_over_naive_dp"
  for threads in 1 "$team"; do
    local pin=()
    taskset -c "0-$((threads - 1))" true 2>/dev/null && pin=(taskset -c "0-$((threads - 1))")
    for k in 12 14 16 18 20 22 24; do
      local reps=$((k <= 18 ? 20 : 5)) ours=() theirs=() ratios=() hash='' line
      for ((round = 0; round < rounds; round++)); do
        line=$("${pin[@]}" "$tool" product-runs best "$threads" "$reps" "$k")
        ours+=("$(field median_ms <<<"$line")")
        hash=$(field hash <<<"$line")
        [[ -z $flint ]] && continue
        line=$("${pin[@]}" "$flint" "$threads" "$reps" "$k")
        theirs+=("$(field median_ms <<<"$line")")
        if [[ $(field hash <<<"$line") != "$hash" ]]; then
          echo "bench/run.sh: FLINT's product of 2^$k differs from naive_dp's" >&2
          return 1
        fi
        ratios+=("$(awk -v a="${theirs[-1]}" -v b="${ours[-1]}" 'BEGIN { printf "%.3f", a / b }')")
      done
      local flint_ms=- ratio=-
      if [[ -n $flint ]]; then
        flint_ms=$(printf '%s\n' "${theirs[@]}" | median)
        ratio=$(printf '%s\n' "${ratios[@]}" | median)
      fi
      echo -e "$threads\t$k\t$(printf '%s\n' "${ours[@]}" | median)\t$flint_ms\t$ratio"
    done
  done
}

if [[ $mode == products ]]; then
  "$tool" products | tee "$out/products.tsv"
  flint=''
  if [[ -n ${FLINT_DIR:-} ]]; then
    flint_lib=$(ls "$FLINT_DIR"/lib/libflint.so* 2>/dev/null | head -1 || true)
    if [[ -z $flint_lib || ! -d $FLINT_DIR/include/flint ]]; then
      echo "bench/run.sh: FLINT_DIR ($FLINT_DIR) has no lib/libflint.so* and include/flint" >&2
      exit 1
    fi
    flint=$build/flint_products
    cc -O2 -std=gnu11 -I"$FLINT_DIR/include" "$root/bench/flint_products.c" "$flint_lib" \
      -Wl,-rpath,"$(dirname "$flint_lib")" -lgmp -lm -o "$flint"
  fi
  products_side_by_side | tee "$out/products_side.tsv"
  echo
  echo "sums of products and their pairs, one thread:"
  "$tool" sums | tee "$out/sums.tsv"
  echo
  echo "leaves of 256 and 512 positions by every kernel table, one thread:"
  "$tool" leaves | tee "$out/leaves.tsv"
  echo
  echo "butterflies in cache, 32-bit lanes (three primes) against 52-bit IFMA lanes (two), one thread:"
  "$tool" butterflies | tee "$out/butterflies.tsv" || true
  exit 0
fi
if [[ $mode == plan ]]; then
  for n in 1000000 10000000 33554431 33554432 100000000 300000000 1000000006; do
    "$tool" plan "$n" "$all_threads" | { [[ $n == 1000000 ]] && cat || tail -1; }
  done | tee "$out/plan.tsv"
  exit 0
fi

quadratic_max=${QUADRATIC_MAX_N:-100000}
sizes="505 2000 10000 30000 100000 300000 1000000 3000000 10000000 30000000 100000000"

[[ -n ${BENCH_HUGE:-} ]] && sizes="$sizes 1000000006"
# The README's table, and its plot.
table() {
  printf '%-10s %-11s %7s %9s %9s %7s %11s %8s %6s\n' \
    n signs threads fast_s fast_MB B/pos quadratic_s ratio agree
  printf 'n\tsigns\tthreads\tfast_s\tfast_kb\tquadratic_s\tquadratic_kb\n' >"$out/results.tsv"
  for n in $sizes; do
    patterns="random"
    ((n <= 10000000)) && patterns="random alternating ascents"
    ((n == 10000000)) && patterns="$patterns descents"
    for signs in $patterns; do
      "$tool" generate "$n" "$signs" 1 >"$input"
      quadratic_s=- quadratic_kb=- quadratic_result=
      if ((n <= quadratic_max)); then
        read -r quadratic_s quadratic_kb quadratic_result < <(measure "$tool" quadratic)
      fi
      # One thread, two (a small machine), six (a middling one) and all, on
      # random signs up to 10^8.
      thread_counts=$all_threads
      if [[ $signs == random && $n -le 100000000 ]]; then
        thread_counts="1 $all_threads"
        if ((n >= 1000000)); then
          thread_counts=1
          for threads in 2 6; do ((all_threads > threads)) && thread_counts="$thread_counts $threads"; done
          thread_counts="$thread_counts $all_threads"
        fi
      fi
      # At the largest n, also within 16 GiB, where two chains fit.
      budgets=default
      ((n > 100000000)) && budgets="default 16G"
      for threads in $thread_counts; do
        for budget in $budgets; do
          label=$signs memory=()
          [[ $budget != default ]] && label=$signs/$budget memory=(--memory "$budget")
          read -r fast_s fast_kb fast_result < <(measure "$build/naive_dp" --threads "$threads" "${memory[@]}")
          ratio=- agree=-
          if [[ -n $quadratic_result ]]; then
            ratio=$(awk -v q="$quadratic_s" -v f="$fast_s" 'BEGIN { printf "%.1f", q / f }')
            [[ $fast_result == "$quadratic_result" ]] && agree=yes || agree=NO
          fi
          # Bytes per position mean something only once the positions dominate.
          per_position=-
          ((n >= 1000000)) && per_position=$(awk -v k="$fast_kb" -v n="$n" 'BEGIN { printf "%.1f", k * 1024 / n }')
          printf '%-10s %-11s %7s %9s %9.1f %7s %11s %8s %6s\n' "$n" "$label" "$threads" "$fast_s" \
            "$(awk -v k="$fast_kb" 'BEGIN { print k / 1024 }')" "$per_position" \
            "$quadratic_s" "$ratio" "$agree"
          printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$label" "$threads" "$fast_s" "$fast_kb" \
            "$quadratic_s" "$quadratic_kb" >>"$out/results.tsv"
        done
      done
    done
  done

  if command -v gnuplot >/dev/null; then
    gnuplot -e "results='$out/results.tsv'; output='$root/bench/time.svg'" "$root/bench/plot.gp"
    echo "plot: bench/time.svg"
  fi
}

# The two fast methods by number of descents.
crossover() {
  echo
  echo "few descents against divide and conquer (d descents spread evenly, all threads):"
  crossover_sizes="100000 1000000 10000000"
  [[ -n ${BENCH_HUGE:-} ]] && crossover_sizes="$crossover_sizes 100000000"
  "$tool" crossover $crossover_sizes | tee "$out/crossover.tsv"
}

[[ $mode == table || $mode == all ]] && table
[[ $mode == crossover || $mode == all ]] && crossover
exit 0
