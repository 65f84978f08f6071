# Time against n, both methods, random signs; called by bench/run.sh.
set terminal svg size 640,420 font "sans,12"
set output output
set datafile separator "\t"
set logscale xy
set xlabel "n"
set ylabel "seconds (whole process)"
set key top left
set grid
plot results every ::1 using 1:(strcol(2) eq "random" ? $3 : 1/0) \
       with linespoints title "naive_dp", \
     results every ::1 using 1:(strcol(2) eq "random" && strcol(5) ne "-" ? $5 : 1/0) \
       with linespoints title "quadratic count"
