# Time against n on random signs: naive_dp on one thread, two and all, and the
# quadratic count; called by bench/run.sh with `results` (its TSV) and
# `output` (the SVG to write).
set terminal svg size 640,420 font "sans,12" noenhanced
set output output
set logscale xy
set format x "1e%T"
set format y "%g"
set xrange [300:2e9]
set xlabel "n"
set ylabel "seconds, whole process"
set key top left
set grid
one = sprintf("< awk -F'\t' 'NR > 1 && $2 == \"random\" && $3 == 1' '%s'", results)
two = sprintf("< awk -F'\t' 'NR > 1 && $2 == \"random\" && $3 == 2' '%s'", results)
all = sprintf("< awk -F'\t' 'NR > 1 && $2 == \"random\" && $3 > 2' '%s'", results)
plot one using 1:4 with linespoints pointtype 7 title "naive_dp, 1 thread", \
     two using 1:4 with linespoints pointtype 11 title "naive_dp, 2 threads", \
     all using 1:4 with linespoints pointtype 9 title "naive_dp, all threads", \
     one using 1:($6 > 0 ? $6 : 1/0) with linespoints pointtype 5 title "quadratic count"
