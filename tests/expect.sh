# Helpers for the end-to-end scripts; source it after setting $bin.
# Counts passes and failures, and prints the closing line from finish.
work=$(mktemp -d)
[[ -n ${KEEP_WORK:-} ]] && echo "work: $work" || trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# expect NAME STATUS STDOUT COMMAND...: COMMAND's output is the input. STDOUT
# is the expected line without its line break, or '' for none; a non-zero
# STATUS also expects exactly one line on standard error, holding $want_err
# when that is set. $limit_kb, when set, caps the run's virtual memory.
expect() {
  local name=$1 want_status=$2 want_out=$3
  shift 3
  (
    [[ -n ${limit_kb:-} ]] && ulimit -v "$limit_kb"
    "$@" | "$bin" >"$work/out" 2>"$work/err"
    echo "${PIPESTATUS[1]}" >"$work/status"
  )
  local status ok=1
  status=$(cat "$work/status")
  if [[ -n $want_out ]]; then
    printf '%s\n' "$want_out" | cmp -s - "$work/out" || ok=0
  else
    [[ ! -s $work/out ]] || ok=0
  fi
  if [[ $want_status == 0 ]]; then
    [[ $status == 0 && ! -s $work/err ]] || ok=0
  else
    [[ $status != 0 && $(wc -l <"$work/err") == 1 ]] || ok=0
    [[ -z ${want_err:-} ]] || grep -qF -- "$want_err" "$work/err" || ok=0
  fi
  if ((ok)); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s: status %s (want %s), stdout %q (want %q), stderr %q\n' \
      "$name" "$status" "$want_status" "$(head -c 200 "$work/out")" "$want_out" \
      "$(head -c 200 "$work/err")"
  fi
}

# check NAME CONDITION...: counts a case that a plain command decides.
check() {
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)) && echo "FAIL $name"; fi
}

# repeat CHAR COUNT: COUNT copies of CHAR, no line break.
repeat() { head -c "$2" /dev/zero | tr '\0' "$1"; }
# alternating COUNT: COUNT signs "<><>...".
alternating() { repeat x "$1" | sed 's/xx/<>/g; s/x/</'; }
# with_count N COMMAND...: "N " and then COMMAND's output.
with_count() {
  printf '%s ' "$1"
  shift
  "$@"
}

# need TOOL...: skips the whole script (exit 77) when a tool is missing.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

finish() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}
