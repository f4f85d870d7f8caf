# shellcheck shell=bash disable=SC2034,SC2154 # variables of the script that sources this
# The whole-program measurement, shared by bench/run and bench/compare (sourced, not run).
# Programs run side by side, each fed by its own thermavik-board at the full line rate and
# each on its own Xvfb (or offscreen), so that a pair sees the same load from the machine's
# neighbours. CPU is the time all threads ran, in nanoseconds from /proc/PID/task/*/schedstat
# (the clock ticks of /proc/PID/stat are too coarse for a program that runs 0.1 % of a core),
# over the measured period; resident memory is VmRSS at its start and end.
#
# Expects: bin (a release build folder), work (a scratch folder), warmup and measure
# (seconds).

# What was started and not yet ended, so that the clean-up ends these and nothing else.
declare -A bench_live
bench_cleanup() {
  local p
  for p in "${!bench_live[@]}"; do kill "$p" 2>/dev/null || true; done
  bench_live=()
}
track() { bench_live[$1]=1; }
end() { # ends the processes given and waits for them
  local p
  for p in "$@"; do kill "$p" 2>/dev/null || true; done
  for p in "$@"; do
    wait "$p" 2>/dev/null || true
    unset "bench_live[$p]"
  done
}

# A new Xvfb on a free display; the display goes to REPLY, its process to REPLY_PID.
new_display() {
  local d
  for _ in $(seq 50); do
    d=$((100 + RANDOM % 800))
    [[ -e "/tmp/.X11-unix/X$d" || -e "/tmp/.X$d-lock" ]] || break
  done
  Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  REPLY_PID=$!
  track "$REPLY_PID"
  for _ in $(seq 100); do [[ -e "/tmp/.X11-unix/X$d" ]] && break; sleep 0.05; done
  REPLY=":$d"
}

declare -A prog_pid board_pid screen_pid
# launch NAME KIND SCREEN "BOARD ARGS" [PROGRAM ARGS...]
#   KIND: monitor, a path to another monitor binary, or a mode of bench/reader_floor
#   SCREEN: "xvfb" (an Xvfb of its own) or "offscreen"
launch() {
  local name="$1" kind="$2" screen="$3" board_args="$4"
  shift 4
  local dir="$work/$name.$RANDOM"
  mkdir -p "$dir"
  # shellcheck disable=SC2086 # the board's arguments are words
  "$bin/thermavik-board" $board_args --quiet >"$dir/board.out" &
  board_pid[$name]=$!
  track $!
  local device=""
  for _ in $(seq 100); do
    device="$(sed -n 's/^device: //p' "$dir/board.out")"
    [[ -n "$device" ]] && break
    sleep 0.05
  done
  printf ' 1 \r\n' >"$dir/ComRs"
  local qt=(QT_QPA_PLATFORM=offscreen)
  screen_pid[$name]=""
  if [[ "$screen" == xvfb ]]; then
    new_display
    qt=(QT_QPA_PLATFORM=xcb "DISPLAY=$REPLY")
    screen_pid[$name]=$REPLY_PID
  fi
  local exe="$kind"
  [[ "$kind" == monitor ]] && exe="$bin/thermavik"
  case "$kind" in
    monitor | /*)
      (cd "$dir" && exec env "${qt[@]}" THERMAVIK_COM1="$device" "$exe" "$@") >/dev/null 2>&1 &
      ;;
    *) env "${qt[@]}" "$bin/bench/reader_floor" "$kind" "$device" >/dev/null 2>&1 & ;;
  esac
  prog_pid[$name]=$!
  track $!
}

# The times the process's threads went to sleep of their own accord so far: each is a wake-up.
wakeups() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

# Nanoseconds the process's threads have run so far.
ran_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f", n + 0 }'
}

declare -A cpu_of rss0_of rss1_of wake_of
# measure_launched NAMES...: waits out the warm-up, measures every named program over the
# same period, then ends them and their boards. Results in cpu_of, rss0_of, rss1_of (kB),
# wake_of (wake-ups a second).
measure_launched() {
  local n
  declare -A t0 t1 w0 w1
  sleep "$warmup"
  for n in "$@"; do
    w0[$n]=$(wakeups "${prog_pid[$n]}")
    t0[$n]=$(ran_ns "${prog_pid[$n]}")
    rss0_of[$n]=$(awk '/VmRSS/ { print $2 }' "/proc/${prog_pid[$n]}/status")
  done
  sleep "$measure"
  for n in "$@"; do
    w1[$n]=$(wakeups "${prog_pid[$n]}")
    t1[$n]=$(ran_ns "${prog_pid[$n]}")
    rss1_of[$n]=$(awk '/VmRSS/ { print $2 }' "/proc/${prog_pid[$n]}/status")
  done
  for n in "$@"; do
    cpu_of[$n]=$(awk -v a="${t0[$n]}" -v b="${t1[$n]}" -v s="$measure" \
      'BEGIN { printf "%.3f", 100 * (b - a) / 1e9 / s }')
    wake_of[$n]=$(awk -v a="${w0[$n]}" -v b="${w1[$n]}" -v s="$measure" 'BEGIN { printf "%.0f", (b - a) / s }')
    # shellcheck disable=SC2086 # no Xvfb: an empty word
    end "${prog_pid[$n]}" "${board_pid[$n]}" ${screen_pid[$n]}
  done
}

# "median (lowest to highest)" of the numbers given, to three significant digits.
median_spread() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3g (%.3g to %.3g)", m, v[1], v[NR] }'
}
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    printf "%.3g", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# A simulated fleet: fleet_start DIR N starts N boards linked in DIR/links and waits for
# their list; the simulator's process goes to REPLY_PID, the links (absolute paths, one
# comma-separated list, as --boards takes them) to REPLY.
fleet_start() {
  local dir="$1" boards="$2"
  mkdir -p "$dir/links"
  "$bin/thermavik-board" --boards "$boards" --links "$dir/links" >"$dir/list" 2>"$dir/sim.err" &
  REPLY_PID=$!
  track "$REPLY_PID"
  for _ in $(seq 200); do [[ $(wc -l <"$dir/list") -ge $boards ]] && break; sleep 0.05; done
  REPLY=$(find "$dir/links" -mindepth 1 -maxdepth 1 -name 'board-*' | sort | paste -sd,)
}

# Nanoseconds, and resident and proportional kB, of the processes given, all together.
ran_ns_all() {
  local p n=0
  for p in "$@"; do n=$(( n + $(ran_ns "$p") )); done
  echo "$n"
}
memory_all() { # "RSS PSS" in kB
  local p
  for p in "$@"; do cat "/proc/$p/smaps_rollup" 2>/dev/null; done |
    awk '/^Rss:/ { r += $2 } /^Pss:/ { s += $2 } END { printf "%d %d", r, s }'
}

# rows_per_board FOLDER FROM TO: the lowest and the highest number, over the records in FOLDER
# named by a sensor ID, of rows with a temperature stamped from FROM to TO (UTC, as the rows).
rows_per_board() {
  local f
  for f in "$1"/28*.csv; do
    awk -F, -v a="$2" -v b="$3" '$1 >= a && $1 < b && $2 != "" { n++ } END { print n + 0 }' "$f"
  done | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%d %d", lo, hi }'
}
