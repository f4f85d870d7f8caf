#!/usr/bin/env bash
# The wall at a thousand boards: a broker on a free port, the wall on its own Xvfb with its
# paint log, the bench publisher for BOARDS boards, and beside them a bare subscriber that
# only counts the states (the floor). Prints, for each of RUNS runs, the wall's CPU (share of
# one core over the measured seconds), paints a second, the 99th percentile from a change
# published to the paint that shows it, the share of changes painted (tiles off screen are
# not), resident memory at the end, and the floor's CPU; then the medians.
# WALL_SIZE=1920x1080 makes the window that large (else it keeps its size at start, 16 tiles).
#   bench/wall_bench.sh BUILD [BOARDS] [SECONDS] [RUNS]
set -euo pipefail
bin=$(realpath "$1")
boards=${2:-1000}
seconds=${3:-30}
runs=${4:-3}
warmup=5
work=$(mktemp -d /tmp/wall-bench.XXXXXX)
here=$(dirname "$0")
bench_live=()
cleanup() {
  for p in "${bench_live[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n "${KEEP:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

cpu_ns() { # every thread's run time, in nanoseconds
  awk '{ s += $1 } END { printf "%d\n", s }' /proc/"$1"/task/*/schedstat 2>/dev/null
}

one_run() {
  local run=$1 port display
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  printf 'listener %s 127.0.0.1\nallow_anonymous true\nmax_queued_messages 100000\n' "$port" \
    >"$work/broker$run.conf"
  mosquitto -c "$work/broker$run.conf" >/dev/null 2>&1 &
  bench_live+=("$!")
  local broker=$!
  for d in $(seq 100 900); do
    [[ -e /tmp/.X11-unix/X$d || -e /tmp/.X$d-lock ]] || { display=$d; break; }
  done
  Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  bench_live+=("$xvfb")
  for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done
  sleep 0.3
  DISPLAY=":$display" LANGUAGE=en LC_ALL=C.UTF-8 THERMAVIK_WALL_PAINT_LOG="$work/paints$run.log" \
    "$bin/thermavik" --wall "mqtt://127.0.0.1:$port/bench" 2>"$work/wall$run.err" &
  local wall=$!
  bench_live+=("$wall")
  if [[ -n "${WALL_SIZE:-}" ]]; then # the window as large as the screen, as a wall is shown
    local window
    for _ in $(seq 100); do
      window=$(DISPLAY=":$display" xdotool search --onlyvisible --name 'Thermavik' | head -1) || true
      [[ -n "$window" ]] && break
      sleep 0.05
    done
    DISPLAY=":$display" xdotool windowmove "$window" 0 0 windowsize "$window" "${WALL_SIZE%x*}" "${WALL_SIZE#*x}"
  fi
  "$bin/bench/wall_publisher" --count "$port" bench $((seconds + warmup + 2)) >"$work/count$run.out" &
  local floor=$!
  bench_live+=("$floor")
  sleep 1
  "$bin/bench/wall_publisher" "$port" bench "$boards" $((seconds + warmup)) "$work/published$run.log" &
  local publisher=$!
  bench_live+=("$publisher")
  sleep "$warmup"
  local w0 f0 t0 w1 f1 t1
  w0=$(cpu_ns $wall); f0=$(cpu_ns $floor); t0=$(date +%s%N)
  sleep "$seconds"
  w1=$(cpu_ns $wall); f1=$(cpu_ns $floor); t1=$(date +%s%N)
  local rss
  rss=$(awk '/VmRSS/ { print $2 }' /proc/$wall/status)
  wait $publisher || true
  kill $wall $floor $xvfb $broker 2>/dev/null || true
  wait $wall $floor $xvfb $broker 2>/dev/null || true
  python3 "$here/wall_latency.py" "$work/published$run.log" "$work/paints$run.log" \
    "$((t0 / 1000000))" "$((t1 / 1000000))" \
    "$(((w1 - w0) * 1000 / (t1 - t0)))" "$(((f1 - f0) * 1000 / (t1 - t0)))" "$rss" \
    "$(tail -1 "$work/count$run.out")"
}

for run in $(seq "$runs"); do one_run "$run"; done | tee "$work/runs"
python3 - "$work/runs" <<'PY'
import statistics, sys
rows = [dict(kv.split("=") for kv in line.split()) for line in open(sys.argv[1])]
print("median " + " ".join(f"{k}={statistics.median(float(r[k]) for r in rows):g}"
                           for k in rows[0] if k != "received"))
PY
