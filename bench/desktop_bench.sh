#!/usr/bin/env bash
# Desktop figures under a private Xvfb, side by side with CuteCom (the Qt serial terminal):
#   - cold start to the first window on screen (median of several starts),
#   - peak memory (VmHWM): ours after a full read from the simulated module, CuteCom after start,
#   - CPU time the tool uses while it sits connected and idle for 60 s.
# Prints figures only; it is not a test. Usage: bench/desktop_bench.sh [build-dir] [idle-seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
idle_seconds=${2:-60}
runs=5

for p in xvfb xdotool cutecom; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q "$p" >/dev/null
  fi
done
[ -x "$build/kt83tool" ] && [ -x "$build/kt83sim" ] || { echo "build first: $build/kt83tool, $build/kt83sim" >&2; exit 1; }

work=$(mktemp -d); chmod 700 "$work"
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"
# The tool remembers its connection; that stays in a private folder, never the user's.
export XDG_CONFIG_HOME="$work/config"; mkdir -m 700 "$XDG_CONFIG_HOME"
export HOME="$work/home"; mkdir -p "$HOME"   # CuteCom keeps settings there; start both fresh
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!); exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb

now_ms() { date +%s%3N; }
# The first visible window of process $1 whose title holds $2, waiting up to 30 s; fails when the
# process ends or the time is up. Polls every 20 ms: a busy loop of xdotool would take the CPU
# the program being timed needs (it doubled both start times on two cores).
window_of() {
  local pid=$1 title=$2 deadline=$(($(date +%s) + 30)) w
  while kill -0 "$pid" 2>/dev/null; do
    w=$(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | head -n 1) || true
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "desktop_bench: no window \"$title\" of process $pid after 30 s" >&2
      return 1
    fi
    sleep 0.02
  done
  echo "desktop_bench: process $pid ended before its window \"$title\" showed" >&2
  return 1
}
# Milliseconds from start until a visible window of the started program with this title exists.
time_to_window() {
  local title=$1; shift
  local t0; t0=$(now_ms)
  "$@" >/dev/null 2>&1 &
  local pid=$!
  window_of "$pid" "$title" >/dev/null || { kill "$pid" 2>/dev/null; exit 1; }
  local t1; t1=$(now_ms)
  echo "$((t1 - t0)) $pid"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
hwm_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
stop_pid() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

"$build/kt83sim" >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done

ours=(); theirs=()
for _ in $(seq "$runs"); do
  out=$(time_to_window "R720设置及测试软件" "$build/kt83tool") || exit 1
  read -r ms pid <<<"$out"; ours+=("$ms"); stop_pid "$pid"
  out=$(time_to_window "CuteCom" cutecom) || exit 1
  read -r ms pid <<<"$out"; theirs+=("$ms"); stop_pid "$pid"
done
ours_ms=$(printf '%s\n' "${ours[@]}" | median)
theirs_ms=$(printf '%s\n' "${theirs[@]}" | median)

# Peak memory: ours after connecting and reading all parameters, CuteCom once started and idle.
"$build/kt83tool" >/dev/null 2>&1 &
tool=$!; pids+=("$tool")
dialog=$(window_of "$tool" "连接模块") || exit 1
sleep 0.3
xdotool windowfocus --sync "$dialog" key Return
sleep 8   # probe after 1 s, then the full read of about 5 s
ours_kb=$(hwm_kb "$tool")
cutecom >/dev/null 2>&1 &
cc=$!; pids+=("$cc")
window_of "$cc" "CuteCom" >/dev/null || exit 1
sleep 2
theirs_kb=$(hwm_kb "$cc")
stop_pid "$cc"

# Idle CPU while connected: utime + stime in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks "$tool"); sleep "$idle_seconds"; after=$(ticks "$tool")

printf 'cold start to first window (median of %d): ours %d ms, CuteCom %d ms, ratio %.2f (goal <= 0.6)\n' \
  "$runs" "$ours_ms" "$theirs_ms" "$(echo "$ours_ms / $theirs_ms" | bc -l)"
printf 'peak memory (VmHWM): ours %.1f MB after a full read, CuteCom %.1f MB, ratio %.2f (goal <= 0.6)\n' \
  "$(echo "$ours_kb / 1024" | bc -l)" "$(echo "$theirs_kb / 1024" | bc -l)" "$(echo "$ours_kb / $theirs_kb" | bc -l)"
printf 'CPU time idle and connected for %d s: %.3f s (goal < 0.1 s)\n' "$idle_seconds" "$(echo "($after - $before) / $hz" | bc -l)"
