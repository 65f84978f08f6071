#!/usr/bin/env bash
# A long run shows its progress on standard error when that is a terminal
# (here a pseudo-terminal from script(1)), follows the terminal's width,
# clears the line at the end or on SIGTERM, and writes nothing there
# otherwise. The quiet second counts from the start of the run, so input
# that arrives after 1.5 s makes any count show its progress, however fast
# the machine. Usage: progress_test.sh path/to/naive_dp
set -u
bin=$1
source "$(dirname "$0")/expect.sh"
need script stty
# A system without pseudo-terminals (a bare chroot) cannot run this.
script -qec true /dev/null </dev/null >/dev/null 2>&1 || { echo "SKIP: no pseudo-terminal"; exit 77; }

with_count 1000000 alternating 999999 >"$work/input"
late_input="{ sleep 1.5; cat '$work/input'; }"

script -qfec "$late_input | '$bin' >'$work/out'" "$work/typescript" </dev/null >/dev/null
check 'progress shown on a terminal' grep -q '% done' "$work/typescript"
check 'progress cleared at the end' grep -q $'\r\033\[J' "$work/typescript"
check 'result still on standard output' grep -qx '[0-9][0-9]*' "$work/out"

bash -c "$late_input" | "$bin" >"$work/out2" 2>"$work/err"
check 'no progress when standard error is a file' test ! -s "$work/err"
check 'same result either way' cmp -s "$work/out" "$work/out2"

# A count far too long to end on its own within the test: the terminal is
# made narrower once the progress shows, then the count is stopped by
# SIGTERM. Every update after the resize fits the new width, and the line
# is cleared before the process dies by the signal.
with_count 100000000 repeat '<' 49999999 >"$work/long"
repeat '>' 50000000 >>"$work/long"
cat >"$work/inner.sh" <<INNER
stty cols 80
{ sleep 1.5; cat '$work/long'; } | '$bin' --threads 1 >/dev/null &
pid=\$!
for _ in \$(seq 600); do grep -q '% done' '$work/resized' && break; sleep 0.05; done
stty cols 30
echo RESIZED
sleep 1
kill -TERM \$pid
wait \$pid
echo "STATUS \$?"
INNER
script -qfec "bash '$work/inner.sh'" "$work/resized" </dev/null >/dev/null
# The segments after the marker, each one "\r", a text and "\033[K".
after=$(tr -d '\n' <"$work/resized" | sed 's/.*RESIZED//; s/STATUS.*//')
check 'updates shown after the resize' grep -q '%' <<<"$after"
check 'every update after the resize fits 30 columns' bash -c \
  "tr '\r' '\n' <<<\"\$1\" | sed 's/\x1b\[J//g' | awk 'length(\$0) >= 30 { bad = 1 } END { exit bad }'" _ "$after"
check 'ended by SIGTERM' grep -q 'STATUS 143' "$work/resized"
check 'line cleared before the end' bash -c \
  "tr -d '\n' <'$work/resized' | grep -q $'\r\033\\\\[JSTATUS 143'"

# SIGQUIT (Ctrl-\\) and SIGHUP clear the line too, then end the process by
# the signal: status 131 (with no core file here) and 129. The shell's note
# of how the job ended may come between the clearing and the status.
for signal in QUIT:131 HUP:129; do
  cat >"$work/inner_$signal.sh" <<INNER
ulimit -c 0
{ sleep 1.5; cat '$work/long'; } | '$bin' --threads 1 >/dev/null &
pid=\$!
for _ in \$(seq 600); do grep -q '% done' '$work/signalled' && break; sleep 0.05; done
kill -${signal%:*} \$pid
wait \$pid
echo "STATUS \$?"
INNER
  script -qfec "bash '$work/inner_$signal.sh'" "$work/signalled" </dev/null >/dev/null
  check "SIG${signal%:*} clears the line, then ends by the signal" bash -c \
    "tr -d '\n' <'$work/signalled' | grep -q $'\r\033\\\\[J[^\033]*STATUS ${signal#*:}'"
done

finish
