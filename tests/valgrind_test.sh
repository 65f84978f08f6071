#!/usr/bin/env bash
# A few inputs through the release build under valgrind's memcheck: no
# invalid access, no use of uninitialised memory, no leak.
# Usage: valgrind_test.sh path/to/naive_dp
set -u
bin=$1
source "$(dirname "$0")/expect.sh"
need valgrind
real_bin=$bin
bin=$work/under_valgrind
# The program maps its large blocks in an operator new of its own; valgrind
# takes that over too (somalloc=NONE), so that it checks every block.
cat >"$bin" <<SCRIPT
#!/usr/bin/env bash
exec valgrind -q --soname-synonyms=somalloc=NONE --error-exitcode=99 --leak-check=full \
  --errors-for-leak-kinds=definite --show-leak-kinds=definite "$real_bin" --threads=3
SCRIPT
chmod +x "$bin"

expect 'example' 0 2 printf '3 <>'
expect 'int64 max, short signs' 0 0 printf '9223372036854775807 <>'
expect 'nul inside signs' 0 0 printf '3 <\0>'
expect 'table edge' 0 327417459 with_count 505 alternating 504
expect 'past the table' 0 275675885 with_count 506 alternating 505
# A(2000) mod 1000000007, from a Seidel triangle: the transforms' path.
expect 'transforms' 0 592254040 with_count 2000 alternating 1999
expect 'few descents' 0 1 with_count 5000 repeat '>' 4999
# Lengths of every remainder mod 8 past a power of two, so the vector
# loops' remainders run; the count itself is checked by the unit tests.
for n in 2049 2050 2051 2052 2053 2054 2055 2056; do
  with_count "$n" alternating $((n - 1)) >"$work/input_$n"
  expect "n = $n alternating" 0 "$("$real_bin" <"$work/input_$n")" cat "$work/input_$n"
done

finish
