# Time against n for both methods on random signs; called by bench/run.sh
# with `results` (its TSV) and `output` (the SVG to write).
set terminal svg size 640,420 font "sans,12" noenhanced
set output output
set logscale xy
set format x "1e%T"
set format y "%g"
set xrange [300:2e7]
set xlabel "n"
set ylabel "seconds, whole process"
set key top left
set grid
random = sprintf("< awk -F'\t' 'NR > 1 && $2 == \"random\"' '%s'", results)
plot random using 1:3 with linespoints pointtype 7 title "naive_dp", \
     random using 1:($5 > 0 ? $5 : 1/0) with linespoints pointtype 5 title "quadratic count"
